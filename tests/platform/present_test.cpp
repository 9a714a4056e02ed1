#include "platform/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/app.h"

namespace {

using plat::PixelRect;

plat::Surface Pattern(int w, int h, uint16_t salt = 0) {
  plat::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.SetPixel(x, y, static_cast<uint16_t>(x * 31 + y * 1013 + salt));
  return s;
}

bool Covered(const std::vector<PixelRect>& rects, int x, int y) {
  for (const PixelRect& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Which tiles a change marks, and how tiles join into rectangles.
TEST(ChangedRects, MarkTheTilesThatChangedAndJoinThem) {
  struct Case {
    const char* what;
    std::vector<PixelRect> changes;  // filled with a new value
    std::vector<PixelRect> expected;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {}, {}},
      {"one pixel", {{70, 20, 71, 21}}, {{64, 16, 128, 32}}},
      {"two tiles in one band, apart", {{1, 1, 2, 2}, {700, 5, 701, 6}}, {{0, 0, 64, 16}, {640, 0, 704, 16}}},
      {"neighbouring tiles join", {{60, 3, 70, 4}}, {{0, 0, 128, 16}}},
      {"the same columns in following bands grow one rectangle", {{10, 10, 20, 40}}, {{0, 0, 64, 48}}},
      {"the last tile is cut at the frame's edge", {{799, 599, 800, 600}}, {{768, 592, 800, 600}}},
  };
  for (const Case& c : cases) {
    const plat::Surface shown = Pattern(800, 600);
    plat::Surface frame = Pattern(800, 600);
    for (const PixelRect& r : c.changes) frame.FillRect(r.left, r.top, r.right, r.bottom, 0xFFFF);
    std::vector<PixelRect> rects;
    plat::FindChangedRects(frame, shown, rects);
    EXPECT_EQ(rects, c.expected) << c.what;
  }
}

// Whatever changes, afterwards the copy equals the frame and every changed pixel was in a
// reported rectangle (a missed tile would leave a stale picture on the screen).
TEST(ChangedRects, UpdateShownMissesNoChangedPixel) {
  std::mt19937 rng(7);
  plat::Surface frame = Pattern(803, 601), shown = Pattern(803, 601);
  std::vector<PixelRect> rects;
  for (int round = 0; round < 40; ++round) {
    plat::Surface old(803, 601);
    plat::Blit(old, 0, 0, shown, 0, 0, 803, 601, false, 0);
    for (int k = 0; k < static_cast<int>(rng() % 6); ++k) {
      const int x = static_cast<int>(rng() % 803), y = static_cast<int>(rng() % 601);
      frame.FillRect(x, y, x + static_cast<int>(rng() % 90) + 1, y + static_cast<int>(rng() % 40) + 1,
                     static_cast<uint16_t>(rng()));
    }
    plat::UpdateShown(frame, shown, rects);
    for (int y = 0; y < 601; ++y)
      for (int x = 0; x < 803; ++x) {
        ASSERT_EQ(shown.Pixel(x, y), frame.Pixel(x, y)) << round;
        if (old.Pixel(x, y) != frame.Pixel(x, y)) {
          ASSERT_TRUE(Covered(rects, x, y)) << round;
        }
      }
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const PixelRect& a = rects[i];
        const PixelRect& b = rects[j];
        ASSERT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
            << "rectangles overlap";
      }
    // Each rectangle as small as its changes: every edge row and column has a changed pixel.
    auto changedAt = [&](int x, int y) { return old.Pixel(x, y) != frame.Pixel(x, y); };
    for (const PixelRect& r : rects) {
      bool top = false, bottom = false, left = false, right = false;
      for (int x = r.left; x < r.right; ++x) {
        top = top || changedAt(x, r.top);
        bottom = bottom || changedAt(x, r.bottom - 1);
      }
      for (int y = r.top; y < r.bottom; ++y) {
        left = left || changedAt(r.left, y);
        right = right || changedAt(r.right - 1, y);
      }
      EXPECT_TRUE(top && bottom && left && right) << round << ": a rectangle larger than its changes";
    }
  }
}

// A frame drawn in full every time, as the game draws: a background, a keyed sprite, a fill
// and a copy within the frame itself.
struct Scene {
  plat::Surface background = Pattern(300, 200, 5);
  plat::Surface sprite = Pattern(40, 30, 9);
  int spriteX = 50, spriteY = 60;
  uint16_t fill = 0x1234;
  int fillX = 200;
  bool spriteFirst = false;  // drawn before the background, which then hides it

  Scene() { sprite.FillRect(0, 0, 10, 10, 0); }  // a keyed corner
  void Draw(plat::Surface& frame) const {
    if (spriteFirst) plat::Blit(frame, spriteX, spriteY, sprite, 0, 0, 40, 30, true, 0);
    plat::Blit(frame, 0, 0, background, 0, 0, 300, 200, false, 0);
    if (!spriteFirst) plat::Blit(frame, spriteX, spriteY, sprite, 0, 0, 40, 30, true, 0);
    frame.FillRect(fillX, 150, fillX + 30, 170, fill);
    plat::Blit(frame, 250, 10, frame, spriteX, spriteY, 20, 20, false, 0);
  }
};

// Tiles the draw log vouches for are not compared, so everything that changes a frame's
// pixels while its ops look alike must still reach the screen: a picture changed in place,
// a write past the log, the shown copy changed behind the log's back.
TEST(DrawLog, PresentsMissNothingTheOpsDoNotShow) {
  struct Case {
    const char* what;
    void (*change)(Scene&, plat::Surface& frame, plat::Surface& shown);
    bool anyChange;
    bool afterDrawing = false;  // the change comes between drawing and presenting
  };
  const Case cases[] = {
      {"the same frame again", [](Scene&, plat::Surface&, plat::Surface&) {}, false},
      {"a sprite moved", [](Scene& s, plat::Surface&, plat::Surface&) { s.spriteX += 3; }, true},
      {"the background picture changed in place",
       [](Scene& s, plat::Surface&, plat::Surface&) { s.background.SetPixel(290, 190, 0xFFFF); }, true},
      {"the sprite picture refilled",
       [](Scene& s, plat::Surface&, plat::Surface&) { s.sprite.FillRect(20, 20, 25, 25, 0x0F0F); }, true},
      {"the sprite picture replaced by another of the same size",
       [](Scene& s, plat::Surface&, plat::Surface&) { s.sprite = Pattern(40, 30, 77); }, true},
      {"another fill value", [](Scene& s, plat::Surface&, plat::Surface&) { s.fill = 0x4321; }, true},
      {"the same ops in another order", [](Scene& s, plat::Surface&, plat::Surface&) { s.spriteFirst = true; }, true},
      {"a pixel written straight onto the frame after drawing",
       [](Scene&, plat::Surface& f, plat::Surface&) { f.SetPixel(299, 199, 0xABCD); }, true, true},
      {"the shown copy written by someone else",
       [](Scene&, plat::Surface&, plat::Surface& shown) { shown.SetPixel(5, 5, 0xABCD); }, true},
  };
  for (const Case& c : cases) {
    Scene scene;
    plat::Surface frame(300, 200), shown;
    plat::CopyWhole(frame, shown);
    std::vector<PixelRect> rects;
    // Two frames alike first, so the log has a presented frame to vouch from.
    for (int i = 0; i < 2; ++i) {
      scene.Draw(frame);
      plat::UpdateShown(frame, shown, rects);
    }
    scene.Draw(frame);
    plat::UpdateShown(frame, shown, rects);
    EXPECT_TRUE(rects.empty()) << c.what << ": an unchanged frame sends nothing";
    if (!c.afterDrawing) c.change(scene, frame, shown);
    scene.Draw(frame);
    if (c.afterDrawing) c.change(scene, frame, shown);
    plat::Surface before(300, 200);
    plat::Blit(before, 0, 0, shown, 0, 0, 300, 200, false, 0);
    plat::UpdateShown(frame, shown, rects);
    EXPECT_EQ(!rects.empty(), c.anyChange) << c.what;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        ASSERT_EQ(shown.Pixel(x, y), frame.Pixel(x, y)) << c.what << " at " << x << "," << y;
        if (before.Pixel(x, y) != frame.Pixel(x, y)) {
          ASSERT_TRUE(Covered(rects, x, y)) << c.what;
        }
      }
  }
}

// Random scenes with the log in use: whatever is drawn, the copy ends equal to the frame and
// only tiles that changed are sent.
TEST(DrawLog, RandomFramesStayEqualToTheShownCopy) {
  std::mt19937 rng(11);
  std::vector<plat::Surface> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back(Pattern(50 + 20 * i, 30 + 10 * i, static_cast<uint16_t>(i * 100)));
  plat::Surface frame(333, 211), shown;
  plat::CopyWhole(frame, shown);
  std::vector<PixelRect> rects;
  for (int round = 0; round < 60; ++round) {
    if (rng() % 4 == 0) pictures[rng() % 4].SetPixel(3, 3, static_cast<uint16_t>(rng()));
    plat::Blit(frame, 0, 0, pictures[3], 0, 0, 333, 211, false, 0);
    for (int k = 0; k < 6; ++k) {
      const plat::Surface& p = pictures[rng() % 3];
      plat::Blit(frame, static_cast<int>(rng() % 360) - 20, static_cast<int>(rng() % 230) - 20, p, 0, 0,
                 p.Width(), p.Height(), rng() % 2 == 0, static_cast<uint16_t>(p.Pixel(0, 0)));
    }
    if (rng() % 3 == 0) frame.FillRect(static_cast<int>(rng() % 333), 10, 333, 40, static_cast<uint16_t>(rng() % 4));
    if (rng() % 5 == 0) plat::Blit(frame, 100, 100, frame, 90, 95, 60, 40, rng() % 2 == 0, 0);
    plat::Surface before(333, 211);
    plat::Blit(before, 0, 0, shown, 0, 0, 333, 211, false, 0);
    plat::UpdateShown(frame, shown, rects);
    for (int y = 0; y < 211; ++y)
      for (int x = 0; x < 333; ++x) {
        ASSERT_EQ(shown.Pixel(x, y), frame.Pixel(x, y)) << round << " at " << x << "," << y;
        if (before.Pixel(x, y) != frame.Pixel(x, y)) {
          ASSERT_TRUE(Covered(rects, x, y)) << round;
        }
      }
    for (const PixelRect& r : rects) {
      bool differs = false;
      for (int y = r.top; y < r.bottom && !differs; ++y)
        for (int x = r.left; x < r.right && !differs; ++x) differs = before.Pixel(x, y) != frame.Pixel(x, y);
      EXPECT_TRUE(differs) << round << ": a rectangle with nothing changed in it";
    }
  }
}

// A tile reached by many ops, keyed and opaque, one of which moves a pixel a frame: what it
// leaves and what it reaches reach the screen, wherever it is in the order and however many
// ops come before and after it, on a background drawn each frame or on what the last frame
// left, under a keyed picture over everything or not. The screen must show what the same
// drawing gives on a surface never presented (so drawn at once).
TEST(DrawLog, OneOpMovingAmongManyInATileMissesNothing) {
  struct Case {
    int ops, moving;
    bool background;
    bool overlay = false;
  };
  const Case cases[] = {{1, 0, true},  {3, 0, true},  {3, 2, true},    {8, 7, true},         {9, 0, true},
                        {20, 19, true}, {12, 5, true}, {1, 0, false},  {3, 0, false},        {5, 2, false},
                        {12, 11, false}, {3, 1, true, true}, {1, 0, false, true}};
  const plat::Surface background = Pattern(128, 64, 3);
  plat::Surface overlay = Pattern(128, 64, 7);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x)
      if ((x + y) % 3 == 0) overlay.SetPixel(x, y, 0);
  plat::Surface dot = Pattern(6, 5, 40);
  dot.SetPixel(0, 0, 0);  // keyed out
  for (const Case& c : cases) {
    plat::Surface frame(128, 64), reference(128, 64), shown;
    plat::CopyWhole(frame, shown);
    std::vector<PixelRect> rects;
    for (int round = 0; round < 5; ++round) {
      for (plat::Surface* s : {&frame, &reference}) {
        if (c.background) plat::Blit(*s, 0, 0, background, 0, 0, 128, 64, false, 0);
        for (int i = 0; i < c.ops; ++i) {
          const int x = i == c.moving ? 20 + round : 2 + 3 * i, y = i == c.moving ? 20 + round : 18 + i % 4;
          if (i % 3 == 1)
            s->FillRect(x, y, x + 4, y + 3, static_cast<uint16_t>(0x1111 * (i + 1)));
          else
            plat::Blit(*s, x, y, dot, 0, 0, 6, 5, i % 2 == 0, 0);
        }
        if (c.overlay) plat::Blit(*s, 0, 0, overlay, 0, 0, 128, 64, true, 0);
      }
      plat::Surface before(128, 64);
      plat::Blit(before, 0, 0, shown, 0, 0, 128, 64, false, 0);
      plat::UpdateShown(frame, shown, rects);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
          ASSERT_EQ(shown.Pixel(x, y), reference.Pixel(x, y))
              << c.ops << " ops, moving " << c.moving << (c.background ? "" : " on the last frame") << (c.overlay ? " under a picture" : "")
              << ", round " << round
              << " at " << x << "," << y;
          if (before.Pixel(x, y) != reference.Pixel(x, y)) {
            ASSERT_TRUE(Covered(rects, x, y)) << c.ops << " ops, moving " << c.moving << ", round " << round;
          }
        }
    }
  }
}

// A presented frame puts its drawing off until the next present, and then draws only where
// the ops changed. Whatever looks at it, or changes what it copies from, in between must see
// what drawing at once gives: the same ops drawn onto a surface never presented.
struct Twins {
  plat::Surface frame{300, 200}, reference{300, 200}, shown;
  plat::Surface background = Pattern(300, 200, 5), sprite = Pattern(40, 30, 9);
  std::vector<PixelRect> rects;
  Twins() { sprite.FillRect(0, 0, 10, 10, 0); }
  // The same drawing on both.
  template <typename F>
  void Both(F draw) {
    draw(frame);
    draw(reference);
  }
  void Background() {
    Both([&](plat::Surface& s) { plat::Blit(s, 0, 0, background, 0, 0, 300, 200, false, 0); });
  }
  void Sprite(int x, int y) {
    Both([&](plat::Surface& s) { plat::Blit(s, x, y, sprite, 0, 0, 40, 30, true, 0); });
  }
};

TEST(DrawLog, PutOffDrawingLooksDoneAtOnce) {
  struct Case {
    const char* what;
    void (*between)(Twins&, int round);  // after the background and a sprite, before another
  };
  const Case cases[] = {
      {"nothing", [](Twins&, int) {}},
      {"the sprite picture changed after it was drawn",
       [](Twins& t, int round) { t.sprite.SetPixel(20, 20, static_cast<uint16_t>(round * 999)); }},
      {"the sprite picture filled after it was drawn",
       [](Twins& t, int round) { t.sprite.FillRect(12, 0, 40, 5, static_cast<uint16_t>(round)); }},
      {"the sprite picture drawn on after it was drawn",
       [](Twins& t, int) { plat::Blit(t.sprite, 15, 0, t.background, 0, 0, 10, 30, false, 0); }},
      {"the sprite picture replaced after it was drawn",
       [](Twins& t, int round) { t.sprite = Pattern(40, 30, static_cast<uint16_t>(round)); }},
      {"the background picture filled after it was drawn",
       [](Twins& t, int round) { t.background.Fill(static_cast<uint16_t>(round * 77)); }},
      {"a picture drawn and then gone",
       [](Twins& t, int round) {
         auto picture = std::make_unique<plat::Surface>(Pattern(30, 30, static_cast<uint16_t>(round)));
         t.Both([&](plat::Surface& s) { plat::Blit(s, 100 + round, 100, *picture, 0, 0, 30, 30, false, 0); });
         picture.reset();
       }},
      {"the frame's pixels read", [](Twins& t, int) { EXPECT_EQ(t.frame.Pixel(60, 70), t.reference.Pixel(60, 70)); }},
      {"the frame copied elsewhere",
       [](Twins& t, int) {
         plat::Surface a(50, 50), b(50, 50);
         plat::Blit(a, 0, 0, t.frame, 40, 50, 50, 50, false, 0);
         plat::Blit(b, 0, 0, t.reference, 40, 50, 50, 50, false, 0);
         for (int y = 0; y < 50; ++y)
           for (int x = 0; x < 50; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y));
       }},
      {"the frame copied onto itself",
       [](Twins& t, int) { t.Both([](plat::Surface& s) { plat::Blit(s, 200, 100, s, 30, 40, 60, 60, true, 0); }); }},
      {"a pixel written straight onto the frame on one round only",
       [](Twins& t, int round) {
         if (round == 3) t.Both([](plat::Surface& s) { s.SetPixel(150, 20, 0xBEEF); });
       }},
      {"the frame filled on one round only",
       [](Twins& t, int round) {
         if (round == 3) t.Both([](plat::Surface& s) { s.FillRect(0, 0, 300, 200, 0x1111); });
       }},
  };
  for (const Case& c : cases) {
    Twins t;
    plat::CopyWhole(t.frame, t.shown);
    for (int round = 0; round < 6; ++round) {
      t.Background();
      t.Sprite(50 + round * 3, 60);
      c.between(t, round);
      t.Sprite(200, 120);  // still, so its tiles are put off and not drawn again
      plat::UpdateShown(t.frame, t.shown, t.rects);
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
          ASSERT_EQ(t.frame.Pixel(x, y), t.reference.Pixel(x, y)) << c.what << ", round " << round << " at " << x << "," << y;
          ASSERT_EQ(t.shown.Pixel(x, y), t.reference.Pixel(x, y)) << c.what << ", round " << round << " at " << x << "," << y;
        }
    }
  }
}

// The picture's place: the largest factor that fits, centred.
TEST(FrameScaler, PlacesThePictureAtTheLargestFactorThatFits) {
  struct Case {
    int dw, dh;
    PixelRect placed;
    bool identity;
  };
  const Case cases[] = {
      {800, 600, {0, 0, 800, 600}, true},
      {1024, 768, {0, 0, 1024, 768}, false},
      {1920, 1080, {240, 0, 1680, 1080}, false},
      {1600, 1200, {0, 0, 1600, 1200}, false},
      {2560, 1440, {320, 0, 2240, 1440}, false},
      {1280, 1024, {0, 32, 1280, 992}, false},
      {640, 480, {0, 0, 640, 480}, false},
  };
  for (const Case& c : cases) {
    plat::FrameScaler s;
    s.Setup(800, 600, c.dw, c.dh);
    EXPECT_EQ(s.Placed(), c.placed) << c.dw << "x" << c.dh;
    EXPECT_EQ(s.Identity(), c.identity) << c.dw << "x" << c.dh;
  }
}

struct Converted {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

Converted ConvertAll(const plat::FrameScaler& s, const plat::Surface& frame) {
  Converted c;
  c.w = s.TargetWidth();
  c.h = s.TargetHeight();
  c.pixels.assign(static_cast<size_t>(c.w) * c.h, 0);
  s.Convert(frame, s.Placed(), reinterpret_cast<uint8_t*>(c.pixels.data()), c.w * 4, plat::TargetFormat{});
  return c;
}

// Every 565 value reaches the window as its 8-bit expansion, at 1:1 and enlarged twice, in
// each layout a window may have, whether a row is converted whole or in pieces that start
// and end anywhere (eight pixels are expanded at a time, the rest one by one).
TEST(FrameScaler, ConvertsEveryPixelValueAtOneToOneAndEnlarged) {
  plat::Surface all(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) all.SetPixel(x, y, static_cast<uint16_t>(y * 256 + x));
  const plat::TargetFormat formats[] = {{4, 16, 8, 0, 0}, {4, 0, 8, 16, 0}, {4, 16, 8, 0, 0xFF000000u}, {4, 24, 16, 8, 0xFF},
                                        {4, 0, 19, 10, 0xC0000000u}};
  for (const int scale : {1, 2}) {
    const int side = 256 * scale;
    plat::FrameScaler s;
    s.Setup(256, 256, side, side);
    for (const int piece : {side, 13}) {
      for (const plat::TargetFormat& f : formats) {
        std::vector<uint32_t> out(static_cast<size_t>(side) * side, 0);
        for (int left = 0; left < side; left += piece)
          s.Convert(all, PixelRect{left, 0, std::min(side, left + piece), side}, reinterpret_cast<uint8_t*>(out.data()), side * 4, f);
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            const auto p = static_cast<uint16_t>((y / scale) * 256 + x / scale);
            ASSERT_EQ(out[static_cast<size_t>(y) * side + x], plat::Expand565(p, f))
                << "pixel " << p << " at " << scale << "x in pieces of " << piece << ", red at " << f.rShift;
          }
      }
    }
  }
}

// Sharp scaling: at a whole factor every pixel is its source pixel; at a fraction (1.8) a
// seam between two source pixels blends at most one target pixel and everything else is
// pure, where a plain linear stretch smears each edge over two.
TEST(FrameScaler, ScalesSharply) {
  const plat::TargetFormat f;
  plat::Surface stripes(80, 60);
  for (int x = 0; x < 80; x += 4) stripes.FillRect(x, 0, x + 4, 60, ((x / 4) & 1) != 0 ? 0xFFFF : 0x0000);
  const uint32_t white = plat::Expand565(0xFFFF, f), black = plat::Expand565(0, f);
  for (const auto& [dw, dh] : std::vector<std::pair<int, int>>{{160, 120}, {144, 108}, {102, 77}}) {
    plat::FrameScaler s;
    s.Setup(80, 60, dw, dh);
    const Converted out = ConvertAll(s, stripes);
    const bool whole = dw % 80 == 0;
    for (int y = 0; y < out.h; ++y) {
      int blendedRun = 0;
      for (int x = 0; x < out.w; ++x) {
        const uint32_t p = out.At(x, y);
        const bool pure = p == white || p == black;
        if (whole) {
          ASSERT_EQ(p, plat::Expand565(stripes.Pixel(x * 80 / out.w, 0), f)) << dw << " at " << x;
        }
        blendedRun = pure ? 0 : blendedRun + 1;
        ASSERT_LE(blendedRun, 1) << dw << "x" << dh << " at " << x << "," << y;
      }
    }
  }
}

// The dirty rectangle of a changed source pixel covers every target pixel that changes with
// it, at every layout; otherwise part of a moving sprite would stay behind on the screen.
TEST(FrameScaler, TargetRectCoversEverythingASourcePixelReaches) {
  for (const auto& [dw, dh] : std::vector<std::pair<int, int>>{{80, 60}, {102, 77}, {192, 108}, {160, 120}, {64, 48}}) {
    plat::FrameScaler s;
    s.Setup(80, 60, dw, dh);
    plat::Surface frame = Pattern(80, 60);
    const Converted before = ConvertAll(s, frame);
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{0, 0}, {79, 59}, {40, 30}, {13, 51}}) {
      const uint16_t old = frame.Pixel(px, py);
      frame.SetPixel(px, py, static_cast<uint16_t>(~old));
      const Converted after = ConvertAll(s, frame);
      const PixelRect r = s.TargetRect(PixelRect{px, py, px + 1, py + 1});
      int changed = 0;
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
          if (before.At(x, y) != after.At(x, y)) {
            ++changed;
            ASSERT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                << dw << "x" << dh << " pixel " << px << "," << py << " reaches " << x << "," << y;
          }
      EXPECT_GT(changed, 0) << dw << "x" << dh;
      frame.SetPixel(px, py, old);
    }
  }
}

// The conversion done the plain way, one target pixel at a time: each axis maps the pixel's
// centre into the picture enlarged by the next whole factor and takes the two nearest
// enlarged pixels (1/256 weights); the bytes blend across, then down. 16-bit targets are
// made in the 16/8/0 layout and packed.
uint32_t ReferencePixel(const plat::FrameScaler& s, const plat::Surface& frame, const plat::TargetFormat& f, int x, int y) {
  const PixelRect& placed = s.Placed();
  const int sw = frame.Width(), sh = frame.Height(), pw = placed.Width(), ph = placed.Height();
  const int factor = std::max({1, (pw + sw - 1) / sw, (ph + sh - 1) / sh});
  struct Tap {
    int a, b, w;
  };
  auto tap = [factor](int i, int src, int size) {
    const int64_t big = int64_t{src} * factor;
    const int64_t u = ((2 * int64_t{i} + 1) * big * 256) / (2 * int64_t{size}) - 128;
    const int64_t i0 = u >= 0 ? u / 256 : 0;
    const int w = u >= 0 ? static_cast<int>(u % 256) : 0;
    const int64_t i1 = std::min(i0 + 1, big - 1);
    const int a = static_cast<int>(i0 / factor), b = static_cast<int>(i1 / factor);
    return a == b ? Tap{a, a, 0} : Tap{a, b, w};
  };
  const bool packed = f.bytesPerPixel == 2;
  const plat::TargetFormat layout = packed ? plat::TargetFormat{4, 16, 8, 0, 0} : f;
  auto blend = [](uint32_t p, uint32_t q, int w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t c = (((p >> shift) & 0xFF) * static_cast<uint32_t>(256 - w) + ((q >> shift) & 0xFF) * static_cast<uint32_t>(w)) >> 8;
      out |= c << shift;
    }
    return out;
  };
  const Tap tx = tap(x - placed.left, sw, pw), ty = tap(y - placed.top, sh, ph);
  auto across = [&](int row) {
    return blend(plat::Expand565(frame.Pixel(tx.a, row), layout), plat::Expand565(frame.Pixel(tx.b, row), layout), tx.w);
  };
  const uint32_t p = blend(across(ty.a), across(ty.b), ty.w);
  if (!packed) return p;
  return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}

// The fast conversion gives the reference's pixels exactly, at 1:1, whole factors and
// fractions, odd window sizes, every target format, for the whole picture and for pieces of
// it; and it writes nothing outside the rectangle it is given.
TEST(FrameScaler, ConvertsLikeThePlainWayInEveryGeometry) {
  struct Geometry {
    int sw, sh, dw, dh;
  };
  const Geometry geometries[] = {
      {80, 60, 80, 60},   {80, 60, 160, 120}, {80, 60, 144, 108}, {80, 60, 192, 108},
      {80, 60, 103, 77},  {80, 60, 64, 48},   {80, 60, 251, 131}, {37, 23, 111, 69},
      {80, 60, 99, 200},  {33, 17, 33, 50},   {80, 60, 240, 180}, {80, 60, 257, 193},
  };
  const plat::TargetFormat formats[] = {{4, 16, 8, 0, 0}, {4, 0, 8, 16, 0}, {4, 24, 16, 8, 0xFF}, {2, 0, 0, 0, 0}};
  std::mt19937 rng(1234);
  constexpr uint32_t kUnwritten = 0xA5A5A5A5u;
  for (const Geometry& g : geometries) {
    plat::Surface frame(g.sw, g.sh);
    for (int y = 0; y < g.sh; ++y)
      for (int x = 0; x < g.sw; ++x) frame.SetPixel(x, y, static_cast<uint16_t>(rng()));
    plat::FrameScaler s;
    s.Setup(g.sw, g.sh, g.dw, g.dh);
    std::vector<PixelRect> pieces{s.Placed(), PixelRect{0, 0, g.dw, g.dh}};
    for (int i = 0; i < 12; ++i) {
      const int l = static_cast<int>(rng() % g.sw), t = static_cast<int>(rng() % g.sh);
      const int r = l + 1 + static_cast<int>(rng() % (g.sw - l)), b = t + 1 + static_cast<int>(rng() % (g.sh - t));
      pieces.push_back(s.TargetRect(PixelRect{l, t, r, b}));
    }
    pieces.push_back(s.TargetRect(PixelRect{g.sw - 1, g.sh - 1, g.sw, g.sh}));
    for (const plat::TargetFormat& f : formats) {
      const int bpp = f.bytesPerPixel;
      const int pitch = g.dw * bpp + 12;  // rows padded, as a window's may be
      for (const PixelRect& piece : pieces) {
        std::vector<uint32_t> memory((static_cast<size_t>(pitch) * g.dh + 3) / 4, kUnwritten);
        auto* bytes = reinterpret_cast<uint8_t*>(memory.data());
        s.Convert(frame, piece, bytes, pitch, f);
        const PixelRect& placed = s.Placed();
        for (int y = 0; y < g.dh; ++y)
          for (int x = 0; x < g.dw; ++x) {
            uint32_t got = 0;
            std::memcpy(&got, bytes + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp, static_cast<size_t>(bpp));
            const bool inside = x >= std::max(piece.left, placed.left) && x < std::min(piece.right, placed.right) &&
                                y >= std::max(piece.top, placed.top) && y < std::min(piece.bottom, placed.bottom);
            const uint32_t want = inside ? ReferencePixel(s, frame, f, x, y) : (bpp == 2 ? kUnwritten & 0xFFFF : kUnwritten);
            ASSERT_EQ(got, want) << g.sw << "x" << g.sh << " on " << g.dw << "x" << g.dh << ", " << bpp << " bytes, red at "
                                 << f.rShift << ", piece " << piece.left << "," << piece.top << "-" << piece.right << ","
                                 << piece.bottom << ", at " << x << "," << y;
          }
      }
    }
  }
}

TEST(FrameScaler, MapsWindowPointsToThePicture) {
  plat::FrameScaler s;
  s.Setup(800, 600, 1920, 1080);
  int x = 0, y = 0;
  EXPECT_TRUE(s.ToSource(240, 0, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_TRUE(s.ToSource(1679, 1079, x, y));
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 599);
  EXPECT_FALSE(s.ToSource(100, 500, x, y));  // in the bar: the nearest edge
  EXPECT_EQ(x, 0);
}

// Through a live (dummy-driver) window: frame after frame with a few changes, the window
// shows exactly the last frame, and the caller's copy follows it.
TEST(Window, PartialPresentsKeepTheWindowEqualToTheFrame) {
  plat::App().Initialize();
  plat::Display d;
  plat::DisplayMode mode;
  mode.width = 200;
  mode.height = 150;
  d.Open(mode);
  plat::Surface frame = Pattern(200, 150), shown;
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    const int x = static_cast<int>(rng() % 200), y = static_cast<int>(rng() % 150);
    frame.FillRect(x, y, x + 17, y + 9, static_cast<uint16_t>(rng()));
    ASSERT_EQ(d.Present(frame, shown), plat::PresentResult::Ok);
    const plat::Surface onScreen = d.ReadPresented();
    ASSERT_EQ(onScreen.Width(), 200);
    for (int yy = 0; yy < 150; ++yy)
      for (int xx = 0; xx < 200; ++xx) {
        ASSERT_EQ(onScreen.Pixel(xx, yy), frame.Pixel(xx, yy)) << round << " at " << xx << "," << yy;
        ASSERT_EQ(shown.Pixel(xx, yy), frame.Pixel(xx, yy));
      }
  }
  // A reset: nothing shown, then the whole frame again.
  d.SimulateReset();
  frame.Fill(0x1234);
  EXPECT_EQ(d.Present(frame, shown), plat::PresentResult::Lost);
  EXPECT_EQ(d.Present(frame, shown), plat::PresentResult::Ok);
  EXPECT_EQ(d.ReadPresented().Pixel(199, 149), 0x1234);
  d.Close();
}

}  // namespace
