/*
 * Draws the pictures of a brick-and-paddle game from named recipes: RenderPicture checks the
 * layout, finds the recipe in kRecipes and calls its render function with the parameters and the
 * sheet layout. Animated recipes give Sheet a lambda that draws one frame from its column and row,
 * and usually turn that position into a phase t; screens, panels and emblems draw into a single
 * image instead. Parameters stay text until an accessor of Params parses them, with a fallback for
 * a missing key. Shapes blend over what is already there, so the order of the drawing calls is
 * part of each picture. Random detail comes from seeds made of parameters, frame positions or
 * constants, so equal input draws equal pixels.
 */
#include "tools/picture_gen/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tools/picture_gen/pixel_font.h"
#include "tools/picture_gen/toplist_art.h"

namespace art {

namespace {

constexpr float kPi = 3.14159265f;

// Both comparisons fail for a NaN, so a NaN comes back unchanged instead of being clamped.
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A small deterministic generator so every run draws the same pictures.
class Rng {
 public:
  // The multiplication spreads small neighbouring seeds such as 0, 1, 2 over the whole 32 bits.
  // The offset keeps seed 0 away from state 0, from which the shifts in Next would yield nothing
  // but zeros.
  explicit Rng(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  // One xorshift step, which changes the state and returns it. The shift distances and their order
  // define the number sequence, so altering them redraws the cracks, stars, sparks and embers
  // everywhere.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Keeps the low 24 bits, which a float holds exactly, so the result runs from 0 up to but not
  // including 1. Crack relies on this: 3 + int(Uniform() * 3) gives 3, 4 or 5.
  float Uniform() { return (Next() & 0xFFFFFF) / static_cast<float>(0x1000000); }
  // Consumes one number of the sequence per call, so inserting or removing a call shifts the
  // values of the later calls on the same generator.
  float Range(float a, float b) { return a + (b - a) * Uniform(); }

 private:
  uint32_t state_;
};

// Hashes the "seed" text, or the picture's name without one, or "x" without either, with 32-bit
// FNV-1a. A seed such as "12" is hashed as characters, not read as a number. Going through
// unsigned char gives bytes above 127 the same hash whether or not plain char is signed.
uint32_t Seed(const Params& p) {
  std::string s = p.Text("seed", p.Text("name", "x"));
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// A frame is drawn into its own image, then pasted at its sheet position.
using FrameFn = std::function<void(Image&, int col, int row)>;

// Calls fn once per frame, row by row, with column and row counted from 0. With frames of 48x24,
// column 2 of row 1 lands at (96, 24).
Image Sheet(const SheetLayout& l, const FrameFn& fn) {
  Image sheet(l.frame_width * l.columns, l.frame_height * l.rows);
  for (int r = 0; r < l.rows; ++r)
    for (int c = 0; c < l.columns; ++c) {
      // A separate image per frame lets fn draw in coordinates that start at 0, and cuts off glows
      // and lines that run past the edge before they can reach the neighbouring frame.
      Image f(l.frame_width, l.frame_height);
      fn(f, c, r);
      sheet.Paste(f, c * l.frame_width, r * l.frame_height);
    }
  return sheet;
}

// ---------------------------------------------------------------- bricks and walls

void Crack(Image& img, Rng& rng, float w, float h, int count) {
  // Each crack is a short random walk that starts in the middle part of the face. The numbers are
  // drawn crack by crack, so a larger count with an equally seeded generator repeats the same
  // first cracks and then adds new ones; RenderBrick builds its damage stages on that.
  for (int i = 0; i < count; ++i) {
    float x = rng.Range(w * 0.2f, w * 0.8f), y = rng.Range(h * 0.25f, h * 0.75f);
    float ang = rng.Range(0, 2 * kPi);
    int segments = 3 + static_cast<int>(rng.Uniform() * 3);
    for (int s = 0; s < segments; ++s) {
      float len = rng.Range(3, 7);
      float nx = x + std::cos(ang) * len, ny = y + std::sin(ang) * len;
      // The pale line, shifted right and down, goes first: the dark crack then covers most of it
      // and leaves a thin lit edge that makes the crack look cut into the surface.
      DrawLine(img, x + 0.6f, y + 0.8f, nx + 0.6f, ny + 0.8f, 1.0f, Rgb(255, 255, 255, 0.35f));
      DrawLine(img, x, y, nx, ny, 1.1f, Rgb(20, 12, 10, 0.85f));
      x = nx;
      y = ny;
      // The next piece turns by at most 0.9 radians, about 52 degrees, either way, so a crack
      // wanders but does not fold back on itself sharply.
      ang += rng.Range(-0.9f, 0.9f);
    }
  }
}

// Draws one brick over the whole image, from the outline inwards: outline, gradient, bevel,
// texture, gloss, then the extras of the style. A style without a branch of its own gets the plain
// face with weak texture and gloss. The inset moves the outline in from the image border. The seed
// fixes texture and sparkles, so frames that share it differ only in what the caller adds.
void BrickFace(Image& img, const Color& base, const std::string& style, uint32_t seed,
               float inset) {
  const float w = static_cast<float>(img.Width()), h = static_cast<float>(img.Height());
  const float x0 = inset, y0 = inset, x1 = w - inset, y1 = h - inset;
  Color outline = Darken(base, 0.75f);
  FillRoundRect(img, x0, y0, x1, y1, 3, outline, outline);
  Color top = Lighten(base, 0.18f), bottom = Darken(base, 0.28f);
  // Metal replaces the face gradient with fixed greys; the base colour then shows in the dark
  // outline alone.
  if (style == "metal") {
    top = Rgb(200, 206, 214);
    bottom = Rgb(92, 98, 110);
  }
  FillRoundRect(img, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 2.5f, top, bottom);
  // Bevel: a lit upper-left rim and a shaded lower-right rim.
  const float bevel = std::max(2.0f, std::min(w, h) / 8);
  // The bevel is an eighth of the shorter side but at least 2 pixels: a 48x24 brick gets 3, a
  // 36x14 one gets 2 instead of 1.75. The loop visits the whole face and skips pixels deeper than
  // that.
  for (int y = static_cast<int>(y0 + 1); y < static_cast<int>(y1 - 1); ++y)
    for (int x = static_cast<int>(x0 + 1); x < static_cast<int>(x1 - 1); ++x) {
      float dl = x - (x0 + 1), dt = y - (y0 + 1), dr = (x1 - 2) - x, db = (y1 - 2) - y;
      float edge = std::min({dl, dt, dr, db});
      if (edge >= bevel) continue;
      // Falls from 1 at the rim to 0 at the bevel's inner border, so the shading runs out without
      // a visible step.
      float k = 1 - edge / bevel;
      // The nearer pair of sides decides between light and shade, which splits the upper-right and
      // lower-left corners along their diagonals; ties go to the light side.
      if (std::min(dl, dt) <= std::min(dr, db))
        img.Blend(x, y, Rgb(255, 255, 255), 0.45f * k);
      else
        img.Blend(x, y, Rgb(0, 0, 0), 0.40f * k);
    }
  // Face texture.
  for (int y = static_cast<int>(y0 + bevel + 1); y < static_cast<int>(y1 - bevel - 1); ++y)
    for (int x = static_cast<int>(x0 + bevel + 1); x < static_cast<int>(x1 - bevel - 1); ++x) {
      // Centres the noise on 0: the sign then picks white or black and the distance from 0 the
      // strength, so the texture lightens about as much as it darkens.
      float n = SmoothNoise(x / 3.0f, y / 3.0f, seed) - 0.5f;
      if (style == "metal") {
        // The x coordinate is held at 0, so a whole row shares one value and the noise becomes
        // horizontal brush strokes instead of grain.
        float brushed = Noise(0, y, seed) - 0.5f;
        img.Blend(x, y, brushed > 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0),
                  std::fabs(brushed) * 0.18f);
      } else if (style == "stone") {
        img.Blend(x, y, n > 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0), std::fabs(n) * 0.45f);
      } else {
        img.Blend(x, y, n > 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0), std::fabs(n) * 0.12f);
      }
    }
  // Gloss band over the upper half.
  if (style != "stone") {
    // The gloss fades to nothing at 45% of the height. For a 24 pixel brick with inset 0.5, gy1 is
    // 10.85; row 2 gets t = 0.145 and a strength of about 0.19, and row 9, the last one, about
    // 0.04.
    float gy1 = y0 + (y1 - y0) * 0.45f;
    for (int y = static_cast<int>(y0 + 2); y < static_cast<int>(gy1); ++y)
      for (int x = static_cast<int>(x0 + 3); x < static_cast<int>(x1 - 3); ++x) {
        float t = (y - y0) / (gy1 - y0);
        img.Blend(x, y, Rgb(255, 255, 255), 0.22f * (1 - t));
      }
  }
  if (style == "metal") {
    // One rivet in each corner, 5 pixels in from both sides of the outline.
    for (float cx : {x0 + 5, x1 - 5})
      for (float cy : {y0 + 5, y1 - 5}) {
        FillSphere(img, cx, cy, 2.0f, Rgb(170, 176, 186));
      }
  }
  if (style == "gold") {
    // The generator starts again from the seed on each call, so the four sparkles sit in the same
    // places in each frame of a sheet instead of jumping between damage stages.
    Rng rng(seed);
    for (int i = 0; i < 4; ++i) {
      float sx = rng.Range(x0 + 5, x1 - 5), sy = rng.Range(y0 + 4, y1 - 4);
      DrawLine(img, sx - 3, sy, sx + 3, sy, 1, Rgb(255, 255, 230, 0.9f));
      DrawLine(img, sx, sy - 3, sx, sy + 3, 1, Rgb(255, 255, 230, 0.9f));
      Glow(img, sx, sy, 3, Rgb(255, 255, 255, 0.8f));
    }
  }
  if (style == "glass") {
    DrawLine(img, x0 + w * 0.25f, y1 - 3, x0 + w * 0.45f, y0 + 3, 2, Rgb(255, 255, 255, 0.5f));
    DrawLine(img, x0 + w * 0.38f, y1 - 3, x0 + w * 0.52f, y0 + 3, 1, Rgb(255, 255, 255, 0.4f));
  }
  if (style == "crystal") {
    float cx = w / 2, cy = h / 2;
    // The half width of the diamond comes from the height, not the width, so it keeps its shape on
    // a wide brick.
    FillPolygon(img, {{cx, y0 + 3}, {cx + h * 0.5f, cy}, {cx, y1 - 3}, {cx - h * 0.5f, cy}},
                Lighten(base, 0.5f));
    // Covers the upper right quarter of the diamond with a lighter facet, so it has to follow the
    // full diamond.
    FillPolygon(img, {{cx, y0 + 3}, {cx + h * 0.5f, cy}, {cx, cy}}, Rgb(255, 255, 255, 0.6f));
  }
  if (style == "bomb") {
    float cx = w / 2, cy = h / 2 + 1;
    // The fuse starts near the top of the ball and its glowing tip uses the same end point as the
    // line, cx + 5 and cy - 0.38 h; move one and the other has to follow.
    FillSphere(img, cx, cy, h * 0.28f, Rgb(50, 50, 60));
    DrawLine(img, cx + 2, cy - h * 0.25f, cx + 5, cy - h * 0.38f, 1.5f, Rgb(200, 170, 120));
    Glow(img, cx + 5, cy - h * 0.38f, 3, Rgb(255, 230, 120));
  }
}

// The sheet's columns run from the most damaged brick on the left to the whole one on the right.
// The row is ignored, so further rows repeat the first.
Image RenderBrick(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0xD04040));
  std::string style = p.Text("style", "plain");
  uint32_t seed = Seed(p);
  return Sheet(l, [&](Image& f, int col, int /*row*/) {
    BrickFace(f, base, style, seed, 0.5f);
    // Column W-1 is the untouched brick; every column lower shows one more stage of damage,
    // the cracks of the earlier stages included.
    int damage = l.columns - 1 - col;
    // With three columns, column 0 has damage 2 and gets four cracks, column 1 gets two and column
    // 2 none.
    if (damage > 0) {
      // Seeding afresh per frame makes the first cracks of a heavily damaged brick identical to
      // those of a lightly damaged one. A generator shared between frames would make the cracks
      // move as the brick is hit.
      Rng rng(seed);
      Crack(f, rng, static_cast<float>(f.Width()), static_cast<float>(f.Height()),
            damage * 2);
    }
    // A brick that takes more hits wears an inner rim for each hit beyond the last (two at most).
    const float fw = static_cast<float>(f.Width()), fh = static_cast<float>(f.Height());
    // Column 0 has no rim, column 1 one at 4.5 pixels, and column 2 and those after it two, at 4.5
    // and 7.5.
    for (int k = 0; k < std::min(col, 2); ++k) {
      float in = 4.5f + 3 * k;
      StrokeRoundRect(f, in, in, fw - in, fh - in, 2, 1, Rgb(255, 255, 255, 0.28f));
      // The dark twin is the same outline moved one pixel right and down, which makes the rim look
      // raised.
      StrokeRoundRect(f, in + 1, in + 1, fw - in + 1, fh - in + 1, 2, 1, Rgb(0, 0, 0, 0.22f));
    }
  });
}

// Column and row are ignored, so the frames of a wall sheet are identical. The seed still gives
// walls with different names or seeds a different grain.
Image RenderWall(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0x6A7080));
  uint32_t seed = Seed(p);
  return Sheet(l, [&](Image& f, int, int) {
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 2, Darken(base, 0.7f), Darken(base, 0.7f));
    FillRoundRect(f, 1.5f, 1.5f, w - 1.5f, h - 1.5f, 2, Lighten(base, 0.25f),
                  Darken(base, 0.35f));
    // Plates with hazard-free rivets and a dark seam grid.
    int cell = 12;
    for (int y = 2; y < f.Height() - 2; ++y)
      for (int x = 2; x < f.Width() - 2; ++x) {
        float n = SmoothNoise(x / 2.0f, y / 2.0f, seed) - 0.5f;
        f.Blend(x, y, n > 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0), std::fabs(n) * 0.25f);
        // Testing both directions in one condition darkens a crossing once, not twice. The light
        // line one pixel further on turns the dark one into an engraved seam.
        if (x % cell == 0 || y % cell == 0) f.Blend(x, y, Rgb(0, 0, 0), 0.35f);
        if (x % cell == 1 || y % cell == 1) f.Blend(x, y, Rgb(255, 255, 255), 0.15f);
      }
    // Starts half a cell in, at 6, 18, 30 and so on, which puts a rivet in the middle of each
    // plate, clear of the seams at multiples of 12. Adding 0.5 aims at the pixel's centre.
    for (int y = cell / 2; y < f.Height(); y += cell)
      for (int x = cell / 2; x < f.Width(); x += cell)
        FillSphere(f, x + 0.5f, y + 0.5f, 1.6f, Lighten(base, 0.3f));
    StrokeRoundRect(f, 1, 1, w - 1, h - 1, 2, 1, Rgb(255, 255, 255, 0.25f));
  });
}

// ---------------------------------------------------------------- balls and paddle

Image RenderBall(const Params& p, const SheetLayout& l) {
  // Columns are ball sizes and rows are animation steps. An unknown style, like the default
  // "steel", draws the bare sphere.
  Color base = p.Colour("color", Hex(0xC8D4E8));
  float d0 = p.Float("diameter", 10), grow = p.Float("grow", 4);
  std::string style = p.Text("style", "steel");
  return Sheet(l, [&](Image& f, int col, int row) {
    float cx = f.Width() / 2.0f, cy = f.Height() / 2.0f;
    // With the defaults, diameter 10 and growth 4, the radius is 5 in column 0, 7 in column 1 and
    // 9 in column 2. Halos reach up to 1.8 times the radius, so the frame needs room for more than
    // the ball.
    float r = (d0 + grow * col) / 2;
    if (style == "fire") {
      // The halo comes before the sphere, which covers its bright middle and leaves a ring of
      // light around the ball. The pierce and portal styles use the same order.
      Glow(f, cx, cy, r * 1.6f, Rgb(255, 140, 30, 0.8f));
      FillSphere(f, cx, cy, r, base);
      // Seeding by frame moves the five hot spots from step to step, which makes the fire flicker,
      // while a given frame comes out the same on each run.
      Rng rng(static_cast<uint32_t>(row * 31 + col));
      for (int i = 0; i < 5; ++i) {
        float a = rng.Range(0, 2 * kPi);
        Glow(f, cx + std::cos(a) * r * 0.5f, cy + std::sin(a) * r * 0.5f, r * 0.45f,
             Rgb(255, 240, 150, 0.7f));
      }
    } else if (style == "pierce") {
      Glow(f, cx, cy, r * 1.5f, Rgb(90, 255, 140, 0.7f));
      FillSphere(f, cx, cy, r, base);
      StrokeCircle(f, cx, cy, r * 0.6f, 1, Rgb(230, 255, 230, 0.8f));
    } else if (style == "fast") {
      // The trail lies below the ball, as for a ball flying up. It is drawn from the far end,
      // where the disc has 0.55 of the radius, to the near one with 0.85, and the ball goes on
      // top.
      for (int i = 3; i >= 1; --i)
        FillCircle(f, cx, cy + i * r * 0.35f, r * (1 - i * 0.15f),
                   WithAlpha(Lighten(base, 0.2f), 0.25f));
      FillSphere(f, cx, cy, r, base);
    } else if (style == "portal") {
      // Turns the five rays by 0.6 radians, about 34 degrees, per frame. Neighbouring rays are 72
      // degrees apart.
      float phase = (row * l.columns + col) * 0.6f;
      Glow(f, cx, cy, r * 1.8f, Rgb(180, 120, 255, 0.9f));
      for (int k = 0; k < 5; ++k) {
        float a = phase + k * 2 * kPi / 5;
        DrawLine(f, cx, cy, cx + std::cos(a) * r * 1.6f, cy + std::sin(a) * r * 1.6f, 1.5f,
                 Rgb(255, 230, 255, 0.8f));
      }
      FillSphere(f, cx, cy, r, base);
    } else {
      FillCircle(f, cx + 0.8f, cy + 1.2f, r, Rgb(0, 0, 0, 0.0f));
      FillSphere(f, cx, cy, r, base);
    }
  });
}

// Draws a paddle between x0 and x1 in an image h pixels high, leaving two rows free at the top and
// bottom. The paddle sheet, the life icon and the side panel's emblem share it. Layers go from the
// rim through the core to the caps, and the caps hide the ends of the core.
void PaddleBody(Image& f, float x0, float x1, float h, const Color& accent) {
  float y0 = 2, y1 = h - 2;
  // A cap takes at most a quarter of the length, so on a short paddle the two caps leave half of
  // it for the core. At 48 pixels a cap is 12 wide; from 56 on it stays at 14.
  float cap = std::min(14.0f, (x1 - x0) / 4);
  // Dark rim.
  FillRoundRect(f, x0, y0, x1, y1, (y1 - y0) / 2, Rgb(22, 26, 40), Rgb(22, 26, 40));
  // Metal core.
  FillRoundRect(f, x0 + cap - 2, y0 + 1.5f, x1 - cap + 2, y1 - 1.5f, 2, Rgb(236, 240, 248),
                Rgb(92, 100, 124));
  // Grooves across the core.
  for (float x = x0 + cap + 4; x < x1 - cap - 3; x += 6)
    DrawLine(f, x, y0 + 3, x, y1 - 3, 1, Rgb(60, 66, 90, 0.45f));
  // Glowing end caps.
  for (int side = 0; side < 2; ++side) {
    // Both caps keep one pixel of dark rim outside them. Each reaches three pixels over the core,
    // which starts at cap - 2, so no gap opens between them.
    float cx0 = side == 0 ? x0 + 1 : x1 - cap - 1;
    FillRoundRect(f, cx0, y0 + 1, cx0 + cap, y1 - 1, (y1 - y0) / 2 - 1, Lighten(accent, 0.35f),
                  Darken(accent, 0.45f));
    FillEllipse(f, cx0 + cap / 2, y0 + (y1 - y0) * 0.32f, cap * 0.32f, (y1 - y0) * 0.14f,
                Rgb(255, 255, 255, 0.55f));
  }
  // Highlight line on top.
  DrawLine(f, x0 + cap, y0 + 2.5f, x1 - cap, y0 + 2.5f, 1, Rgb(255, 255, 255, 0.7f));
  // A centre light.
  FillSphere(f, (x0 + x1) / 2, h / 2, 2.2f, Lighten(accent, 0.2f));
}

// Declared ahead of its definition because the break-up frames of the paddle need it.
Color Fire(float heat, const Color& tint);

// Columns are paddle lengths. In the "death" style the rows are the steps of the break-up;
// otherwise the rows look alike.
Image RenderPaddle(const Params& p, const SheetLayout& l) {
  Color accent = p.Colour("color", Hex(0x3AA0FF));
  float base = p.Float("width", 48), inc = p.Float("grow", 8);
  std::string style = p.Text("style", "normal");
  return Sheet(l, [&](Image& f, int col, int row) {
    // The growth is added at both ends: with the defaults, column 1 is 48 + 2 * 8 = 64 pixels wide
    // and column 2 is 80. The frame must be wide enough for the last column, as the paddle is
    // centred and what sticks out is cut off.
    float width = base + 2 * inc * col;
    float x0 = (f.Width() - width) / 2, x1 = x0 + width;
    if (style == "death") {
      // The paddle breaking up, one step per line: it glows, splits in the middle with a
      // burst of sparks, and its halves burn out.
      float t = l.rows > 1 ? row / static_cast<float>(l.rows - 1) : 1;
      const float fh = static_cast<float>(f.Height());
      // The whole paddle goes into an image of its own first, because the halves are moved by
      // reading displaced pixels from it.
      Image body(f.Width(), f.Height());
      PaddleBody(body, x0, x1, fh, accent);
      // The distance each half moves, up to 30% of the paddle's width in the last row: 14 pixels
      // for a paddle of 48.
      int gap = static_cast<int>(t * width * 0.3f);
      int mid = f.Width() / 2;
      for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x) {
          bool left = x < mid;
          // Works backwards from the target pixel: the left half reads further right and the right
          // half further left, which shifts both outwards.
          int sx = left ? x + gap : x - gap;
          // A source pixel across the middle belongs to the other half and is dropped; that opens
          // the split. With mid 32 and gap 5, x = 26 reads 31 and is drawn, x = 27 would read 32
          // and stays empty, and so on up to x = 36.
          if (sx < 0 || sx >= f.Width() || (sx < mid) != left) continue;
          Color c = body.At(sx, y);
          // Empty parts of the paddle image are skipped before the fire colour is mixed in, so the
          // glow tints the paddle and not the area around it.
          if (c.a <= 0) continue;
          // The share of fire grows from 0.35 to 0.85 over the steps while its heat drops from 1
          // to 0.55, so the paddle first flashes and then smoulders.
          c = Mix(c, Fire(0.55f + 0.45f * (1 - t), Hex(0xFF8030)), 0.35f + 0.5f * t);
          if (t >= 1 && Noise(x, y, 99) > 0.35f) continue;  // the last step: embers only
          f.Blend(x, y, c);
        }
      // The seed depends on the column alone. Each spark therefore keeps its direction through all
      // rows, and the growing factor 4 + 20 t carries it outwards from step to step.
      Rng rng(static_cast<uint32_t>(col * 7 + 3));
      for (int i = 0; i < 10; ++i) {
        float a = rng.Range(0, 2 * kPi), d = rng.Range(0.2f, 1.0f) * (4 + t * 20);
        // The vertical distance is cut to 0.4 because the frame is much flatter than it is wide.
        FillCircle(f, mid + std::cos(a) * d, fh / 2 + std::sin(a) * d * 0.4f, 1.3f,
                   Fire(1.0f - t * 0.5f, Hex(0xFF9040)));
      }
      // Leaves before the intact paddle below would be painted over the broken one.
      return;
    }
    PaddleBody(f, x0, x1, static_cast<float>(f.Height()), accent);
  });
}

// ---------------------------------------------------------------- capsules

Image RenderCapsule(const Params& p, const SheetLayout& l) {
  // Shows one capsule in each frame, with only the light band moving. Rim, body, band, end caps
  // and gloss come before the label, so that the letters stay readable while the band passes under
  // them.
  Color base = p.Colour("color", Hex(0x30C060));
  std::string label = p.Text("label", "?");
  return Sheet(l, [&](Image& f, int col, int row) {
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    int frames = std::max(1, l.columns * l.rows);
    // Runs from 0 up to but not including 1. With 8 frames the last one has 0.875, so frame 0
    // follows as the next step and not as a repeat.
    float phase = (row * l.columns + col) / static_cast<float>(frames);
    FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, h / 2, Darken(base, 0.7f),
                  Darken(base, 0.7f));
    FillRoundRect(f, 1.5f, 1.5f, w - 1.5f, h - 1.5f, h / 2 - 1, Lighten(base, 0.35f),
                  Darken(base, 0.35f));
    // A light band that rolls around the capsule.
    float band = 2 + phase * (w - 4);
    for (int y = 2; y < f.Height() - 2; ++y)
      for (int x = 2; x < f.Width() - 2; ++x) {
        float d = std::fabs(x - band);
        // Reads the alpha already drawn, so the band lights the capsule and leaves the corners
        // outside its rounded ends alone. Its strength falls from 0.25 at the centre line to 0 at
        // 4 pixels on either side.
        if (d < 4 && f.At(x, y).a > 0.5f) f.Blend(x, y, Rgb(255, 255, 255), 0.25f * (1 - d / 4));
      }
    // End caps.
    for (float cx : {h / 2, w - h / 2}) {
      FillEllipse(f, cx, h / 2, h * 0.22f, h * 0.32f, WithAlpha(Darken(base, 0.25f), 0.7f));
    }
    FillEllipse(f, w / 2, h * 0.28f, w * 0.34f, h * 0.14f, Rgb(255, 255, 255, 0.45f));
    // The largest whole multiple of the 7 pixel letter height that leaves 4 pixels free: a height
    // of 18 gives scale 2, a height of 16 gives 1. The lower bound of 1 keeps the label on very
    // flat frames, though it may then touch the rim.
    float scale = std::max(1.0f, std::floor((h - 4) / 7));
    float tw = TextWidth(label, scale);
    DrawText(f, std::round((w - tw) / 2), std::round((h - 7 * scale) / 2), label, scale,
             Rgb(255, 255, 255), Rgb(255, 236, 160), 1, Rgb(20, 20, 30));
  });
}

// ---------------------------------------------------------------- effects

// Heat to colour: black, deep red, orange, yellow, white.
Color Fire(float heat, const Color& tint) {
  // The clamp lets callers pass any heat, such as the explosion, whose value can exceed 1. The
  // bands share their end colours, so no step shows at 0.35, 0.7 or 0.9. A heat of 0.8 lies
  // halfway from the tint to pale yellow.
  heat = Clamp01(heat);
  Color c;
  if (heat < 0.35f) c = Mix(Rgb(0, 0, 0), Darken(tint, 0.35f), heat / 0.35f);
  else if (heat < 0.7f) c = Mix(Darken(tint, 0.35f), tint, (heat - 0.35f) / 0.35f);
  else if (heat < 0.9f) c = Mix(tint, Rgb(255, 236, 150), (heat - 0.7f) / 0.2f);
  else c = Mix(Rgb(255, 236, 150), Rgb(255, 255, 255), (heat - 0.9f) / 0.1f);
  // The result is opaque even for heat 0, which is black and not transparent. Callers that want
  // nothing drawn must skip cold pixels themselves, as RenderExplosion does.
  c.a = 1;
  return c;
}

// Each pixel takes the hotter of two sources, a noisy fireball and a thin ring, and Fire turns
// that heat into a colour. Time runs through the frames row by row.
Image RenderExplosion(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0xFF9030));
  uint32_t seed = Seed(p);
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    // Samples the middle of each frame's share of time: 8 frames give 0.0625 to 0.9375. The first
    // frame thus already shows some fire and the last one is not yet burnt out.
    float t = (row * l.columns + col + 0.5f) / frames;
    float cx = f.Width() / 2.0f, cy = f.Height() / 2.0f;
    float rx = cx - 1, ry = cy - 1;
    // A fireball that swells and cools, with turbulence, and a shock ring ahead of it.
    float radius = 0.3f + 0.6f * std::sqrt(t);
    // Cools from 1.15 to 0.2 over the sheet, so later frames stay in the red and dark bands of
    // Fire.
    float energy = 1.15f - t * 0.95f;
    for (int y = 0; y < f.Height(); ++y)
      for (int x = 0; x < f.Width(); ++x) {
        // Distances are scaled by the frame's half width and half height, so in a frame that is
        // not square the explosion becomes an ellipse that fits it.
        float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
        float d = std::sqrt(dx * dx + dy * dy);
        // Two noise layers, the finer one at half weight, divided by their total weight of 1.5 and
        // centred, give -0.5 to 0.5. The coarse layer drifts with time while the fine one stands
        // still, so the flames appear to churn.
        float turb = (SmoothNoise(x / 7.0f + t * 3, y / 7.0f - t * 2, seed) +
                      0.5f * SmoothNoise(x / 3.5f, y / 3.5f, seed + 1)) / 1.5f - 0.5f;
        // Falls from the centre to the radius; the noise moves that border in or out, which frays
        // the edge. The clamp also protects the square root below from negative input.
        float body = Clamp01(1 - d / radius + turb * 0.7f);
        float heat = std::sqrt(body) * body * energy * 1.4f;
        // A narrow bell curve around the distance 0.5 + 0.5 t: the ring runs outwards ahead of the
        // ball and fades with 1 - t. The factor 14 sets its width, so 0.07 away from the line it
        // has dropped to about 0.38 of its height.
        float ring = std::exp(-std::pow((d - (0.5f + 0.5f * t)) * 14, 2.0f)) * (1 - t) * 0.55f;
        // Takes the maximum and not the sum, so the ring does not whiten the fireball where the
        // two overlap.
        heat = std::max(heat, ring);
        // Cold pixels are left out, since Fire would paint them as opaque black over the
        // surroundings.
        if (heat > 0.02f) f.Blend(x, y, Fire(heat, base));
      }
    // The same seed in each frame gives the ten embers fixed directions and speeds; only t moves
    // them, from 0.3 of their reach to nearly all of it.
    Rng rng(seed);
    for (int i = 0; i < 10; ++i) {
      float a = rng.Range(0, 2 * kPi), v = rng.Range(0.5f, 1.0f);
      float dd = v * (0.3f + 0.7f * t);
      FillCircle(f, cx + std::cos(a) * dd * rx, cy + std::sin(a) * dd * ry, 1.2f,
                 Fire(1.0f - t * 0.8f, base));
    }
  });
}

// A four-cornered fragment that makes one full turn over the sheet. With 8 frames it advances 45
// degrees each, and the step from the last frame to the first is as large as the others.
Image RenderSplinter(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0xD04040));
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    float a = (row * l.columns + col) * 2 * kPi / frames;
    float cx = f.Width() / 2.0f, cy = f.Height() / 2.0f, r = std::min(cx, cy) - 1;
    std::vector<std::pair<float, float>> pts;
    // Corners in units of r. None lies further than 1 from the centre, so the fragment stays
    // inside the frame at any angle; keep to that when changing the shape.
    const float shape[4][2] = {{1.0f, 0.0f}, {0.2f, 0.55f}, {-0.8f, 0.15f}, {-0.1f, -0.6f}};
    for (auto& s : shape) {
      float x = s[0] * r, y = s[1] * r;
      pts.push_back({cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a)});
    }
    FillPolygon(f, pts, Darken(base, 0.5f));
    // Pulls the turned corners 30% towards the centre. The lighter polygon then leaves the dark
    // one visible as a rim.
    for (auto& q : pts) q = {cx + (q.first - cx) * 0.7f, cy + (q.second - cy) * 0.7f};
    FillPolygon(f, pts, Lighten(base, 0.2f));
  });
}

// Shots point up: the missile has its tip at row 0 and its flame at the bottom. A style other than
// missile or plasma draws the laser.
Image RenderShot(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0xFF4060));
  std::string style = p.Text("style", "laser");
  return Sheet(l, [&](Image& f, int col, int row) {
    // Odd frames are a little dimmer or smaller than even ones, so an even number of frames
    // flickers evenly when it repeats.
    float flicker = ((row * l.columns + col) % 2) ? 0.85f : 1.0f;
    float cx = f.Width() / 2.0f, h = static_cast<float>(f.Height());
    if (style == "missile") {
      FillRoundRect(f, cx - 2.5f, 3, cx + 2.5f, h - 5, 2.5f, Rgb(230, 230, 240), Rgb(120, 120, 140));
      FillPolygon(f, {{cx - 2.5f, 5}, {cx, 0}, {cx + 2.5f, 5}}, base);
      Glow(f, cx, h - 3, 4 * flicker, Rgb(255, 180, 60));
    } else if (style == "plasma") {
      Glow(f, cx, h / 2, f.Width() / 2.0f * flicker, WithAlpha(base, 0.9f));
      FillSphere(f, cx, h / 2, f.Width() / 4.0f, Lighten(base, 0.5f));
    } else {
      Glow(f, cx, h / 2, h / 2, WithAlpha(base, 0.5f * flicker));
      FillRoundRect(f, cx - 1.5f, 1, cx + 1.5f, h - 1, 1.5f, Lighten(base, 0.7f), base);
    }
  });
}

// A style other than "lift" or "slow" falls through to the sticky film. The first two leave the
// lambda early so that the film is not added to them.
Image RenderAura(const Params& p, const SheetLayout& l) {
  // The mark of a paddle mode, drawn over the paddle: "catch" a sticky glowing film with
  // drops along the top edge (the ball stays on it), "lift" jets of light below (the paddle
  // rides higher), "slow" frost crystals drifting round it. No hollow outline: it should
  // read as a state of the paddle, not as an object of its own.
  Color base = p.Colour("color", Hex(0x60E0FF));
  const std::string style = p.Text("style", "catch");
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    float t = (row * l.columns + col) / static_cast<float>(std::max(1, frames));
    // Swings between 0.1 and 1 once per sheet, so the light dims but does not go out.
    float pulse = 0.55f + 0.45f * std::sin(t * 2 * kPi);
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    if (style == "lift") {
      for (int i = 0; i < 5; ++i) {
        // Divides the width into sixths, which spaces the five jets evenly and keeps them off the
        // sides.
        const float x = w * (i + 1) / 6;
        // Between 0.1 and 0.6 of the height. Adding 0.3 of a period per jet makes them rise and
        // fall one after another.
        const float len = h * (0.35f + 0.25f * std::sin((t + i * 0.3f) * 2 * kPi));
        DrawLine(f, x, h - 1, x, h - 1 - len, 3, WithAlpha(base, 0.35f * pulse + 0.2f));
        Glow(f, x, h - 2, 4, WithAlpha(Lighten(base, 0.5f), pulse));
      }
      return;
    }
    if (style == "slow") {
      for (int i = 0; i < 7; ++i) {
        // Each crystal drifts a seventh of the width over the sheet. The wrap at w - 6 and the
        // shift by 3 hold its centre between 3 and w - 3, so its 3 pixel arms are not cut off at
        // the sides.
        const float x = std::fmod(i * w / 7 + t * w / 7, w - 6) + 3;
        // Odd crystals drift along the top, even ones along the bottom, which leaves the paddle
        // between them visible.
        const float y = (i % 2) ? 4.0f : h - 4.0f;
        DrawLine(f, x - 3, y, x + 3, y, 1, WithAlpha(Lighten(base, 0.6f), pulse));
        DrawLine(f, x, y - 3, x, y + 3, 1, WithAlpha(Lighten(base, 0.6f), pulse));
        Glow(f, x, y, 3, WithAlpha(base, 0.6f * pulse));
      }
      return;
    }
    // catch: a glowing film on the top edge with drops hanging from it.
    for (int x = 6; x < f.Width() - 6; ++x) f.Blend(x, 2, WithAlpha(base, 0.5f + 0.4f * pulse), 1);
    for (int i = 0; i < 8; ++i) {
      // Spreads the eight drops from 10 pixels inside the left edge to 10 inside the right one,
      // both ends included.
      const float x = 10 + (w - 20) * i / 7;
      // A drop hangs 2 to 5 pixels below the film, and the offset of 0.37 of a period keeps
      // neighbours from moving together.
      const float drop = 2 + 3 * (0.5f + 0.5f * std::sin((t + i * 0.37f) * 2 * kPi));
      FillCircle(f, x, 2 + drop, 1.8f, WithAlpha(Lighten(base, 0.4f), 0.9f));
      Glow(f, x, 2, 4, WithAlpha(base, 0.5f * pulse));
    }
  });
}

Image RenderFloor(const Params& p, const SheetLayout& l) {
  // An energy barrier across the bottom of the field: a bright core line at row "line" (the
  // frame's middle by default) in a soft glow, with a light wave running along it. Pieces
  // laid side by side join into one barrier; the rest of the frame stays transparent.
  Color base = p.Colour("color", Hex(0x40A0FF));
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    float t = (row * l.columns + col) / static_cast<float>(std::max(1, frames));
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    // Keeps the seven rows of glow inside the frame whatever "line" says. std::clamp needs its
    // lower bound not to exceed the upper one, so the frame must be at least 9 pixels high.
    const float line = std::clamp(p.Float("line", h / 2), 4.0f, h - 5);
    for (int x = 0; x < f.Width(); ++x) {
      // Exactly two waves fit the frame's width, so the brightness at its right edge meets that of
      // the next piece's left edge. Over the sheet the pattern moves by two whole waves and the
      // animation closes. Another factor in place of the last 2 must be a whole number too.
      const float wave = 0.5f + 0.5f * std::sin((x / w + t) * 2 * kPi * 2);
      for (int dy = -3; dy <= 3; ++dy) {
        const int y = static_cast<int>(line) + dy;
        // The glow falls off with the square of the row distance: full on the line, about 0.82 one
        // row away and 0.17 at three rows, then scaled by the passing wave.
        const float glow = std::exp(-(dy * dy) / 5.0f) * (0.75f + 0.25f * wave);
        f.Blend(x, y, base, glow);
      }
      for (int dy = -1; dy <= 1; ++dy)
        f.Blend(x, static_cast<int>(line) + dy, Lighten(base, 0.7f), (dy == 0 ? 0.95f : 0.6f) * (0.7f + 0.3f * wave));
    }
    // Sparks riding the barrier.
    for (int i = 0; i < 2; ++i) {
      // Two sparks half a width apart. Each crosses one frame width per sheet, and fmod brings it
      // back in on the other side.
      const float x = std::fmod((i * 0.5f + t) * w, w);
      Glow(f, x, line, 4, WithAlpha(Lighten(base, 0.8f), 0.8f));
    }
  });
}

// A twinkle: a glow with a white cross that grows, then shrinks and fades.
Image RenderSpark(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0xFFFFFF));
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    float t = (row * l.columns + col + 0.5f) / frames;
    float cx = f.Width() / 2.0f, cy = f.Height() / 2.0f, r = std::min(cx, cy) - 1;
    // Grows from about 0.3 r to r at half time and back again, so the star swells and closes
    // symmetrically.
    float s = r * (1 - std::fabs(t * 2 - 1) * 0.7f);
    // The glow fades to 0.4 at the end while the cross fades to nothing, so the last frames show
    // little more than a small soft dot.
    Glow(f, cx, cy, s, WithAlpha(base, 1 - t * 0.6f));
    DrawLine(f, cx - s, cy, cx + s, cy, 1.2f, WithAlpha(Rgb(255, 255, 255), 1 - t));
    DrawLine(f, cx, cy - s, cx, cy + s, 1.2f, WithAlpha(Rgb(255, 255, 255), 1 - t));
  });
}

// ---------------------------------------------------------------- special objects

Image RenderCreature(const Params& p, const SheetLayout& l) {
  // Each style loops over the whole sheet through t, which stays below 1. Unknown styles fall
  // through to the eye orb.
  Color base = p.Colour("color", Hex(0xB050E0));
  std::string style = p.Text("style", "orb");
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    float t = (row * l.columns + col) / static_cast<float>(std::max(1, frames));
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    float cx = w / 2, cy = h / 2, r = std::min(cx, cy) - 2;
    if (style == "spinner") {
      // Turns by a third of a circle over the sheet. The star has three long points and looks the
      // same after 120 degrees, so the loop closes without a full turn.
      float a0 = t * 2 * kPi / 3;
      std::vector<std::pair<float, float>> pts;
      for (int k = 0; k < 6; ++k) {
        // Even corners lie at the full radius and odd ones at 0.45 of it, which makes three points
        // out of six corners.
        float a = a0 + k * kPi / 3, rr = (k % 2) ? r * 0.45f : r;
        pts.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
      }
      FillPolygon(f, pts, Darken(base, 0.3f));
      for (auto& q : pts) q = {cx + (q.first - cx) * 0.75f, cy + (q.second - cy) * 0.75f};
      FillPolygon(f, pts, Lighten(base, 0.25f));
      FillSphere(f, cx, cy, r * 0.3f, Rgb(255, 230, 120));
    } else if (style == "saucer") {
      FillEllipse(f, cx, cy + 2, r, r * 0.38f, Darken(base, 0.4f));
      FillEllipse(f, cx, cy + 1, r - 1, r * 0.3f, Lighten(base, 0.1f));
      // The cabin comes after both hull ellipses so that it stands in front of them, and the lamps
      // come last along the rim.
      FillSphere(f, cx, cy - 2, r * 0.45f, Rgb(150, 230, 255, 0.9f));
      for (int k = 0; k < 5; ++k) {
        float x = cx - r * 0.7f + k * r * 0.35f;
        // The count moves on by one every fifth of the sheet, which swaps the lit and the dark
        // lamps and looks like a running light.
        bool on = (k + static_cast<int>(t * 5)) % 2 == 0;
        FillCircle(f, x, cy + 3, 1.5f, on ? Rgb(255, 255, 150) : Rgb(120, 90, 40));
      }
    } else if (style == "slab") {
      // Reuses the metal brick with a fixed seed, so the plate does not shimmer between frames;
      // the bar of light drawn over it is what moves.
      BrickFace(f, base, "metal", 7, 0.5f);
      float glow = 0.5f + 0.5f * std::sin(t * 2 * kPi);
      FillRoundRect(f, 6, h / 2 - 2, w - 6, h / 2 + 2, 2, WithAlpha(Lighten(base, 0.5f), glow),
                    WithAlpha(base, glow));
    } else if (style == "sweeper") {
      FillRoundRect(f, 1, 2, w - 1, h - 2, h / 2 - 2, Darken(base, 0.5f), Darken(base, 0.5f));
      FillRoundRect(f, 2, 3, w - 2, h - 3, h / 2 - 3, Lighten(base, 0.3f), Darken(base, 0.2f));
      for (int k = 0; k < 4; ++k) {
        // The four stripes are a quarter of the width apart and travel that distance over the
        // sheet, which suggests a turning roller. The wrap keeps their start between 3 and w - 3.
        float x = std::fmod(k * w / 4 + t * w / 4, w - 6) + 3;
        DrawLine(f, x, 4, x + 3, h - 4, 1.5f, Rgb(40, 30, 20, 0.7f));
      }
    } else {
      // An eye orb that looks around.
      Glow(f, cx, cy, r * 1.2f, WithAlpha(base, 0.5f));
      FillSphere(f, cx, cy, r, base);
      float a = t * 2 * kPi;
      // The white of the eye moves less than the pupil below, 0.25 against 0.35 of the radius
      // sideways, so the pupil leads in the direction of the look. It still stays within the
      // white.
      FillCircle(f, cx + std::cos(a) * r * 0.25f, cy + std::sin(a) * r * 0.2f, r * 0.42f,
                 Rgb(250, 250, 250));
      FillCircle(f, cx + std::cos(a) * r * 0.35f, cy + std::sin(a) * r * 0.3f, r * 0.2f,
                 Rgb(20, 20, 40));
    }
  });
}

// ---------------------------------------------------------------- screens and panels

Image RenderBackground(const Params& p, const SheetLayout& l) {
  // Builds the backdrop pixel by pixel: cloud noise, a blend of two colours, an optional pattern
  // and darker corners, with stars on top. A style without a branch, such as the default "nebula",
  // gets the clouds alone. RenderMenuScreen and RenderPreview start from this picture.
  Color a = p.Colour("color", Hex(0x101838)), b = p.Colour("color2", Hex(0x381050));
  std::string style = p.Text("style", "nebula");
  uint32_t seed = Seed(p);
  // One picture covers the whole sheet; the frames are not drawn separately here.
  Image img(l.frame_width * l.columns, l.frame_height * l.rows);
  const float w = static_cast<float>(img.Width()), h = static_cast<float>(img.Height());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      // Four layers of noise, each half as strong and twice as fine as the one before: details of
      // 96, 48, 24 and 12 pixels with weights 0.5 to 0.0625. Their sum stays between 0 and 0.9375.
      float n = 0, amp = 0.5f, freq = 1 / 96.0f;
      for (int o = 0; o < 4; ++o) {
        n += SmoothNoise(x * freq, y * freq, seed + o) * amp;
        amp *= 0.5f;
        freq *= 2;
      }
      // Moves from the first colour at the top to the second at the bottom, with the clouds
      // pushing the border around. At the bottom edge with n = 0.5 it is 0.6 + 0.35 - 0.1 = 0.85.
      float t = Clamp01(y / h * 0.6f + n * 0.7f - 0.1f);
      Color c = Mix(a, b, t);
      if (style == "grid") {
        float gx = std::fmod(static_cast<float>(x), 32.0f), gy = std::fmod(static_cast<float>(y), 32.0f);
        float line = (gx < 1 || gy < 1) ? 0.25f : 0;
        // The line strength depends on the clouds, 0.1 where n is 0 and more where it is high, so
        // the grid seems to sink into the mist.
        c = Mix(c, Lighten(b, 0.4f), line * (0.4f + n));
      } else if (style == "waves") {
        float wave = std::sin(x / 40.0f + std::sin(y / 55.0f) * 2 + n * 3);
        // The clamp drops the negative half of the sine, which leaves bright bands with plain
        // background between them.
        c = Mix(c, Lighten(b, 0.2f), Clamp01(wave) * 0.25f);
      } else if (style == "hex") {
        float hx = x / 28.0f, hy = y / 24.0f;
        // Lines appear where the product of the sines is close to 0, that is along the cell
        // borders. Odd columns are shifted by half a cell, which staggers the cells.
        float d = std::fabs(std::sin(hx * kPi) * std::sin(hy * kPi + (static_cast<int>(hx) % 2) * kPi / 2));
        c = Mix(c, Lighten(a, 0.3f), (d < 0.08f ? 0.4f : 0.0f));
      } else if (style == "circuit") {
        int cx = x / 24, cy = y / 24;
        // One value for the whole 24 pixel cell, so its pixels agree on what it holds: below 0.4 a
        // horizontal track, above 0.6 a vertical one, nothing in between, and above 0.92 also a
        // 5x5 pad in the middle.
        float r = Noise(cx, cy, seed);
        int lx = x % 24, ly = y % 24;
        bool track = (r < 0.4f && ly == 12) || (r > 0.6f && lx == 12);
        if (track) c = Mix(c, Lighten(b, 0.5f), 0.35f);
        if (r > 0.92f && std::abs(lx - 12) < 3 && std::abs(ly - 12) < 3) c = Mix(c, Lighten(b, 0.7f), 0.6f);
      }
      // Vignette.
      float vx = (x / w - 0.5f) * 2, vy = (y / h - 0.5f) * 2;
      // Darkens by the squared distance from the centre: 0 in the middle, 0.25 at the middle of a
      // side and 0.5 in a corner.
      c = Darken(c, Clamp01((vx * vx + vy * vy) * 0.25f));
      c.a = 1;
      img.At(x, y) = c;
    }
  // Stars.
  Rng rng(seed);
  // The stars follow the darkening of the corners, so they keep their brightness there. A count of
  // 0 gives a clear sky.
  int stars = p.Int("stars", 140);
  for (int i = 0; i < stars; ++i) {
    float x = rng.Range(0, w), y = rng.Range(0, h), s = rng.Range(0.3f, 1.2f);
    // One size value drives both radius and alpha, so larger stars are also brighter: radius 1.45
    // to 2.8, alpha 0.62 to 0.98.
    Glow(img, x, y, 1 + s * 1.5f, Rgb(255, 255, 255, 0.5f + s * 0.4f));
  }
  return img;
}

// The layout below uses fixed pixel positions, with wells up to x = 206 and y = 498. A smaller
// frame cuts them off; it does not scale them.
Image RenderSidePanel(const Params& p, const SheetLayout& l) {
  Color base = p.Colour("color", Hex(0x1C2440)), accent = p.Colour("color2", Hex(0x3AA0FF));
  Image img(l.frame_width, l.frame_height);
  const float w = static_cast<float>(img.Width()), h = static_cast<float>(img.Height());
  // The side and lives panels stack into one column: "top" is where this part starts in it
  // and "span" the column's height, so the surface runs on across the seam.
  const float top = p.Float("top", 0), span = std::max(h, p.Float("span", h));
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      // Noise and gradient are sampled at y + top, the row within the whole column. The noise seed
      // is a constant because both panels must share one texture; a seed taken from the name would
      // show the seam.
      float n = SmoothNoise(x / 6.0f, (y + top) / 6.0f, 3) - 0.5f;
      Color c = Mix(Lighten(base, 0.1f), Darken(base, 0.3f), (y + top) / span);
      c = Mix(c, n > 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0), std::fabs(n) * 0.12f);
      c.a = 1;
      img.At(x, y) = c;
    }
  // Left edge: a lit metal rail next to the field.
  for (int y = 0; y < img.Height(); ++y) {
    const Color rail = Mix(Lighten(base, 0.5f), Darken(base, 0.2f), (y + top) / span);
    // Overwrites the eight columns instead of blending, so the grain of the surface does not show
    // through the rail.
    for (int x = 0; x < 8; ++x) img.At(x, y) = rail;
  }
  DrawLine(img, 2, 0, 2, h, 1, Rgb(255, 255, 255, 0.4f));
  // The lives panel below the side panel: the same surface and rail, one captioned well.
  if (p.Text("part", "") == "lives") {
    // The lives part shares the code up to here and returns before the wells and the emblem.
    const std::string t = p.Text("title", "LIVES");
    FillRoundRect(img, 20, 30, 200, 66, 5, Rgb(10, 12, 24), Rgb(22, 26, 44));
    StrokeRoundRect(img, 20, 30, 200, 66, 5, 1.2f, WithAlpha(accent, 0.7f));
    DrawText(img, std::round((w - TextWidth(t, 1.5f)) / 2), 12, t, 1.5f, Lighten(accent, 0.5f), accent, 0,
             Color{});
    return img;
  }
  // Framed wells for the readouts, matching the built-in display positions.
  struct Well { float x0, y0, x1, y1; const char* title; float title_y; };
  // "titles": the captions of the player, score, skill and charge wells, separated by '|'.
  std::vector<std::string> titles;
  {
    std::string all = p.Text("titles", "PLAYER|SCORE|SKILL|CHARGE");
    size_t pos = 0;
    while (true) {
      size_t bar = all.find('|', pos);
      // Cuts at each '|' and takes the rest after the last one, so empty captions survive: "A||C"
      // gives A, an empty text and C.
      titles.push_back(all.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
      if (bar == std::string::npos) break;
      pos = bar + 1;
    }
    // Exactly four entries are needed by the table below. Missing captions become empty and
    // surplus ones are dropped.
    titles.resize(4);
  }
  // The table keeps pointers into the strings of titles, so titles must neither change nor go away
  // until the loop below is done.
  const Well wells[] = {{20, 40, 200, 100, titles[0].c_str(), 26},  {20, 114, 200, 148, "", 0},
                        {20, 178, 200, 212, titles[1].c_str(), 164}, {20, 322, 200, 396, titles[2].c_str(), 308},
                        {20, 403, 200, 446, "", 0},                 {16, 472, 206, 498, titles[3].c_str(), 457}};
  for (const Well& wl : wells) {
    FillRoundRect(img, wl.x0, wl.y0, wl.x1, wl.y1, 5, Rgb(10, 12, 24), Rgb(22, 26, 44));
    StrokeRoundRect(img, wl.x0, wl.y0, wl.x1, wl.y1, 5, 1.2f, WithAlpha(accent, 0.7f));
    DrawLine(img, wl.x0 + 5, wl.y1 - 1, wl.x1 - 5, wl.y1 - 1, 1, Rgb(255, 255, 255, 0.15f));
    // An empty caption, as for the two wells without one, leaves out the text but not the well.
    std::string t = wl.title;
    if (!t.empty())
      DrawText(img, std::round((w - TextWidth(t, 1.5f)) / 2), wl.title_y, t, 1.5f,
               Lighten(accent, 0.5f), accent, 0, Color{});
  }
  // The emblem between the score and the skill: the name over a small scene.
  std::string title = p.Text("title", "ZARVELUNE");
  float ts = 2.5f;
  Glow(img, w / 2, 262, 80, WithAlpha(accent, 0.25f));
  DrawText(img, std::round((w - TextWidth(title, ts)) / 2), 226, title, ts, Rgb(255, 250, 220),
           Rgb(255, 170, 60), 1, Rgb(30, 10, 40));
  const uint32_t colours[] = {0xE04848, 0xF09030, 0xE8D040, 0x50C050};
  for (int i = 0; i < 4; ++i) {
    // BrickFace fills the whole image it gets, so each brick is drawn separately and pasted: 36
    // pixels wide in steps of 42, at x = 30, 72, 114 and 156.
    Image b(36, 14);
    BrickFace(b, Hex(colours[i]), "plain", static_cast<uint32_t>(i + 3), 0.5f);
    img.Paste(b, 30 + i * 42, 252);
  }
  FillSphere(img, w / 2 + 20, 276, 4, Rgb(214, 224, 244));
  Image pad(80, 14);
  PaddleBody(pad, 4, 76, 14, accent);
  // Half of the 80 pixel image is taken off to centre the paddle under the name.
  img.Paste(pad, static_cast<int>(w / 2) - 40, 284);
  return img;
}

// The same parameters drive the background, so "color", "color2", "style", "seed" and "stars"
// apply here too. Title, subtitle, frame, boxes and bricks are optional and go over it in this
// order; a later part covers an earlier one where they meet.
Image RenderMenuScreen(const Params& p, const SheetLayout& l) {
  Params bg = p;
  Image img = RenderBackground(bg, l);
  Color accent = p.Colour("accent", Hex(0x3AA0FF));
  const float w = static_cast<float>(img.Width()), h = static_cast<float>(img.Height());
  std::string title = p.Text("title", "");
  if (!title.empty()) {
    float scale = p.Float("title_scale", 7);
    float tw = TextWidth(title, scale);
    float ty = p.Float("title_y", 50);
    // The glow is centred on the middle of the letters, 3.5 of their 7 rows down, and its radius
    // follows the width of the text.
    Glow(img, w / 2, ty + 3.5f * scale, tw * 0.6f, WithAlpha(accent, 0.35f));
    DrawText(img, std::round((w - tw) / 2), ty, title, scale, Rgb(255, 250, 220),
             Rgb(255, 170, 60), scale * 0.4f, Rgb(30, 10, 40));
  }
  std::string sub = p.Text("subtitle", "");
  if (!sub.empty()) {
    float scale = 2;
    DrawText(img, std::round((w - TextWidth(sub, scale)) / 2), p.Float("subtitle_y", 120), sub,
             scale, Lighten(accent, 0.6f), accent, 1, Rgb(10, 10, 30));
  }
  // The presence of "frame" switches the panel on and its value is the margin on the sides and the
  // bottom. "frame_top" moves the upper edge alone, for instance to clear a title.
  if (p.Has("frame")) {
    float m = p.Float("frame", 40);
    float top = p.Float("frame_top", m);
    FillRoundRect(img, m, top, w - m, h - m, 12, Rgb(10, 14, 30, 0.72f), Rgb(20, 16, 40, 0.72f));
    StrokeRoundRect(img, m, top, w - m, h - m, 12, 2, WithAlpha(accent, 0.8f));
  }
  // Framed boxes ("x,y,w,h;x,y,w,h;..."), as the save and load slots sit in.
  std::string boxes = p.Text("boxes", "");
  for (size_t at = 0; at < boxes.size();) {
    // Takes the text up to the next ';' or to the end, so the last box needs no separator. Setting
    // at to end + 1 then passes the end of the text and stops the loop.
    size_t end = boxes.find(';', at);
    if (end == std::string::npos) end = boxes.size();
    float r[4] = {};
    // A box counts if four numbers can be read from it; any other entry is passed over without an
    // error. The last two are width and height, hence the sums below, whereas Numbers feeds corner
    // coordinates to RenderDialog.
    if (std::sscanf(boxes.substr(at, end - at).c_str(), "%f,%f,%f,%f", &r[0], &r[1], &r[2], &r[3]) == 4) {
      FillRoundRect(img, r[0], r[1], r[0] + r[2], r[1] + r[3], 8, Rgb(8, 12, 26, 0.8f), Rgb(16, 14, 34, 0.8f));
      StrokeRoundRect(img, r[0], r[1], r[0] + r[2], r[1] + r[3], 8, 2, WithAlpha(accent, 0.9f));
    }
    at = end + 1;
  }
  // Decorative bricks along the bottom.
  if (p.Int("bricks", 0)) {
    const uint32_t colours[] = {0xE04848, 0xF09030, 0xE8D040, 0x50C050, 0x40B0E0, 0x5060E0, 0xA050D0};
    // As many whole bricks as fit, widened a little so that the row ends at the edge.
    const int count = std::max(1, img.Width() / 48);
    const int bw = img.Width() / count;
    for (int i = 0; i < count; ++i) {
      Image b(bw, 24);
      BrickFace(b, Hex(colours[i % 7]), "plain", static_cast<uint32_t>(i), 0.5f);
      // Odd bricks sit 4 pixels lower, so the lower edges end 6 and 2 pixels above the bottom in
      // turn.
      img.Paste(b, i * bw, img.Height() - 30 + (i % 2) * 4);
    }
  }
  return img;
}

Image RenderButton(const Params& p, const SheetLayout& l) {
  // Frames, one per line: 0 disabled, 1 hovered, 2 normal, 3 pressed; check boxes add
  // 3 hovered and checked, 4 checked (style=check).
  Color accent = p.Colour("color", Hex(0x3A70D0));
  std::string label = p.Text("label", "");
  // "states" names the state of each line: d disabled, h hovered, n normal, p pressed, and
  // for check boxes H hovered and checked, c checked. Skinned dialog buttons use "ndph".
  const std::string states = p.Text("states", p.Text("style") == "check" ? "dhnHc" : "dhnp");
  return Sheet(l, [&](Image& f, int, int line) {
    // Lines beyond the text of "states" are drawn as normal, so a sheet may have more rows than
    // states.
    char state = line < static_cast<int>(states.size()) ? states[static_cast<size_t>(line)] : 'n';
    const int row = state == 'd' ? 0 : state == 'h' ? 1 : state == 'n' ? 2 : state == 'p' ? 3 : state == 'H' ? 3 : 4;
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    Color c = accent;
    if (row == 1 || row == 3) c = Lighten(accent, 0.25f);
    if (row == 0) c = Mix(Rgb(90, 90, 100), accent, 0.15f);
    bool check = p.Text("style") == "check";
    // Replaces the lighter colour that row 3 got above: a pressed button is darker, while a
    // hovered and checked box keeps the light tone.
    if (!check && row == 3) c = Darken(accent, 0.2f);
    if (check) {
      // The box is a square as wide as the frame is high, at the left; the rest of the frame stays
      // free for the caption beside it.
      FillRoundRect(f, 1, 1, h - 1, h - 1, 4, Rgb(14, 16, 30), Rgb(14, 16, 30));
      FillRoundRect(f, 2.5f, 2.5f, h - 2.5f, h - 2.5f, 3, Lighten(c, 0.3f), Darken(c, 0.4f));
      // Codes 3 and 4 are the checked ones, so the tick depends on the code and the bright outline
      // below on hovering.
      if (row >= 3) {
        DrawLine(f, h * 0.28f, h * 0.52f, h * 0.45f, h * 0.72f, 2.5f, Rgb(255, 240, 150));
        DrawLine(f, h * 0.45f, h * 0.72f, h * 0.78f, h * 0.26f, 2.5f, Rgb(255, 240, 150));
      }
      if (row == 1 || row == 3) StrokeRoundRect(f, 1, 1, h - 1, h - 1, 4, 1.5f, Rgb(255, 230, 140, 0.9f));
      return;
    }
    FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, h / 3, Rgb(14, 16, 30), Rgb(14, 16, 30));
    FillRoundRect(f, 2, 2, w - 2, h - 2, h / 3 - 1, Lighten(c, 0.35f), Darken(c, 0.35f));
    FillRoundRect(f, 4, 3, w - 4, h / 2, h / 4, Rgb(255, 255, 255, 0.28f),
                  Rgb(255, 255, 255, 0.05f));
    if (row == 1) StrokeRoundRect(f, 1, 1, w - 1, h - 1, h / 3, 1.5f, Rgb(255, 230, 140, 0.9f));
    const bool disabled = row == 0, pressed = row == 3;
    if (!label.empty()) {
      // Leaves at least 10 pixels around the letters: a 24 pixel button gives scale 2, and below
      // 17 the bound of 1 applies.
      float scale = std::max(1.0f, std::floor((h - 10) / 7));
      float tw = TextWidth(label, scale);
      // A pressed label moves down by one pixel, as if it went in with the button.
      float dy = pressed ? 1 : 0;
      DrawText(f, std::round((w - tw) / 2), std::round((h - 7 * scale) / 2) + dy, label, scale,
               disabled ? Rgb(150, 150, 160) : Rgb(255, 255, 255),
               disabled ? Rgb(120, 120, 130) : Rgb(255, 230, 170), 1, Rgb(10, 10, 20));
    }
  });
}

Image RenderFrame(const Params& p, const SheetLayout& l) {
  // A dialog panel: dark glass with a lit border and an optional title.
  Color accent = p.Colour("color", Hex(0x3AA0FF));
  Image f(l.frame_width, l.frame_height);
  const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
  // Draws a single picture of one frame's size, whatever the number of columns and rows.
  FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 14, Rgb(20, 26, 52), Rgb(12, 14, 30));
  StrokeRoundRect(f, 1.5f, 1.5f, w - 1.5f, h - 1.5f, 13, 2, WithAlpha(accent, 0.9f));
  // A faint second line further in suggests the thickness of the glass.
  StrokeRoundRect(f, 5, 5, w - 5, h - 5, 10, 1, WithAlpha(Lighten(accent, 0.5f), 0.35f));
  std::string title = p.Text("title", "");
  if (!title.empty()) {
    float scale = p.Float("title_scale", 3);
    DrawText(f, std::round((w - TextWidth(title, scale)) / 2), 18, title, scale,
             Rgb(255, 250, 220), Rgb(255, 180, 70), 1, Rgb(20, 10, 30));
  }
  return f;
}

// Four numbers "a,b,c,d" of a parameter (missing ones stay as given).
void Numbers(const Params& p, const std::string& key, float* out, int count) {
  std::string v = p.Text(key, "");
  // Stops at the end of the text, so "10,20" sets the first two values and leaves the others to
  // the caller's defaults. An item that is not a number counts as 0, and so does an empty one
  // between two commas.
  for (int i = 0; i < count && !v.empty(); ++i) {
    out[i] = std::strtof(v.c_str(), nullptr);
    size_t comma = v.find(',');
    v = comma == std::string::npos ? std::string() : v.substr(comma + 1);
  }
}

Image RenderDialog(const Params& p, const SheetLayout& l) {
  // A skinned dialog: a glass panel whose outline is the window's shape (everything outside
  // stays transparent, the colour key), with an optional round badge standing out of it, a
  // title tab on top, an inset for the text and a title strip.
  Color accent = p.Colour("color", Hex(0x3AA0FF));
  Image f(l.frame_width, l.frame_height);
  // Left, top, right and bottom, by default 8 pixels in from the window. The tab, strip and inset
  // are also given as two corners, while the badge is a centre and a radius.
  float panel[4] = {8, 8, static_cast<float>(f.Width()) - 8, static_cast<float>(f.Height()) - 8};
  Numbers(p, "panel", panel, 4);
  const Color glassTop = Rgb(24, 32, 64), glassBottom = Rgb(10, 12, 28);
  if (p.Has("tab")) {
    float tab[4] = {0, 0, 0, 0};
    Numbers(p, "tab", tab, 4);
    // The tab goes under the panel, so its lower part must reach below the panel's upper edge; the
    // panel then covers it and the patch further down joins the two.
    FillRoundRect(f, tab[0], tab[1], tab[2], tab[3], 14, Lighten(glassTop, 0.1f), glassTop);
    StrokeRoundRect(f, tab[0] + 1, tab[1] + 1, tab[2] - 1, tab[3] - 1, 13, 2, WithAlpha(accent, 0.9f));
  }
  FillRoundRect(f, panel[0], panel[1], panel[2], panel[3], 22, glassTop, glassBottom);
  StrokeRoundRect(f, panel[0] + 1.5f, panel[1] + 1.5f, panel[2] - 1.5f, panel[3] - 1.5f, 21, 2.5f,
                  WithAlpha(accent, 0.95f));
  StrokeRoundRect(f, panel[0] + 6, panel[1] + 6, panel[2] - 6, panel[3] - 6, 16, 1, WithAlpha(Lighten(accent, 0.5f), 0.3f));
  if (p.Has("tab")) {
    // The tab's lower part merges into the panel.
    float tab[4] = {0, 0, 0, 0};
    Numbers(p, "tab", tab, 4);
    // Paints glass over the panel's border between the tab's sides, from 2 pixels above the panel
    // to 3 above the tab's end. It has to follow the panel's outlines, which would otherwise cut
    // across the tab.
    FillRoundRect(f, tab[0] + 3, panel[1] - 2, tab[2] - 3, tab[3] - 3, 10, glassTop, Lighten(glassTop, 0.05f));
  }
  if (p.Has("badge")) {
    float b[3] = {60, 60, 50};
    Numbers(p, "badge", b, 3);
    // The badge follows the panel, so where it stands out its disc interrupts the panel's border
    // instead of being crossed by it.
    FillCircle(f, b[0], b[1], b[2], Rgb(12, 14, 30));
    FillCircle(f, b[0], b[1], b[2] - 3, Mix(accent, Rgb(14, 20, 44), 0.78f));
    Glow(f, b[0], b[1], b[2] * 0.9f, WithAlpha(Lighten(accent, 0.3f), 0.22f));
    StrokeCircle(f, b[0], b[1], b[2] - 1.5f, 2.5f, WithAlpha(accent, 0.95f));
    StrokeCircle(f, b[0], b[1], b[2] - 7, 1, WithAlpha(Lighten(accent, 0.5f), 0.35f));
  }
  if (p.Has("strip")) {
    float s[4] = {0, 0, 0, 0};
    Numbers(p, "strip", s, 4);
    // A radius of half the height rounds the ends fully.
    FillRoundRect(f, s[0], s[1], s[2], s[3], (s[3] - s[1]) / 2, Rgb(40, 70, 120, 0.8f), Rgb(20, 36, 70, 0.8f));
  }
  if (p.Has("inset")) {
    float s[4] = {0, 0, 0, 0};
    Numbers(p, "inset", s, 4);
    FillRoundRect(f, s[0], s[1], s[2], s[3], 10, Rgb(6, 8, 20, 0.75f), Rgb(12, 16, 36, 0.75f));
    StrokeRoundRect(f, s[0], s[1], s[2], s[3], 10, 1, WithAlpha(accent, 0.45f));
  }
  return f;
}

Image RenderCursor(const Params& p, const SheetLayout& l) {
  Color accent = p.Colour("color", Hex(0xFFD040));
  int frames = l.columns * l.rows;
  return Sheet(l, [&](Image& f, int col, int row) {
    float t = (row * l.columns + col) / static_cast<float>(std::max(1, frames));
    float s = f.Height() - 2.0f;
    // Corners of the arrow in order around its outline, with the tip at (1, 1) in the top left;
    // the other corners scale with the frame's height, so the frame should be about as wide as it
    // is high.
    std::vector<std::pair<float, float>> arrow = {{1, 1}, {1, s * 0.9f}, {s * 0.3f, s * 0.68f},
                                                  {s * 0.48f, s},     {s * 0.62f, s * 0.93f},
                                                  {s * 0.45f, s * 0.62f}, {s * 0.75f, s * 0.6f}};
    FillPolygon(f, arrow, Rgb(20, 16, 10));
    std::vector<std::pair<float, float>> inner;
    // Shrinks the arrow to 0.82 and moves it right and down, which leaves the dark shape visible
    // all round: the tip goes from (1, 1) to (2.62, 3.22).
    for (auto& q : arrow) inner.push_back({q.first * 0.82f + 1.8f, q.second * 0.82f + 2.4f});
    // The share of white swings between 0 and 0.6 once per sheet, so the cursor pulses.
    FillPolygon(f, inner, Mix(accent, Rgb(255, 255, 255), 0.3f + 0.3f * std::sin(t * 2 * kPi)));
  });
}

Image RenderFontSheet(const Params& p, const SheetLayout& l) {
  // A line font: the characters from " " upwards, one per frame, on one line.
  Color top = p.Colour("color", Hex(0xFFFFFF)), bottom = p.Colour("color2", Hex(0xFFC040));
  // Both layouts set their own picture size from the characters and take only the frame size from
  // the layout; its columns and rows do not count here.
  if (p.Text("layout") == "grid") {
    // A button font: 16 x 14 cells holding the characters 32 to 255 (Windows-1251) row by row.
    Image img(l.frame_width * 16, l.frame_height * 14);
    float scale = std::max(1.0f, std::floor((l.frame_height - 2) / 7.0f));
    for (int code = 32; code < 256; ++code) {
      std::string ch(1, static_cast<char>(code));
      // A code without a glyph leaves its cell empty but keeps its place, so the position of a
      // character still follows from its code.
      if (!HasGlyph(ch[0])) continue;
      // Code 65 is 33 places after the space and lands in column 1 of row 2.
      int col = (code - 32) % 16, row = (code - 32) / 16;
      float x = col * l.frame_width + std::round((l.frame_width - TextWidth(ch, scale)) / 2);
      float y = row * l.frame_height + std::round((l.frame_height - 7 * scale) / 2);
      DrawText(img, x, y, ch, scale, top, bottom, 1, Rgb(12, 12, 24));
    }
    return img;
  }
  // One frame per byte of the text, in the order given, so the position in "chars" is the frame
  // number.
  std::string chars = p.Text("chars", "0123456789");
  Image img(l.frame_width * static_cast<int>(chars.size()), l.frame_height);
  // A frame height of 16 gives scale 2. The scale comes from the height alone, so a wide letter in
  // a narrow frame can reach into its neighbour.
  float scale = std::max(1.0f, std::floor((l.frame_height - 2) / 7.0f));
  for (size_t i = 0; i < chars.size(); ++i) {
    std::string ch(1, chars[i]);
    float x = i * l.frame_width + std::round((l.frame_width - TextWidth(ch, scale)) / 2);
    DrawText(img, x, std::round((l.frame_height - 7 * scale) / 2), ch, scale, top, bottom, 1,
             Rgb(12, 12, 24));
  }
  return img;
}

Image RenderIcon(const Params& p, const SheetLayout& l) {
  // Small display icons: one label per frame ("labels" separated by '|'), on a coloured gem.
  Color base = p.Colour("color", Hex(0x3AA0FF));
  std::string all = p.Text("labels", "");
  std::vector<std::string> labels;
  size_t pos = 0;
  while (true) {
    // Splits as in RenderSidePanel: an empty text between two bars is a label too and leaves a gem
    // without letters.
    size_t bar = all.find('|', pos);
    labels.push_back(all.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
  std::string shape = p.Text("shape", "gem");
  return Sheet(l, [&](Image& f, int col, int row) {
    // Frames are numbered row by row; that number picks the label, the colour and the filling of
    // the bar.
    size_t i = static_cast<size_t>(row * l.columns + col);
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    if (shape == "paddle") {
      if (p.Int("ball", 0) == 0) {
        PaddleBody(f, 1, w - 1, h, base);
        return;
      }
      // A life: a ball resting on a paddle.
      const int ph = std::max(8, static_cast<int>(h * 0.55f));
      // PaddleBody draws from the top of its image, so the paddle gets a low image of its own that
      // is pasted at the bottom of the frame.
      Image pad(f.Width(), ph);
      PaddleBody(pad, 1, w - 1, static_cast<float>(ph), base);
      f.Paste(pad, 0, f.Height() - ph);
      const float br = std::max(2.5f, (h - ph) * 0.36f);
      // Puts the ball's lowest point 2.5 pixels below the top of the paddle image, whose first two
      // rows are empty, so that it touches the metal. For a height of 20, ph is 11, br is 3.24 and
      // the centre lies at 8.26.
      FillSphere(f, w / 2, h - ph - br + 2.5f, br, Rgb(214, 224, 244));
      return;
    }
    if (shape == "bar") {
      int frames = l.columns * l.rows;
      // With 10 frames, frame 1 is filled to 0.2 and frame 9 completely. Frame 0 shows the empty
      // groove, because the filling is left out for it.
      float t = (i + 1) / static_cast<float>(frames);
      FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, h / 2, Rgb(10, 12, 24), Rgb(30, 34, 56));
      if (i > 0)
        FillRoundRect(f, 2, 2, 2 + (w - 4) * t, h - 2, h / 2 - 2,
                      Lighten(Mix(Hex(0x40C0FF), Hex(0xFF5040), t), 0.3f),
                      Darken(Mix(Hex(0x40C0FF), Hex(0xFF5040), t), 0.3f));
      return;
    }
    Color c = base;
    // "color0", "color1" and so on override the common colour for single frames.
    if (p.Has("color" + std::to_string(i))) c = p.Colour("color" + std::to_string(i), base);
    FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, 4, Darken(c, 0.7f), Darken(c, 0.7f));
    FillRoundRect(f, 1.5f, 1.5f, w - 1.5f, h - 1.5f, 3.5f, Lighten(c, 0.35f), Darken(c, 0.35f));
    FillRoundRect(f, 3, 2.5f, w - 3, h / 2, 3, Rgb(255, 255, 255, 0.3f), Rgb(255, 255, 255, 0.05f));
    std::string label = i < labels.size() ? labels[i] : "";
    if (!label.empty()) {
      // Starts with the largest scale that fits the height; the loop below lowers it until the
      // label also fits the width. At scale 1 it stops, so a long label may still stick out.
      float scale = std::max(1.0f, std::floor((h - 4) / 7));
      while (scale > 1 && TextWidth(label, scale) > w - 4) scale -= 1;
      DrawText(f, std::round((w - TextWidth(label, scale)) / 2),
               std::round((h - 7 * scale) / 2), label, scale, Rgb(255, 255, 255),
               Rgb(255, 230, 170), 1, Rgb(10, 10, 20));
    }
  });
}

// The pictures of the message box: a medal on its ribbon, a question or an alert on a round
// glass badge, a start arrow, rank chevrons, a heart for a life. Drawn, not lettered, so that
// each reads at a glance.
Image RenderEmblem(const Params& p, const SheetLayout& l) {
  Image f(l.frame_width, l.frame_height);
  const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
  const float cx = w / 2, cy = h / 2;
  const std::string kind = p.Text("kind", "question");
  Color base = p.Colour("color", Hex(0x3A70D0));
  // The round glass all kinds but the medal stand on: glow, dark edge, lit ball and a highlight
  // towards the upper left. Its base colour can be set with "color".
  auto Badge = [&](float r) {
    Glow(f, cx, cy, r + 6, WithAlpha(base, 0.35f));
    FillCircle(f, cx, cy, r, Darken(base, 0.55f));
    FillSphere(f, cx, cy, r - 2, base);
    FillEllipse(f, cx - r * 0.2f, cy - r * 0.45f, r * 0.55f, r * 0.25f, Rgb(255, 255, 255, 0.35f));
  };
  if (kind == "medal") {
    // Two ribbon tails behind, then the gold disc with a star.
    FillPolygon(f, {{cx - 16, 0}, {cx - 4, 0}, {cx + 6, 30}, {cx - 6, 34}}, Hex(0xC03040));
    FillPolygon(f, {{cx + 4, 0}, {cx + 16, 0}, {cx + 6, 34}, {cx - 6, 30}}, Hex(0x3050C0));
    // The disc hangs at the bottom with 4 pixels below it, and covers the crossed ends of the
    // ribbons drawn before.
    const float r = std::min(w, h) * 0.3f, my = h - r - 4;
    Glow(f, cx, my, r + 8, Rgb(255, 210, 80, 0.4f));
    FillCircle(f, cx, my, r, Hex(0x9A6A10));
    FillSphere(f, cx, my, r - 2, Hex(0xE8B830));
    StrokeCircle(f, cx, my, r - 5, 1.2f, Hex(0xFFF0A0, 0.8f));
    std::vector<std::pair<float, float>> star;
    for (int k = 0; k < 10; ++k) {
      // Starts straight up, since y grows downwards, and steps by 36 degrees. Outer and inner
      // corners alternate, which gives five points.
      const float a = -kPi / 2 + k * kPi / 5, rr = (k % 2) ? r * 0.28f : r * 0.62f;
      star.push_back({cx + std::cos(a) * rr, my + std::sin(a) * rr});
    }
    FillPolygon(f, star, Hex(0xFFF6C8));
    // The medal is complete without the badge that the other kinds get below.
    return f;
  }
  // Leaves 6 pixels to the edge, exactly the room that the badge's glow needs around it.
  const float r = std::min(w, h) / 2 - 6;
  // Comes before the symbols, which lie on the glass. A kind without a branch below ends as an
  // empty badge.
  Badge(r);
  const Color ink = Rgb(255, 255, 255);
  if (kind == "question") {
    // The hook of the question mark as a thick arc, its stem and its dot.
    const float ar = r * 0.36f, ay = cy - r * 0.18f;
    for (int k = 0; k <= 24; ++k) {
      // The arc runs clockwise from the left over the top and the right to the bottom, 270 degrees
      // in 24 straight pieces of 11.25. It ends at (cx, ay + ar), where the stem starts.
      const float a0 = kPi * (-1.0f + 1.5f * k / 24), a1 = kPi * (-1.0f + 1.5f * (k + 1) / 24);
      if (k < 24)
        DrawLine(f, cx + std::cos(a0) * ar, ay + std::sin(a0) * ar, cx + std::cos(a1) * ar, ay + std::sin(a1) * ar,
                 r * 0.2f, ink);
    }
    DrawLine(f, cx, ay + ar, cx, cy + r * 0.28f, r * 0.2f, ink);
    FillCircle(f, cx, cy + r * 0.58f, r * 0.13f, ink);
  } else if (kind == "alert") {
    DrawLine(f, cx, cy - r * 0.55f, cx, cy + r * 0.2f, r * 0.22f, ink);
    FillCircle(f, cx, cy + r * 0.52f, r * 0.14f, ink);
  } else if (kind == "game") {
    // The game's own notices: a ball rising from a paddle.
    FillRoundRect(f, cx - r * 0.6f, cy + r * 0.3f, cx + r * 0.6f, cy + r * 0.52f, r * 0.1f, ink, Rgb(200, 220, 255));
    // A slightly larger dark disc behind the ball separates it from the glass.
    FillCircle(f, cx + r * 0.12f, cy - r * 0.12f, r * 0.3f, Darken(base, 0.6f));
    FillSphere(f, cx + r * 0.12f, cy - r * 0.12f, r * 0.25f, Rgb(235, 240, 255));
    // Two dots to the lower left, the further one smaller and fainter, show where the ball came
    // from.
    for (int k = 1; k <= 2; ++k)
      FillCircle(f, cx + r * (0.12f - 0.24f * k), cy - r * (0.12f - 0.2f * k), r * (0.1f - 0.03f * k),
                 Rgb(255, 255, 255, 0.7f - 0.25f * k));
  } else if (kind == "go") {
    FillPolygon(f, {{cx - r * 0.3f, cy - r * 0.5f}, {cx + r * 0.55f, cy}, {cx - r * 0.3f, cy + r * 0.5f}}, ink);
  } else if (kind == "rank") {
    // Stacks the three chevrons from the bottom upwards, each with its tip at the top.
    for (int k = 0; k < 3; ++k) {
      const float y = cy + r * 0.35f - k * r * 0.38f;
      DrawLine(f, cx - r * 0.5f, y, cx, y - r * 0.3f, r * 0.16f, Hex(0xFFE070));
      DrawLine(f, cx, y - r * 0.3f, cx + r * 0.5f, y, r * 0.16f, Hex(0xFFE070));
    }
  } else if (kind == "life") {
    // The heart is two discs and a triangle in one opaque colour, so the overlaps do not show.
    const float hr = r * 0.28f;
    FillCircle(f, cx - hr, cy - hr * 0.5f, hr, Hex(0xFF5070));
    FillCircle(f, cx + hr, cy - hr * 0.5f, hr, Hex(0xFF5070));
    FillPolygon(f, {{cx - 2 * hr, cy - hr * 0.2f}, {cx + 2 * hr, cy - hr * 0.2f}, {cx, cy + 2 * hr}}, Hex(0xFF5070));
    FillEllipse(f, cx - hr, cy - hr, hr * 0.4f, hr * 0.25f, Rgb(255, 255, 255, 0.6f));
  }
  return f;
}

// Renders the backdrop at 576x600, the size at which 12 bricks of 48 pixels fill a row, and then
// shrinks it. Drawn directly at the small size, its pattern would come out far too coarse.
Image RenderPreview(const Params& p, const SheetLayout& l) {
  // A small picture of a level: the background with the brick layout drawn as tiny bricks.
  SheetLayout big{576, 600, 1, 1};
  Image bg = RenderBackground(p, big);
  Image img(l.frame_width, l.frame_height);
  // Field pixels per preview pixel in each direction. A preview 144 wide has sx = 4, so a brick of
  // 48 becomes 12 wide; positions and sizes of the bricks are divided by the same factors.
  float sx = bg.Width() / static_cast<float>(img.Width()), sy = bg.Height() / static_cast<float>(img.Height());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) img.At(x, y) = bg.At(static_cast<int>(x * sx), static_cast<int>(y * sy));
  // "cells": rows of brick colours as hex per cell, ';' between rows ('.' empty), 12 per row.
  std::string cells = p.Text("cells", "");
  float bw = 48 / sx, bh = 24 / sy;
  int row = 0, col = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    char ch = cells[i];
    // Starts the next row at column 0 and takes up no cell itself. "FF0000.;00FF00" gives a red
    // brick, an empty cell, and a green brick below the red one.
    if (ch == ';') {
      ++row;
      col = 0;
      continue;
    }
    if (ch != '.' && i + 5 < cells.size() + 1) {
      uint32_t rgb = static_cast<uint32_t>(std::strtoul(cells.substr(i, 6).c_str(), nullptr, 16));
      // "top" is in pixels of the full-size field, like the brick sizes, and is scaled down with
      // them.
      float x0 = col * bw, y0 = p.Float("top", 48) / sy + row * bh;
      FillRoundRect(img, x0 + 0.3f, y0 + 0.3f, x0 + bw - 0.3f, y0 + bh - 0.3f, 0.8f,
                    Lighten(Hex(rgb), 0.2f), Darken(Hex(rgb), 0.25f));
      // Together with the loop's own step this passes the six digits of the colour; an empty cell
      // is a single character.
      i += 5;
    }
    // Counts empty cells as well, which keeps the bricks after a gap in their columns.
    ++col;
  }
  StrokeRoundRect(img, 0.5f, 0.5f, img.Width() - 0.5f, img.Height() - 0.5f, 3, 1,
                  Rgb(120, 170, 255, 0.9f));
  return img;
}

Image RenderTrackBar(const Params& p, const SheetLayout& l) {
  // Cells of a slider: ends 0/1 disabled, 2/3 hovered, 4/5 normal, 8/9 pressed (left/right),
  // 10 the track, 11 the thumb; 6 and 7 repeat the normal ends.
  Color accent = p.Colour("color", Hex(0x3A70D0));
  return Sheet(l, [&](Image& f, int col, int row) {
    // Cells are numbered row by row, so the same twelve can be arranged in any grid.
    int cell = row * l.columns + col;
    const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
    Color c = accent;
    // The tests cover the coloured states; the remaining button cells, 4 to 7, keep the plain
    // accent.
    if (cell <= 1) c = Mix(Rgb(90, 90, 100), accent, 0.15f);
    if (cell == 2 || cell == 3) c = Lighten(accent, 0.3f);
    if (cell == 8 || cell == 9) c = Darken(accent, 0.25f);
    if (cell == 10) {
      // The track has square ends and spans the full cell, so cells laid side by side form one
      // line.
      FillRoundRect(f, 0, h / 2 - 2, w, h / 2 + 2, 0, Rgb(12, 14, 28), Rgb(40, 46, 70));
      return;
    }
    // The thumb's centre runs from the inner edge of one end cell to that of the other, so
    // the thumb and the end buttons stay narrower than a cell: at either end the thumb sits
    // beside its arrow, not on it.
    const float knob = std::min(w, h) * 0.32f;
    if (cell == 11) {
      FillSphere(f, w / 2, h / 2, knob, Lighten(accent, 0.4f));
      return;
    }
    // In each pair of ends the even number is the left one, so a new state has to start at an even
    // cell.
    bool left = cell % 2 == 0;
    // The side facing the track stays free by the radius of the thumb. In a 20x20 cell that is 6.4
    // pixels: the left button spans 0.5 to 13.1 and the right one 6.9 to 19.5.
    const float x0 = left ? 0.5f : knob + 0.5f, x1 = left ? w - knob - 0.5f : w - 0.5f;
    std::vector<std::pair<float, float>> tri = left
        ? std::vector<std::pair<float, float>>{{x1 - 2.5f, 3}, {x1 - 2.5f, h - 3}, {x0 + 2.5f, h / 2}}
        : std::vector<std::pair<float, float>>{{x0 + 2.5f, 3}, {x0 + 2.5f, h - 3}, {x1 - 2.5f, h / 2}};
    FillRoundRect(f, x0, 0.5f, x1, h - 0.5f, 3, Lighten(c, 0.3f), Darken(c, 0.4f));
    FillPolygon(f, tri, Rgb(255, 255, 255, 0.85f));
  });
}

// Five points starting straight up. RenderInsignia uses it for the ranks from 10 on.
void Star(Image& img, float cx, float cy, float r, const Color& c) {
  std::vector<std::pair<float, float>> pts;
  for (int k = 0; k < 10; ++k) {
    float a = -kPi / 2 + k * kPi / 5, rr = (k % 2) ? r * 0.42f : r;
    pts.push_back({cx + std::cos(a) * rr, cy + std::sin(a) * rr});
  }
  FillPolygon(img, pts, Darken(c, 0.45f));
  // The lighter star is smaller and sits a little higher, so the dark rim is thicker below and the
  // star looks raised.
  for (auto& q : pts) q = {cx + (q.first - cx) * 0.8f, cy + (q.second - cy) * 0.8f - 0.4f};
  FillPolygon(img, pts, Lighten(c, 0.15f));
}

// The face of medal n: what it is given for, struck into the disc at (cx, cy), radius r.
void MedalEmblem(Image& f, int n, float cx, float cy, float r, const Color& deep, const Color& lit) {
  // Sizes are fractions of r, so the signs scale with the medal. The dark colour draws the sign
  // and the light one adds details; a number outside 1 to 9 gets the crown.
  switch (n) {
    case 1:  // score stealer: a cut gem
      FillPolygon(f, {{cx - r, cy - r * 0.3f}, {cx - r * 0.5f, cy - r * 0.8f}, {cx + r * 0.5f, cy - r * 0.8f},
                      {cx + r, cy - r * 0.3f}, {cx, cy + r}}, deep);
      DrawLine(f, cx - r, cy - r * 0.3f, cx + r, cy - r * 0.3f, 1, lit);
      break;
    case 2:  // crafty paddle: a paddle under a ball
      FillRoundRect(f, cx - r, cy + r * 0.35f, cx + r, cy + r * 0.75f, r * 0.2f, deep, deep);
      FillCircle(f, cx + r * 0.2f, cy - r * 0.35f, r * 0.32f, deep);
      break;
    case 3:  // gilded cannonball: a ball with its flight
      FillCircle(f, cx + r * 0.25f, cy - r * 0.2f, r * 0.55f, deep);
      for (int k = 0; k < 3; ++k)
        DrawLine(f, cx - r, cy + r * (0.1f + k * 0.3f), cx - r * 0.2f, cy + r * (k * 0.3f - 0.2f), 1.2f, deep);
      break;
    case 4:  // fortunate hunt: a horseshoe
      StrokeCircle(f, cx, cy - r * 0.1f, r * 0.7f, r * 0.3f, deep);
      // Covers the lower part of the ring just drawn with the light colour, which opens the circle
      // to a horseshoe; the order cannot be swapped.
      FillRoundRect(f, cx - r * 0.35f, cy + r * 0.15f, cx + r * 0.35f, cy + r * 0.9f, 0, lit, lit);
      break;
    case 5:  // thirst for life: a heart
      FillCircle(f, cx - r * 0.42f, cy - r * 0.3f, r * 0.48f, deep);
      FillCircle(f, cx + r * 0.42f, cy - r * 0.3f, r * 0.48f, deep);
      FillPolygon(f, {{cx - r * 0.88f, cy - r * 0.15f}, {cx + r * 0.88f, cy - r * 0.15f}, {cx, cy + r * 0.9f}}, deep);
      break;
    case 6:  // step ahead: two chevrons up
      for (int k = 0; k < 2; ++k) {
        const float y = cy + r * (0.45f - k * 0.6f);
        DrawLine(f, cx - r * 0.75f, y + r * 0.35f, cx, y - r * 0.3f, r * 0.28f, deep);
        DrawLine(f, cx, y - r * 0.3f, cx + r * 0.75f, y + r * 0.35f, r * 0.28f, deep);
      }
      break;
    case 7:  // famous hunter: a sight
      StrokeCircle(f, cx, cy, r * 0.7f, r * 0.2f, deep);
      DrawLine(f, cx - r, cy, cx + r, cy, r * 0.18f, deep);
      DrawLine(f, cx, cy - r, cx, cy + r, r * 0.18f, deep);
      break;
    case 8:  // unique fortune: a four-leaf clover
      // The two lowest bits of k choose left or right and upper or lower, which places one leaf in
      // each diagonal direction.
      for (int k = 0; k < 4; ++k)
        FillCircle(f, cx + (k % 2 ? 1.0f : -1.0f) * r * 0.38f, cy + (k / 2 ? 1.0f : -1.0f) * r * 0.38f, r * 0.4f, deep);
      DrawLine(f, cx, cy, cx + r * 0.5f, cy + r, r * 0.16f, deep);
      break;
    case 9:  // clean sheet: a tick
      DrawLine(f, cx - r * 0.75f, cy, cx - r * 0.15f, cy + r * 0.6f, r * 0.3f, deep);
      DrawLine(f, cx - r * 0.15f, cy + r * 0.6f, cx + r * 0.8f, cy - r * 0.65f, r * 0.3f, deep);
      break;
    default:  // better than best: a crown
      FillPolygon(f, {{cx - r, cy + r * 0.6f}, {cx - r, cy - r * 0.5f}, {cx - r * 0.5f, cy},
                      {cx, cy - r * 0.8f}, {cx + r * 0.5f, cy}, {cx + r, cy - r * 0.5f}, {cx + r, cy + r * 0.6f}}, deep);
      FillCircle(f, cx, cy + r * 0.25f, r * 0.16f, lit);
      break;
  }
}

// Draws one picture of a frame's size. Kinds other than "medal" come out as a rank shield.
Image RenderInsignia(const Params& p, const SheetLayout& l) {
  // Medals (kind=medal, n 1..10): a disc on a ribbon. Ranks (kind=rank, n 1..19): a shield
  // with chevrons, bars or stars that grow with the rank.
  Image f(l.frame_width, l.frame_height);
  const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
  const int n = p.Int("n", 1);
  const uint32_t ribbons[10][2] = {{0xC03030, 0xF0D040}, {0x3060C0, 0xF0F0F0}, {0xD0A020, 0x602010},
                                   {0x30A050, 0xF0E080}, {0xC03070, 0xF0F0F0}, {0x6040C0, 0xF0D040},
                                   {0x208080, 0xF0F0F0}, {0xE07020, 0x303060}, {0xF0F0F0, 0x3080D0},
                                   {0xF0D040, 0xC03030}};
  if (p.Text("kind") == "medal") {
    // Wraps the number into the table: 1 takes the first pair, 10 the last, 11 the first again,
    // and 0 the last. The added 10 keeps the index from going negative for numbers down to -9.
    const uint32_t* rb = ribbons[(n - 1 + 10) % 10];
    FillPolygon(f, {{w * 0.22f, 0}, {w * 0.45f, 0}, {w * 0.62f, h * 0.5f}, {w * 0.42f, h * 0.55f}}, Hex(rb[0]));
    FillPolygon(f, {{w * 0.55f, 0}, {w * 0.78f, 0}, {w * 0.58f, h * 0.55f}, {w * 0.38f, h * 0.5f}}, Hex(rb[1]));
    DrawLine(f, w * 0.3f, 0, w * 0.5f, h * 0.5f, 1.5f, WithAlpha(Hex(rb[1]), 0.8f));
    // Number 10 has a bright gold of its own, 3, 6 and 9 are silver, and the others are gold.
    Color metal = n == 10 ? Hex(0xFFD850) : (n % 3 == 0 ? Hex(0xD0D4DC) : Hex(0xE8B830));
    Glow(f, w / 2, h * 0.66f, w * 0.4f, WithAlpha(metal, 0.35f));
    FillSphere(f, w / 2, h * 0.66f, w * 0.3f, metal);
    StrokeCircle(f, w / 2, h * 0.66f, w * 0.24f, 1.2f, Darken(metal, 0.35f));
    // The sign's radius of 0.17 of the width keeps most of it within the ring at 0.24. Its two
    // colours come from the metal, so it looks struck and not painted.
    MedalEmblem(f, n, w / 2, h * 0.66f, w * 0.17f, Darken(metal, 0.5f), Lighten(metal, 0.45f));
    return f;
  }
  // Rank shield.
  Color field = n >= 14 ? Hex(0x6A1820) : n >= 10 ? Hex(0x1E3A6A) : n >= 7 ? Hex(0x24502E) : Hex(0x4A4A52);
  Color metal = n >= 14 ? Hex(0xF0C840) : Hex(0xD8DCE4);
  std::vector<std::pair<float, float>> shield = {{w * 0.12f, h * 0.08f}, {w * 0.88f, h * 0.08f}, {w * 0.88f, h * 0.55f},
                                                 {w * 0.5f, h * 0.95f}, {w * 0.12f, h * 0.55f}};
  FillPolygon(f, shield, Darken(metal, 0.4f));
  // Shrinks the outline to 90% around the middle of the frame; the metal shield below remains
  // visible as a border.
  for (auto& q : shield) q = {w / 2 + (q.first - w / 2) * 0.9f, h / 2 + (q.second - h / 2) * 0.9f};
  FillPolygon(f, shield, field);
  FillEllipse(f, w / 2, h * 0.25f, w * 0.3f, h * 0.1f, Rgb(255, 255, 255, 0.18f));
  if (n <= 6) {
    int chevrons = n;  // private one, up to master sergeant six
    // One chevron per rank up to 6, tip down, placed from the top with a step of 0.085 of the
    // height. Six of them reach 0.28 + 5 * 0.085 + 0.1 = 0.805 of the height at their lowest tip.
    for (int k = 0; k < chevrons; ++k) {
      float y = h * 0.28f + k * h * 0.085f;
      DrawLine(f, w * 0.26f, y, w * 0.5f, y + h * 0.1f, 3, metal);
      DrawLine(f, w * 0.5f, y + h * 0.1f, w * 0.74f, y, 3, metal);
    }
  } else if (n <= 9) {
    // Ranks 7, 8 and 9 have one, two and three bars.
    for (int k = 0; k < n - 6; ++k)
      FillRoundRect(f, w * 0.28f, h * 0.3f + k * h * 0.14f, w * 0.72f, h * 0.3f + k * h * 0.14f + h * 0.08f, 2,
                    Lighten(metal, 0.3f), Darken(metal, 0.2f));
  } else if (n <= 17) {
    // The count starts again at 14: ranks 10 to 13 have one to four stars, and 14 to 17 as well.
    // The red field and gold metal chosen above tell the second group from the first.
    int stars = n <= 13 ? n - 9 : n - 13;
    for (int k = 0; k < stars; ++k) {
      // Centres the row for any count: four stars stand at -1.5, -0.5, 0.5 and 1.5 steps from the
      // middle, a single one exactly on it.
      float cx = w / 2 + (k - (stars - 1) / 2.0f) * w * 0.17f;
      Star(f, cx, h * 0.42f, w * 0.09f, metal);
    }
    if (n == 17) Star(f, w / 2, h * 0.66f, w * 0.08f, Hex(0xFF7040));
  } else {
    Star(f, w / 2, h * 0.45f, w * 0.22f, metal);
    for (int k = 0; k < 7; ++k) {
      // Seven leaves from 27 to 135 degrees in steps of 18, each drawn again mirrored at the
      // centre line, form a wreath around the lower part of the star.
      float a = kPi * (0.15f + k * 0.1f);
      FillEllipse(f, w / 2 - std::cos(a) * w * 0.3f, h * 0.45f + std::sin(a) * h * 0.25f, 3, 2, Hex(0x60A040));
      FillEllipse(f, w / 2 + std::cos(a) * w * 0.3f, h * 0.45f + std::sin(a) * h * 0.25f, 3, 2, Hex(0x60A040));
    }
    // Rank 19 is rank 18 with a small crown above the star.
    if (n == 19)
      FillPolygon(f, {{w * 0.36f, h * 0.2f}, {w * 0.4f, h * 0.1f}, {w * 0.45f, h * 0.17f}, {w * 0.5f, h * 0.07f},
                      {w * 0.55f, h * 0.17f}, {w * 0.6f, h * 0.1f}, {w * 0.64f, h * 0.2f}}, metal);
  }
  return f;
}

// Pairs the name used to ask for a picture with the function that draws it.
struct Recipe {
  const char* name;
  Image (*render)(const Params&, const SheetLayout&);
};

// The table behind both RenderPicture and RecipeNames, so an entry here is enough to make a recipe
// available and listed. The search takes the first match, so names must be unique.
const Recipe kRecipes[] = {
    {"brick", RenderBrick},         {"wall", RenderWall},
    {"ball", RenderBall},           {"paddle", RenderPaddle},
    {"capsule", RenderCapsule},     {"explosion", RenderExplosion},
    {"splinter", RenderSplinter},   {"shot", RenderShot},
    {"aura", RenderAura},           {"floor", RenderFloor},
    {"spark", RenderSpark},         {"creature", RenderCreature},
    {"background", RenderBackground}, {"sidepanel", RenderSidePanel},
    {"menuscreen", RenderMenuScreen}, {"button", RenderButton},
    {"frame", RenderFrame},         {"cursor", RenderCursor},
    {"dialog", RenderDialog},
    {"fontsheet", RenderFontSheet}, {"icon", RenderIcon},
    {"preview", RenderPreview},     {"trackbar", RenderTrackBar},
    {"insignia", RenderInsignia},   {"emblem", RenderEmblem},
    {"plate", RenderPlate},
};

}  // namespace

// The fallback stands in for a missing key only. A key with an empty value returns the empty text,
// so a caller can switch a default off, such as the side panel's captions.
std::string Params::Text(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

// Reads the leading decimal number: "12px" gives 12. Text without one gives 0 and not the
// fallback, which is for a missing key.
int Params::Int(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
}

// Follows the rule of Int: the fallback applies to a missing key, and text that does not start
// with a number gives 0.
float Params::Float(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  return std::strtof(it->second.c_str(), nullptr);
}

// Takes hex digits with or without a leading '#', such as "#FF8000". The text holds no alpha;
// callers add it with WithAlpha. Text without hex digits gives 0, which is black.
Color Params::Colour(const std::string& key, const Color& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  std::string v = it->second;
  if (!v.empty() && v[0] == '#') v = v.substr(1);
  return Hex(static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 16)));
}

// The single way in for drawing. Both a bad layout and an unknown recipe throw PictureError with
// the picture's name in the message.
Image RenderPicture(const std::string& recipe, const Params& params, const SheetLayout& layout) {
  // The render functions rely on this check: they divide by the number of frames and by the frame
  // sizes without testing again.
  if (layout.frame_width <= 0 || layout.frame_height <= 0 || layout.columns <= 0 ||
      layout.rows <= 0)
    throw PictureError("picture '" + params.Text("name") + "': empty frame layout");
  for (const Recipe& r : kRecipes)
    if (recipe == r.name) return r.render(params, layout);
  throw PictureError("picture '" + params.Text("name") + "': unknown art '" + recipe + "'");
}

// Returns the names in table order, closed by a null pointer, so a caller can walk the list
// without knowing its length.
const char* const* RecipeNames() {
  // Built once on the first call and kept for the rest of the program, so the returned pointer
  // stays valid and callers must not free it.
  static std::vector<const char*> names = [] {
    std::vector<const char*> v;
    for (const Recipe& r : kRecipes) v.push_back(r.name);
    v.push_back(nullptr);
    return v;
  }();
  return names.data();
}

}  // namespace art
