/*
 * Checks surfaces and the display that owns them by writing known 16-bit pixels, running one
 * operation and reading the pixels or result codes back. The fixture draws between two surfaces on
 * an offscreen display, so those tests need no window. The later tests build their own display,
 * because they examine its start-up, surface list, flipping and recovery after a loss. Failures
 * show up in two ways: drawing and flipping report through result codes or do nothing, while bad
 * sizes, files and set-up arguments throw.
 */
#include "engine/media/surface.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/media/directx_errors.h"
#include "engine/media/draw.h"
#include "engine/media/image_loader.h"

namespace {

class SurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    draw.InitOffscreen(50, 40);
    source.SetSize(20, 10);
    // Gives each source pixel its own value: x stays below 32, so 1 + x + 32 * y cannot repeat.
    // The values run from 1 to 308 and so never equal the 0xFFFF used as background in the
    // clipping test.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) source.GetISurface()->SetPixel(x, y, static_cast<uint16_t>(1 + x + 32 * y));
    dest.SetSize(50, 40);
  }

  // Declared before the surfaces because members are destroyed in reverse order: both surfaces are
  // gone before the display they point to.
  TGPDraw draw;
  TDirectDrawSurface source{&draw};
  TDirectDrawSurface dest{&draw};
};

struct DrawCase {
  const char* name;
  int x, y;
  TRect rect;
};

TEST_F(SurfaceTest, DrawClipsAgainstSourceAndDestination) {
  // The rectangle's top-left corner lands at x, y even when that corner lies outside the source.
  // With Rect(-5, -3, 10, 10) drawn at 0, 0, source pixel 0, 0 therefore lands at 5, 3. With x =
  // -10, source columns 10 to 19 land in columns 0 to 9.
  const DrawCase cases[] = {
      {"inside", 5, 5, Rect(0, 0, 20, 10)},
      {"left edge loses columns", -10, 5, Rect(0, 0, 20, 10)},
      {"top edge loses rows", 3, -4, Rect(0, 0, 20, 10)},
      {"right edge", 40, 0, Rect(0, 0, 20, 10)},
      {"bottom edge", 0, 35, Rect(0, 0, 20, 10)},
      {"rectangle past the source", 2, 2, Rect(5, 5, 40, 30)},
      {"rectangle before the source", 0, 0, Rect(-5, -3, 10, 10)},
      {"wholly right", 60, 0, Rect(0, 0, 20, 10)},
      {"wholly left", -30, 0, Rect(0, 0, 20, 10)},
      {"wholly above", 0, -20, Rect(0, 0, 20, 10)},
      {"at the right border", 50, 0, Rect(0, 0, 20, 10)},
      {"empty rectangle", 0, 0, Rect(5, 5, 5, 9)},
      {"huge offsets", 2000000000, -2000000000, Rect(0, 0, 20, 10)},
  };
  for (const DrawCase& c : cases) {
    dest.Fill(0xFFFF);
    dest.Draw(c.x, c.y, c.rect, &source, false);
    // What must land where: every source pixel of the rectangle that exists, at its offset.
    std::vector<uint16_t> want(50 * 40, 0xFFFF);
    for (int sy = std::max(c.rect.Top, 0); sy < std::min(c.rect.Bottom, 10); ++sy)
      for (int sx = std::max(c.rect.Left, 0); sx < std::min(c.rect.Right, 20); ++sx) {
        // Computed in 64 bits so that an extreme offset is compared with the borders as it is,
        // without wrapping back into the picture.
        const int64_t dx = int64_t{c.x} + sx - c.rect.Left, dy = int64_t{c.y} + sy - c.rect.Top;
        if (dx >= 0 && dy >= 0 && dx < 50 && dy < 40) want[dy * 50 + dx] = source.GetISurface()->Pixel(sx, sy);
      }
    // Mismatches are counted, so a broken case gives one message with its name instead of up to
    // 2000.
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) wrong += dest.GetISurface()->Pixel(x, y) != want[y * 50 + x];
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST_F(SurfaceTest, ColourKeyIsAnExactPixelCompare) {
  source.GetISurface()->Fill(0x0000);
  source.GetISurface()->SetPixel(1, 0, 0x0001);  // one step from the key: drawn
  source.GetISurface()->SetPixel(2, 0, 0xF800);
  source.SetTransparentColor(0x000000);
  EXPECT_TRUE(source.Transparent);
  EXPECT_EQ(source.ColorKey, 0u);
  dest.Fill(0x1111);
  dest.Draw(0, 0, Rect(0, 0, 4, 1), &source, true);
  EXPECT_EQ(dest.GetISurface()->Pixel(0, 0), 0x1111);
  EXPECT_EQ(dest.GetISurface()->Pixel(1, 0), 0x0001);
  EXPECT_EQ(dest.GetISurface()->Pixel(2, 0), 0xF800);
  // The same blit without the key flag copies the key-coloured pixel too, although the source
  // still has its transparent colour set.
  dest.Draw(0, 0, Rect(0, 0, 4, 1), &source, false);
  EXPECT_EQ(dest.GetISurface()->Pixel(0, 0), 0x0000);
}

TEST_F(SurfaceTest, MissingSurfacesDrawNothing) {
  dest.Fill(0x2222);
  // Never given a size, so it has no pixels; it serves below as a missing source and as a missing
  // destination.
  TDirectDrawSurface empty(&draw);
  dest.Draw(0, 0, Rect(0, 0, 5, 5), nullptr, false);
  dest.Draw(0, 0, Rect(0, 0, 5, 5), &empty, false);
  EXPECT_EQ(dest.GetISurface()->Pixel(0, 0), 0x2222);
  empty.Draw(0, 0, Rect(0, 0, 5, 5), &source, false);  // no destination pixels: no crash
  EXPECT_EQ(empty.Fill(0), E_POINTER);
  EXPECT_EQ(empty.BltFast(0, 0, &source, Rect(0, 0, 1, 1), 0), E_POINTER);
  // Unlike Draw, BltFast does not clip: columns 45 to 54 would pass the width of 50, so the call
  // is refused and the code is also kept in LastResult.
  EXPECT_EQ(dest.BltFast(45, 0, &source, Rect(0, 0, 10, 1), 0), DDERR_INVALIDRECT);
  EXPECT_EQ(dest.LastResult, DDERR_INVALIDRECT);
}

TEST_F(SurfaceTest, SetSizeZeroReleasesThePixels) {
  EXPECT_FALSE(source.SetSize(0, 5));
  EXPECT_EQ(source.GetISurface(), nullptr);
  EXPECT_EQ(source.GetWidth(), 0);
  // A surface emptied by a zero size can be given a new size and used again.
  EXPECT_TRUE(source.SetSize(3, 2));
  EXPECT_EQ(source.BoundsRect, Rect(0, 0, 3, 2));
  EXPECT_THROW(source.SetSize(1 << 20, 1 << 20), EDirectDrawSurfaceError);
}

// Colours carry red in the lowest byte and blue in the third, while pixels hold red in the top
// five bits: 0x0000FF becomes 0xF800. Passing -1 asks for the value of the top-left pixel, which
// must be unchanged after all the matches. Without pixels the answer is 0.
TEST_F(SurfaceTest, ColorMatchGivesThePixelValueAndLeavesThePictureAlone) {
  const uint16_t first = source.GetISurface()->Pixel(0, 0);
  EXPECT_EQ(source.ColorMatch(0xFFFFFF), 0xFFFFu);
  EXPECT_EQ(source.ColorMatch(0x0000FF), 0xF800u);  // red
  EXPECT_EQ(source.ColorMatch(0x00FF00), 0x07E0u);
  EXPECT_EQ(source.ColorMatch(0xFF0000), 0x001Fu);
  EXPECT_EQ(source.ColorMatch(-1), first);
  EXPECT_EQ(source.GetISurface()->Pixel(0, 0), first);
  TDirectDrawSurface empty(&draw);
  EXPECT_EQ(empty.ColorMatch(0xFFFFFF), 0u);
}

TEST_F(SurfaceTest, OneDeviceContextAtATime) {
  HDC dc = nullptr;
  ASSERT_TRUE(dest.GetDC(dc));
  EXPECT_TRUE(dest.HasDC);
  HDC second = nullptr;
  EXPECT_FALSE(dest.GetDC(second));
  EXPECT_TRUE(dest.ReleaseDC(dc));
  EXPECT_FALSE(dest.ReleaseDC(dc));
  EXPECT_FALSE(SurfaceTextOut(&dest, nullptr, "x", 0, 0));
  // A released surface can hand out a context again, which also lets the empty text be tried with
  // a valid one.
  ASSERT_TRUE(dest.GetDC(dc));
  EXPECT_FALSE(SurfaceTextOut(&dest, dc, "", 0, 0));
  EXPECT_TRUE(dest.ReleaseDC(dc));
}

TEST_F(SurfaceTest, SavedFileLoadsBackAsTheSamePicture) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zv_surface_" + std::to_string(::getpid()) + ".bmp")).string();
  source.SaveToFile(path);
  TDirectDrawSurface again(&draw);
  again.LoadFromFile(path);
  ASSERT_EQ(again.GetWidth(), 20);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(again.GetISurface()->Pixel(x, y), source.GetISurface()->Pixel(x, y));
  std::filesystem::remove(path);
  EXPECT_THROW(source.SaveToFile("/nonexistent-folder/x.bmp"), EDirectDrawSurfaceError);
}

TEST_F(SurfaceTest, UndecodablePictureRaisesImageNotFound) {
  // Begins with the bitmap signature but ends after five bytes, so recognising the format is not
  // enough to decode it.
  const uint8_t junk[] = {'B', 'M', 1, 2, 3};
  TDirectDrawSurface s(&draw);
  s.Name = "Ball";
  try {
    s.LoadFromMemory(junk, sizeof junk);
    FAIL();
  } catch (const EDirectDrawSurfaceError& e) {
    EXPECT_STREQ(e.what(), "Image 'Ball' not found");
  }
  EXPECT_EQ(s.GetISurface(), nullptr);
}

TEST(Display, SurfacesJoinAndLeaveTheDisplayInCreationOrder) {
  TGPDraw draw;
  draw.InitOffscreen(8, 8);
  ASSERT_EQ(draw.Surfaces().size(), 2u);
  EXPECT_EQ(draw.Surfaces()[0], draw.Back.get());
  EXPECT_EQ(draw.Surfaces()[1], draw.Primary.get());
  auto a = std::make_unique<TDirectDrawSurface>(&draw);
  auto b = std::make_unique<TDirectDrawSurface>(&draw);
  // Destroying the older surface takes it out of the list, and the younger one moves up to index 2
  // behind the display's own two.
  a.reset();
  ASSERT_EQ(draw.Surfaces().size(), 3u);
  EXPECT_EQ(draw.Surfaces()[2], b.get());
}

TEST(Display, InitialisationErrors) {
  TGPDraw draw;
  TDrawOwner form;
  try {
    draw.InitFullScreen(&form, 800, 600, 8);
    FAIL();
  } catch (const EDirectDrawError& e) {
    EXPECT_STREQ(e.what(), "Bitcount in invalid (8)");
  }
  // A refused bit count must leave no half-made window behind.
  EXPECT_FALSE(draw.HasWindow());
  try {
    draw.InitWindowed(nullptr, 800, 600);
    FAIL();
  } catch (const EDirectDrawError& e) {
    EXPECT_STREQ(e.what(), "Only TLiteFrame class child may act as a TDirectDraw object owner.");
  }
  EXPECT_EQ(draw.Flip(), E_POINTER);
}

// Carries a pointer to a counter owned by the test, so the count can be read without reaching into
// the surface that holds this data.
struct CountingRestore : TSurfaceRestoreData {
  int* calls;
  explicit CountingRestore(int* c) : calls(c) {}
};

TEST(Display, RendererResetRestoresEverySurfaceOnce) {
  TGPDraw draw;
  TDrawOwner form;
  draw.InitWindowed(&form, 64, 48);  // SDL's dummy driver in the tests
  ASSERT_TRUE(draw.HasWindow());
  EXPECT_TRUE(draw.Windowed);
  int calls[2] = {0, 0};
  // The third surface gets no restore handler; the restore pass must still succeed with it in the
  // list.
  TDirectDrawSurface a(&draw), b(&draw), unhandled(&draw);
  a.SetSize(4, 4);
  b.SetSize(4, 4);
  unhandled.SetSize(4, 4);
  // The downcast holds because this handler is only registered together with CountingRestore data.
  auto handler = [](TDirectDrawSurface*, TSurfaceRestoreData* d) { ++*static_cast<CountingRestore*>(d)->calls; };
  a.SetRestoreHandler(std::make_unique<CountingRestore>(&calls[0]), handler, nullptr);
  b.SetRestoreHandler(std::make_unique<CountingRestore>(&calls[1]), handler, nullptr);

  EXPECT_TRUE(draw.RestoreSurfaces());  // nothing lost
  EXPECT_EQ(draw.Flip(), DD_OK);
  draw.Window().SimulateReset();
  // The loss is noticed by the flip, which reports it and sets SurfacesLost; the restore pass
  // clears that flag again.
  EXPECT_EQ(draw.Flip(), DDERR_SURFACELOST);
  EXPECT_TRUE(draw.SurfacesLost);
  EXPECT_TRUE(a.IsLost());
  // Drawing onto a lost surface is no error: it only defers to the restore pass.
  EXPECT_NO_THROW(draw.Back->Draw(0, 0, Rect(0, 0, 4, 4), &b, false));
  EXPECT_TRUE(draw.RestoreSurfaces());
  // Exactly one call also proves that the earlier pass, made when nothing was lost, ran no
  // handlers.
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_FALSE(draw.SurfacesLost);
  EXPECT_TRUE(draw.RestoreSurfaces());
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(draw.Flip(), DD_OK);
}

TEST(Display, FlipShowsTheBackSurface) {
  TGPDraw draw;
  TDrawOwner form;
  draw.InitWindowed(&form, 32, 16);
  // Two differently coloured halves show a shifted or mirrored picture, which a single colour
  // would hide.
  draw.Back->FillRect(Rect(0, 0, 16, 16), 0xF800);
  draw.Back->FillRect(Rect(16, 0, 32, 16), 0x07E0);
  ASSERT_EQ(draw.Flip(), DD_OK);
  EXPECT_EQ(draw.Primary->GetISurface()->Pixel(3, 3), 0xF800);
  const plat::Surface shown = draw.Window().ReadPresented();
  ASSERT_EQ(shown.Width(), 32);
  ASSERT_EQ(shown.Height(), 16);
  EXPECT_EQ(shown.Pixel(3, 3), 0xF800);
  EXPECT_EQ(shown.Pixel(20, 10), 0x07E0);
}

}  // namespace

namespace {

TEST(Display, WindowedViewRectAndDisplayModeSwitches) {
  TGPDraw draw;
  try {
    draw.ApplyDisplayMode(true);
    FAIL();
  } catch (const EDirectDrawError& e) {
    EXPECT_STREQ(e.what(), "SetDisplayMode cannot be made");
  }
  TDrawOwner form;
  draw.InitWindowed(&form, 80, 60);
  EXPECT_EQ(draw.GetViewWidth(), 80);
  EXPECT_EQ(draw.GetViewHeight(), 60);
  draw.SetPlacement(0);
  EXPECT_EQ(draw.Placement, 0);
  EXPECT_EQ(draw.ApplyDisplayMode(false), DD_OK);  // already a window: nothing to leave
  EXPECT_TRUE(draw.Windowed);
  // Re-initialising drops what the first initialisation made.
  draw.InitWindowed(&form, 40, 30);
  EXPECT_EQ(draw.Back->GetWidth(), 40);
  // Still two: the back and primary surfaces of the first initialisation have left the list
  // instead of staying beside the new ones.
  EXPECT_EQ(draw.Surfaces().size(), 2u);
}

}  // namespace

namespace {

TEST(Display, TextOnAColourKeyedSurfaceBlitsWithoutFringes) {
  TGPDraw draw;
  draw.InitOffscreen(120, 40);
  TDirectDrawSurface text(&draw);
  text.SetSize(120, 40);
  // The background equals the key colour, so only the glyphs should survive the keyed blit. Since
  // the key is compared exactly, a smoothed glyph edge, a grey between white and black, would be
  // copied as a dark fringe.
  text.Fill(0);
  text.SetTransparentColor(0);
  HDC dc = nullptr;
  ASSERT_TRUE(text.GetDC(dc));
  dc->SelectFont(plat::CreateFont(plat::FontKey{"Arial", -18}));
  dc->SetBkMode(plat::BkMode::Transparent);
  dc->SetTextColor(0xFFFFFF);
  TRect r = Rect(0, 0, 120, 40);
  plat::DrawText(*dc, "Score 120", r, plat::DT_WORDBREAK | plat::DT_EXPANDTABS | plat::DT_CENTER);
  text.ReleaseDC(dc);
  draw.Back->Fill(0x1234);
  draw.Back->Draw(0, 0, text.BoundsRect, &text, true);
  int ink = 0, other = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint16_t p = draw.Back->GetISurface()->Pixel(x, y);
      ink += p == 0xFFFF;
      other += p != 0xFFFF && p != 0x1234;
    }
  // Guards against a vacuous pass: with no text drawn at all, the fringe count would be zero as
  // well.
  EXPECT_GT(ink, 50);
  EXPECT_EQ(other, 0);
}

}  // namespace
