/*
 * Draws antialiased shapes into a canvas of float colours and saves it as BMP. The shape functions
 * walk a bounding box, work out how much of each pixel is covered, and hand colour and coverage to
 * Image::Blend, which composites over what is there, so later calls lie on top. Colours are held
 * unmultiplied by alpha; the files carry no alpha, so the encoders settle transparency while
 * writing. The noise functions keep no state and touch no image.
 */
#include "tools/picture_gen/image.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

}  // namespace

Color Rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Color Hex(uint32_t rgb, float a) {
  return Rgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
             static_cast<int>(rgb & 0xFF), a);
}

// Alpha is mixed too, and t is not limited: outside 0 to 1 it extrapolates.
Color Mix(const Color& x, const Color& y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

// The target carries c's own alpha, so only the colour shifts.
Color Lighten(const Color& c, float t) { return Mix(c, {1, 1, 1, c.a}, t); }
Color Darken(const Color& c, float t) { return Mix(c, {0, 0, 0, c.a}, t); }
Color WithAlpha(const Color& c, float a) { return {c.r, c.g, c.b, a}; }

Image::Image(int width, int height)
    : width_(width), height_(height),
      pixels_(static_cast<size_t>(width) * height, Color{0, 0, 0, 0}) {}

// Source-over for colours not multiplied by alpha. Dividing by out_a keeps soft edges from
// darkening: white at alpha 0.5 on an empty pixel stays white with alpha 0.5. Coordinates off the
// canvas are dropped, so shapes may hang over its edge.
void Image::Blend(int x, int y, const Color& c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  float a = Clamp01(c.a * coverage);
  if (a <= 0) return;
  Color& d = At(x, y);
  float out_a = a + d.a * (1 - a);
  if (out_a <= 0) return;
  d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
  // Written last, because the colour lines need the old alpha.
  d.a = out_a;
}

void Image::Clear(const Color& c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Image::Paste(const Image& src, int x, int y) {
  for (int j = 0; j < src.Height(); ++j)
    for (int i = 0; i < src.Width(); ++i) Blend(x + i, y + j, src.At(i, j));
}

std::vector<uint8_t> Image::EncodeBmp() const {
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
  const int row = (width_ * 3 + 3) & ~3;
  const uint32_t data_size = static_cast<uint32_t>(row) * height_;
  std::vector<uint8_t> out;
  out.reserve(54 + data_size);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + data_size);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, data_size);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height in the header means bottom-up rows, so the last row is written first.
  for (int y = height_ - 1; y >= 0; --y) {
    int written = 0;
    for (int x = 0; x < width_; ++x) {
      const Color& c = At(x, y);
      int r = 0, g = 0, b = 0;
      // Edge pixels with little coverage are keyed out; the rest are drawn solid.
      if (c.a >= 0.5f) {
        r = static_cast<int>(std::lround(Clamp01(c.r) * 255));
        g = static_cast<int>(std::lround(Clamp01(c.g) * 255));
        b = static_cast<int>(std::lround(Clamp01(c.b) * 255));
        // In RGB565 anything below (8, 4, 8) collapses to the black colour key.
        if (r < 8 && g < 4 && b < 8) {
          r = 8;
          g = 8;
          b = 12;
        }
      }
      out.push_back(static_cast<uint8_t>(b));
      out.push_back(static_cast<uint8_t>(g));
      out.push_back(static_cast<uint8_t>(r));
      written += 3;
    }
    for (; written < row; ++written) out.push_back(0);
  }
  return out;
}

// Puts the picture on black by multiplying colour with alpha, then marks pixels whose brightest
// channel reaches 20/255 opaque so that EncodeBmp keeps them. White at alpha 0.5 is saved as grey
// 128; at 0.05 it is keyed out.
std::vector<uint8_t> Image::EncodeGlowBmp() const {
  Image lit(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const Color& c = At(x, y);
      Color o{c.r * c.a, c.g * c.a, c.b * c.a, 0};
      if (std::max({o.r, o.g, o.b}) >= 20 / 255.0f) o.a = 1;
      lit.At(x, y) = o;
    }
  return lit.EncodeBmp();
}

std::vector<uint8_t> Image::EncodeBmp8() const {
  const int row = (width_ + 3) & ~3;
  const uint32_t data_size = static_cast<uint32_t>(row) * height_;
  const uint32_t offset = 54 + 256 * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + data_size);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, 0);
  Put32(out, data_size);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 256);
  Put32(out, 0);
  for (int i = 0; i < 256; ++i) {
    int r = 0, g = 0, b = 0;
    // 6 x 7 x 6 levels fill 252 entries; the last four stay black. Entry 100 is red 2, green 2,
    // blue 4, stored as (102, 85, 204). The index sum r * 42 + g * 6 + b below must mirror this
    // layout.
    if (i < 252) {
      r = (i / 42) * 51;
      g = ((i / 6) % 7) * 255 / 6;
      b = (i % 6) * 51;
    }
    out.push_back(static_cast<uint8_t>(b));
    out.push_back(static_cast<uint8_t>(g));
    out.push_back(static_cast<uint8_t>(r));
    out.push_back(0);
  }
  // Ordered dithering keeps gradients smooth with the small palette.
  static const float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = height_ - 1; y >= 0; --y) {
    int written = 0;
    for (int x = 0; x < width_; ++x) {
      const Color& c = At(x, y);
      // The offset runs from -0.5 to 0.4375, and the factor 0.9 keeps it under half a level, so a
      // colour exactly on a level is not speckled. Red 0.5 scales to 2.5 and lands on 2 or 3
      // depending on the pixel.
      float d = (kBayer[y & 3][x & 3] / 16.0f - 0.5f);
      int r = static_cast<int>(std::lround(Clamp01(c.r * c.a) * 5 + d * 0.9f));
      int g = static_cast<int>(std::lround(Clamp01(c.g * c.a) * 6 + d * 0.9f));
      int b = static_cast<int>(std::lround(Clamp01(c.b * c.a) * 5 + d * 0.9f));
      r = std::clamp(r, 0, 5);
      g = std::clamp(g, 0, 6);
      b = std::clamp(b, 0, 5);
      out.push_back(static_cast<uint8_t>(r * 42 + g * 6 + b));
      ++written;
    }
    for (; written < row; ++written) out.push_back(0);
  }
  return out;
}

// Signed distance to the box edge: negative inside, positive outside. With half sizes 5 and radius
// 2, the centre gives -5 and a point 8 to its right gives 3. The radius must not exceed hx or hy,
// so both callers limit it first.
float RoundBoxDistance(float px, float py, float cx, float cy, float hx, float hy,
                       float radius) {
  float qx = std::fabs(px - cx) - (hx - radius);
  float qy = std::fabs(py - cy) - (hy - radius);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

void FillRoundRect(Image& img, float x0, float y0, float x1, float y1, float radius,
                   const Color& top, const Color& bottom) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  radius = std::min({radius, hx, hy});
  for (int y = static_cast<int>(std::floor(y0)); y <= static_cast<int>(std::ceil(y1)); ++y)
    for (int x = static_cast<int>(std::floor(x0)); x <= static_cast<int>(std::ceil(x1)); ++x) {
      float d = RoundBoxDistance(x + 0.5f, y + 0.5f, cx, cy, hx, hy, radius);
      // A one-pixel ramp across the edge: a pixel centre on the edge gets coverage 0.5, half a
      // pixel inside gets 1.
      float cov = Clamp01(0.5f - d);
      if (cov <= 0) continue;
      float t = Clamp01((y + 0.5f - y0) / std::max(1.0f, y1 - y0));
      img.Blend(x, y, Mix(top, bottom, t), cov);
    }
}

void StrokeRoundRect(Image& img, float x0, float y0, float x1, float y1, float radius,
                     float width, const Color& c) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  radius = std::min({radius, hx, hy});
  for (int y = static_cast<int>(std::floor(y0)) - 1; y <= static_cast<int>(std::ceil(y1)); ++y)
    for (int x = static_cast<int>(std::floor(x0)) - 1; x <= static_cast<int>(std::ceil(x1));
         ++x) {
      float d = RoundBoxDistance(x + 0.5f, y + 0.5f, cx, cy, hx, hy, radius);
      // The band lies inside the box edge. For a width of 4, d from -4 to 0 is covered, with 0.5
      // at both ends, so it lines up with a fill of the same corners.
      float cov = Clamp01(0.5f - (std::fabs(d + width / 2) - width / 2));
      if (cov > 0) img.Blend(x, y, c, cov);
    }
}

void FillCircle(Image& img, float cx, float cy, float radius, const Color& c) {
  FillEllipse(img, cx, cy, radius, radius, c);
}

void FillEllipse(Image& img, float cx, float cy, float rx, float ry, const Color& c) {
  if (rx <= 0 || ry <= 0) return;
  for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y)
    for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      // Scaling by the smaller radius gives the true distance for circles and an estimate for
      // ellipses. With radii 20 and 5, one pixel past the long end gives d = 0.25, so the edge is
      // softer there.
      float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
      float cov = Clamp01(0.5f - d);
      if (cov > 0) img.Blend(x, y, c, cov);
    }
}

void StrokeCircle(Image& img, float cx, float cy, float radius, float width, const Color& c) {
  for (int y = static_cast<int>(cy - radius - width - 1);
       y <= static_cast<int>(cy + radius + width + 1); ++y)
    for (int x = static_cast<int>(cx - radius - width - 1);
         x <= static_cast<int>(cx + radius + width + 1); ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // The ring is centred on the radius, unlike the rounded box's stroke: radius 10 and width 4
      // cover 8 to 12.
      float d = std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - width / 2;
      float cov = Clamp01(0.5f - d);
      if (cov > 0) img.Blend(x, y, c, cov);
    }
}

void FillSphere(Image& img, float cx, float cy, float radius, const Color& base) {
  const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
  for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); ++y)
    for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1);
         ++x) {
      float dx = (x + 0.5f - cx) / radius, dy = (y + 0.5f - cy) / radius;
      float r2 = dx * dx + dy * dy;
      float cov = Clamp01(0.5f - (std::sqrt(r2) - 1) * radius);
      if (cov <= 0) continue;
      // Height of the unit sphere at this pixel, used as the normal's z. Edge pixels just outside
      // have r2 above 1, so the max keeps the root real.
      float nz = std::sqrt(std::max(0.0f, 1 - r2));
      float diffuse = std::max(0.0f, dx * lx + dy * ly + nz * lz);
      // Halfway between the light and a viewer at (0, 0, 1); hl scales it to unit length.
      float hx = lx, hy = ly, hz = lz + 1;
      float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
      float shine = std::pow(std::max(0.0f, (dx * hx + dy * hy + nz * hz) / hl), 40.0f);
      float rim = std::pow(1 - nz, 3.0f) * 0.35f;
      // Starts from the shadow colour; even unlit parts move a quarter of the way to the base. Rim
      // and highlight follow, so they lie over the shading.
      Color c = Darken(base, 0.65f);
      c = Mix(c, base, Clamp01(0.25f + diffuse * 0.95f));
      c = Mix(c, Lighten(base, 0.6f), rim);
      c = Mix(c, Color{1, 1, 1, 1}, Clamp01(shine * 1.2f));
      // Mixing in opaque white can raise alpha, so the base alpha is put back.
      c.a = base.a;
      img.Blend(x, y, c, cov);
    }
}

void DrawLine(Image& img, float x0, float y0, float x1, float y1, float width,
              const Color& c) {
  float minx = std::min(x0, x1) - width - 1, maxx = std::max(x0, x1) + width + 1;
  float miny = std::min(y0, y1) - width - 1, maxy = std::max(y0, y1) + width + 1;
  float vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
  for (int y = static_cast<int>(miny); y <= static_cast<int>(maxy); ++y)
    for (int x = static_cast<int>(minx); x <= static_cast<int>(maxx); ++x) {
      float px = x + 0.5f - x0, py = y + 0.5f - y0;
      // Position of the nearest point on the segment. The clamp gives round ends, and a line of no
      // length becomes a dot of diameter width.
      float t = len2 > 0 ? Clamp01((px * vx + py * vy) / len2) : 0;
      float dx = px - vx * t, dy = py - vy * t;
      float d = std::sqrt(dx * dx + dy * dy) - width / 2;
      float cov = Clamp01(0.5f - d);
      if (cov > 0) img.Blend(x, y, c, cov);
    }
}

void Glow(Image& img, float cx, float cy, float radius, const Color& c) {
  for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y)
    for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // Squared below for a soft falloff: halfway out, t is 0.5 and a quarter of the colour's
      // alpha is applied.
      float t = 1 - std::sqrt(dx * dx + dy * dy) / radius;
      if (t > 0) img.Blend(x, y, c, t * t);
    }
}

void FillPolygon(Image& img, const std::vector<std::pair<float, float>>& pts, const Color& c) {
  if (pts.size() < 3) return;
  float minx = pts[0].first, maxx = minx, miny = pts[0].second, maxy = miny;
  for (auto& p : pts) {
    minx = std::min(minx, p.first);
    maxx = std::max(maxx, p.first);
    miny = std::min(miny, p.second);
    maxy = std::max(maxy, p.second);
  }
  for (int y = static_cast<int>(miny); y <= static_cast<int>(maxy); ++y)
    for (int x = static_cast<int>(minx); x <= static_cast<int>(maxx); ++x) {
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
          bool in = false;
          for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            auto [xi, yi] = pts[i];
            auto [xj, yj] = pts[j];
            // Even-odd rule: each edge crossed to the right flips the state, so areas covered
            // twice become holes. Horizontal edges fail the first test, which keeps yj - yi from
            // being 0.
            if (((yi > py) != (yj > py)) && (px < (xj - xi) * (py - yi) / (yj - yi) + xi))
              in = !in;
          }
          inside += in ? 1 : 0;
        }
      if (inside) img.Blend(x, y, c, inside / 16.0f);
    }
}

// Hashes a grid point to a value from 0 to 1, both included. Unsigned wraparound lets negative
// coordinates work, and the same inputs give the same value.
float Noise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

float SmoothNoise(float x, float y, uint32_t seed) {
  // Uses floor rather than a plain cast, so -0.25 falls in cell -1 with fraction 0.75.
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - ix, fy = y - iy;
  // This curve is flat at 0 and 1, so neighbouring cells join without creases. At whole
  // coordinates the result equals Noise.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Noise(ix, iy, seed), b = Noise(ix + 1, iy, seed);
  float c = Noise(ix, iy + 1, seed), d = Noise(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace art
