/*
 * Checks 16-bit surfaces, colour conversion, blitting, BMP encoding and the display window against
 * values written out by hand or worked out again pixel by pixel. Most surface tests fill a picture
 * with Numbered, where the pixel value tells its position, copy it with Blit and compare the
 * target with that formula or with a plain loop. The window tests go through opening, presenting,
 * reading back, a reset and closing on a headless driver.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "platform/display_error.h"

namespace {

// The 32-bit colour holds red in its low byte, while the 16-bit pixel holds it in the top five
// bits, so 0x0000FF becomes 0xF800. For 0x808080 each channel keeps its upper bits: 16 << 11, 32
// << 5 and 16 add up to 0x8410.
TEST(Color565, ConvertsEachChannelAndBack) {
  struct Case {
    uint32_t color;
    uint16_t pixel;
  } cases[] = {{0x000000, 0x0000}, {0xFFFFFF, 0xFFFF}, {0x0000FF, 0xF800},
               {0x00FF00, 0x07E0}, {0xFF0000, 0x001F}, {0x808080, 0x8410}};
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ColorTo565(c.color), c.pixel) << std::hex << c.color;
    // Only the way from 16 bits to 32 and back is lossless; the other way drops the low bits of
    // each channel.
    EXPECT_EQ(plat::ColorTo565(plat::ColorFrom565(c.pixel)), c.pixel);
  }
  // White must expand to the full 0xFF per channel. A bare shift of the five red bits would give
  // 31 << 3, which is 0xF8.
  EXPECT_EQ(plat::ColorFrom565(0xFFFF), 0xFFFFFFu);
}

// Gives pixel (x, y) the value 1 + x + 64 * y, so a shifted copy shows up as a wrong number.
// Values start at 1, which keeps small pictures clear of black and of key 0. They are unique only
// up to a width of 64: (64, 0) and (0, 1) are both 65, and tall pictures wrap at 16 bits.
plat::Surface Numbered(int w, int h) {
  plat::Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.SetPixel(x, y, static_cast<uint16_t>(1 + x + 64 * y));
  return s;
}

TEST(Surface, PitchCoversTheRowAndSizesAreChecked) {
  plat::Surface s(7, 3);
  // Seven pixels of two bytes need 14 bytes, and with the multiple of four below, 16 is the
  // smallest pitch that passes.
  EXPECT_GE(s.Pitch(), 14);
  EXPECT_EQ(s.Pitch() % 4, 0);
  EXPECT_THROW(plat::Surface(-1, 3), plat::DisplayError);
  // The height is 1, so the width alone has to trigger the error, however small the area is.
  EXPECT_THROW(plat::Surface(plat::kMaxSurfaceSide + 1, 1), plat::DisplayError);
  EXPECT_TRUE(plat::Surface().Empty());
}

// Large pictures live in memory of their own (huge pages): at every size around where that
// starts, and across moves between the two kinds, a surface starts black and keeps its pixels.
TEST(Surface, PicturesOfEverySizeKeepTheirPixels) {
  const struct {
    // At two bytes a pixel, 512 x 512 is exactly 512 KiB and 1024 x 1024 exactly 2 MiB; their
    // neighbours in the list lie just below or above.
    int w, h;
  } sizes[] = {{64, 64}, {512, 511}, {512, 512}, {800, 600}, {1024, 1024}, {1025, 1024}, {1921, 1081}};
  // The surface of the size before, swapped out each time.
  plat::Surface held = Numbered(30, 20);
  int heldWidth = 30;
  for (const auto& size : sizes) {
    plat::Surface s(size.w, size.h);
    // Read before anything is drawn: the memory must be black even if a surface freed in an
    // earlier pass used it.
    EXPECT_EQ(s.Pixel(0, 0), 0);
    EXPECT_EQ(s.Pixel(size.w - 1, size.h - 1), 0);
    s = Numbered(size.w, size.h);
    plat::Surface moved(std::move(s));
    // After the swap held owns the new picture and moved the one of the pass before, so moved must
    // report the old width, 30 in the first pass. The old picture is freed at the end of the pass
    // while the new one lives on.
    std::swap(moved, held);
    EXPECT_EQ(moved.Width(), heldWidth);
    heldWidth = size.w;
    plat::Surface copy(size.w, size.h);
    plat::Blit(copy, 0, 0, held, 0, 0, size.w, size.h, false, 0);
    // Mismatches are counted, giving one message per size instead of up to two million for 1921 x
    // 1081.
    int wrong = 0;
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) wrong += copy.Pixel(x, y) != static_cast<uint16_t>(1 + x + 64 * y);
    EXPECT_EQ(wrong, 0) << size.w << "x" << size.h;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A large picture is not on the sanitizer's heap, yet a write just past its end is still found.
TEST(SurfaceDeathTest, AWritePastTheEndOfALargePictureIsCaught) {
  // That is 960000 bytes, so index 960000 is the first byte outside. The write runs in a child
  // process, which has to die with one of the two reports named below.
  const size_t bytes = size_t{800} * 600 * 2;
  EXPECT_DEATH(
      {
        auto* pixels = static_cast<volatile uint8_t*>(plat::AllocatePixels(bytes));
        pixels[bytes] = 1;
        plat::FreePixels(const_cast<uint8_t*>(pixels), bytes);
      },
      "use-after-poison|buffer-overflow");
}
#endif

TEST(Surface, FillRectIsClipped) {
  plat::Surface s(10, 10);
  // Right and bottom are exclusive. Clipped to the 10 x 10 surface, the rectangle keeps columns 0
  // to 2 and rows 8 and 9, six pixels in all.
  s.FillRect(-5, 8, 3, 50, 0x1234);
  int filled = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) filled += s.Pixel(x, y) == 0x1234;
  EXPECT_EQ(filled, 3 * 2);
  s.FillRect(5, 5, 5, 9, 0x4321);  // empty
  EXPECT_EQ(s.Pixel(5, 5), 0);
}

// One copy to try: target corner, source corner and size, with a name to print on failure.
struct BlitCase {
  const char* name;
  int dx, dy, sx, sy, sw, sh;
};

TEST(Blit, ClipsSourceAndDestination) {
  const plat::Surface src = Numbered(16, 8);
  const BlitCase cases[] = {
      {"inside", 2, 3, 0, 0, 16, 8},       {"negative destination", -5, -2, 0, 0, 16, 8},
      {"past the right", 30, 20, 0, 0, 16, 8}, {"source before its start", 0, 0, -4, -3, 10, 10},
      {"source past its end", 1, 1, 10, 4, 30, 30}, {"nothing left", 40, 0, 0, 0, 16, 8},
      {"overflowing numbers", 2147483000, 5, 0, 0, 2147483000, 8},
  };
  for (const BlitCase& c : cases) {
    plat::Surface dst(40, 24);
    // 0xFFFF marks untouched pixels; the source values only go up to 464, so the two can't be
    // confused.
    dst.Fill(0xFFFF);
    plat::Blit(dst, c.dx, c.dy, src, c.sx, c.sy, c.sw, c.sh, false, 0);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        // Maps each target pixel back to its source in 64 bits, because the last case would
        // overflow an int. With dx = -5, target column 0 shows source column 5. With sx = -4,
        // target column 4 is the first to show the source, and the columns before it keep the
        // fill.
        const int64_t sx = int64_t{x} - c.dx + c.sx, sy = int64_t{y} - c.dy + c.sy;
        const bool inRect = sx >= c.sx && sy >= c.sy && sx < int64_t{c.sx} + c.sw && sy < int64_t{c.sy} + c.sh;
        const bool inSrc = sx >= 0 && sy >= 0 && sx < 16 && sy < 8;
        const uint16_t want = inRect && inSrc ? src.Pixel(static_cast<int>(sx), static_cast<int>(sy)) : 0xFFFF;
        ASSERT_EQ(dst.Pixel(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(Blit, KeyedCopySkipsOnlyTheExactKey) {
  plat::Surface src(3, 1), dst(3, 1);
  src.SetPixel(0, 0, 0xF81F);
  // One bit away from the key, so it must be copied; so must the black pixel after it.
  src.SetPixel(1, 0, 0xF81E);
  src.SetPixel(2, 0, 0x0000);
  dst.Fill(0x1111);
  plat::Blit(dst, 0, 0, src, 0, 0, 3, 1, true, 0xF81F);
  EXPECT_EQ(dst.Pixel(0, 0), 0x1111);
  EXPECT_EQ(dst.Pixel(1, 0), 0xF81E);
  EXPECT_EQ(dst.Pixel(2, 0), 0x0000);
}

// A picture copied with its key again and again is copied from remembered runs; every copy
// must still equal a plain pixel-by-pixel keyed copy, also after the picture changed (a
// stale run would leave old pixels), with another key, and clipped at every edge.
TEST(Blit, RepeatedKeyedCopiesMatchAPixelByPixelCopy) {
  // Long runs of picture pixels with a few holes of the key.
  plat::Surface pic(137, 23);
  // In row 0 the holes are at x = 0, 61 and 122, and each row moves them three to the left. The
  // other pixels run from 1 to 1017, so at first nothing but a hole matches key 0.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 137; ++x) pic.SetPixel(x, y, ((x + y * 3) % 61 == 0) ? 0 : static_cast<uint16_t>(1 + x + y * 40));
  // The steps depend on their order: picture and targets carry over from one to the next, and so
  // does whatever Blit remembers.
  struct Step {
    const char* what;
    int dx, dy, sx, sy, sw, sh;
    uint16_t key;
    bool changePicture;  // before this copy
  };
  // Key 41 is the value at (40, 0) and (0, 1), which the change leaves alone. With it the
  // remaining holes of 0 must be drawn.
  const Step steps[] = {
      {"first copy", 5, 5, 0, 0, 137, 23, 0, false},
      {"second copy makes the runs", 5, 5, 0, 0, 137, 23, 0, false},
      {"third copy uses them", 40, 10, 0, 0, 137, 23, 0, false},
      {"part of the picture", 3, 30, 10, 4, 95, 9, 0, false},
      {"clipped left and top", -8, -5, 0, 0, 137, 23, 0, false},
      {"clipped right and bottom", 80, 50, 0, 0, 137, 23, 0, false},
      {"after the picture changed", 20, 20, 0, 0, 137, 23, 0, true},
      {"again after the change", 20, 20, 0, 0, 137, 23, 0, false},
      {"another key", 11, 33, 0, 0, 137, 23, 41, false},
      {"another key again", 11, 33, 0, 0, 137, 23, 41, false},
  };
  plat::Surface fast(200, 60), slow(200, 60);
  int n = 0;
  for (const Step& st : steps) {
    // Overwrites columns 4 to 129 of rows 2 to 5, holes included, so runs made earlier no longer
    // fit.
    if (st.changePicture) pic.FillRect(4, 2, 130, 6, static_cast<uint16_t>(0x4321 + n));
    ++n;
    plat::Blit(fast, st.dx, st.dy, pic, st.sx, st.sy, st.sw, st.sh, true, st.key);
    for (int y = 0; y < st.sh; ++y)
      for (int x = 0; x < st.sw; ++x) {
        const int tx = st.dx + x, ty = st.dy + y;
        const uint16_t p = pic.Pixel(st.sx + x, st.sy + y);
        // The reference copy clips only at the target, since no step reads outside the picture.
        if (tx >= 0 && ty >= 0 && tx < 200 && ty < 60 && p != st.key) slow.SetPixel(tx, ty, p);
      }
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) ASSERT_EQ(fast.Pixel(x, y), slow.Pixel(x, y)) << st.what << " at " << x << "," << y;
  }
}

TEST(Blit, OverlappingCopyWithinOneSurface) {
  for (bool keyed : {false, true}) {
    plat::Surface s = Numbered(8, 8);
    // An untouched twin to compare with. Its values are 1 to 456, so key 0 skips nothing and the
    // keyed copy must give the same result as the plain one.
    const plat::Surface before = Numbered(8, 8);
    // Copying from the top row down would overwrite row 2 before it is read as the source of row
    // 4.
    plat::Blit(s, 2, 2, s, 0, 0, 6, 6, keyed, 0);  // down and right over itself
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(s.Pixel(x + 2, y + 2), before.Pixel(x, y)) << keyed;
    plat::Surface t = Numbered(8, 8);
    // Here the order within a row matters: going left to right, pixel 3 would be overwritten
    // before it is copied to 6.
    plat::Blit(t, 3, 0, t, 0, 0, 5, 8, keyed, 0);  // to the right within the same rows
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(t.Pixel(x + 3, y), before.Pixel(x, y)) << keyed;
  }
}

TEST(Bmp, EncodesSixteenBitBottomUp) {
  plat::Surface s(3, 2);
  s.SetPixel(0, 0, 0xF800);  // top-left red
  s.SetPixel(2, 1, 0x001F);  // bottom-right blue
  const std::vector<uint8_t> b = plat::EncodeBmp(s);
  // 66 bytes come before the pixels, and each row of three pixels, six bytes, is padded to eight.
  ASSERT_EQ(b.size(), 66u + 8 * 2);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[28], 16);
  EXPECT_EQ(b[30], 3);  // bit fields
  // Bottom row first: its third pixel is blue; the top row's first is red.
  EXPECT_EQ(b[66 + 4] | (b[66 + 5] << 8), 0x001F);
  // The top row is stored second, eight bytes after the first, and each pixel has its low byte
  // first.
  EXPECT_EQ(b[66 + 8] | (b[66 + 9] << 8), 0xF800);
}

TEST(Window, HeadlessWindowPresentsAndReportsAReset) {
  plat::Display d;
  // Presenting before Open is reported as a result, not as an exception.
  EXPECT_EQ(d.Present(plat::Surface(4, 4)), plat::PresentResult::NotOpen);
  plat::DisplayMode mode;
  mode.width = 40;
  mode.height = 30;
  d.Open(mode);
  ASSERT_TRUE(d.IsOpen());
  EXPECT_FALSE(d.FullScreen());
  plat::Surface frame(40, 30);
  frame.FillRect(0, 0, 20, 30, 0x07E0);
  EXPECT_EQ(d.Present(frame), plat::PresentResult::Ok);
  const plat::Surface shown = d.ReadPresented();
  ASSERT_EQ(shown.Width(), 40);
  EXPECT_EQ(shown.Pixel(5, 5), 0x07E0);
  EXPECT_EQ(shown.Pixel(30, 5), 0x0000);
  d.SimulateReset();
  // A reset is reported once; the same frame then goes through without opening the display again.
  EXPECT_EQ(d.Present(frame), plat::PresentResult::Lost);
  EXPECT_EQ(d.Present(frame), plat::PresentResult::Ok);
  d.Close();
  EXPECT_FALSE(d.IsOpen());
}

TEST(Window, FullScreenIsNotOfferedOnAHeadlessDriver) {
  EXPECT_FALSE(plat::FullScreenPossible(800, 600));
}

}  // namespace
