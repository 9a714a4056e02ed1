/*
 * Checks how a window gets its outline from a picture and how its controls are placed and hit. The
 * first tests turn small pictures into regions and compare the rectangles row by row. The fixture
 * tests then build a form by hand, add controls to it and apply a region, a layout record or a
 * charset, or ask which area a point belongs to. The pictures and archives come from helpers that
 * produce the file formats in memory or in a temporary directory.
 */
#include "game/form_rgn.h"

#include <gtest/gtest.h>

#include "game/draw_button.h"
#include "tests/game/support/dialog_fixture.h"
#include "tests/game/support/temp_dir.h"

namespace {

// Encodes the pixels as a 24-bit BMP and loads that, so the bitmaps arise the same way as from a
// stored picture.
TGPBitmap Picture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  const std::string bmp = dlgtest::Bmp24(w, h, colour);
  TGPBitmap b;
  b.LoadFromMemory(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
  return b;
}

TEST(BitmapToRegionTest, RunsOfEachRowBecomeRectangles) {
  constexpr uint32_t K = 0xFF00FF, P = 0x204060;
  // Row 0: key, two pixels, key, one pixel; row 1 all key; row 2 all picture.
  const uint32_t rows[3][5] = {{K, P, P, K, P}, {K, K, K, K, K}, {P, P, P, P, P}};
  const TGPBitmap b = Picture(5, 3, [&](int x, int y) { return rows[y][x]; });
  struct Case {
    bool inverse;
    // Right and bottom lie just outside the rectangle: {1, 0, 3, 1} covers pixels 1 and 2 of row
    // 0. With inverse set, the runs of key pixels are taken instead, so the full key row 1 becomes
    // {0, 1, 5, 2}.
    std::vector<plat::RegionRect> rects;
    TRect bounds;
  };
  const Case cases[] = {
      {false, {{1, 0, 3, 1}, {4, 0, 5, 1}, {0, 2, 5, 3}}, {0, 0, 5, 3}},
      {true, {{0, 0, 1, 1}, {3, 0, 4, 1}, {0, 1, 5, 2}}, {0, 0, 5, 2}},
  };
  for (const Case& c : cases) {
    const TWindowRegion r = BitmapToRegion(b, K, c.inverse);
    EXPECT_EQ(r.Rects, c.rects) << c.inverse;
    EXPECT_EQ(r.Bounds, c.bounds) << c.inverse;
    EXPECT_EQ(r.Parts, 1);
  }
  const TWindowRegion none = BitmapToRegion(Picture(4, 4, [](int, int) { return K; }), K, false);
  EXPECT_TRUE(none.Rects.empty());
  EXPECT_EQ(none.Parts, 1) << "nothing at all is one empty region";
}

TEST(BitmapToRegionTest, EveryTwoThousandRectanglesMakeAPartialRegion) {
  // 2500 runs: 50 rows of 50 single opaque pixels between key pixels.
  const TGPBitmap b = Picture(100, 50, [](int x, int) { return x % 2 == 0 ? 0x00FF00u : 0u; });
  // 2500 rectangles split into 2000 and 500, hence two parts. The last opaque pixel of a row is at
  // x = 98, which makes the right bound 99.
  const TWindowRegion r = BitmapToRegion(b, 0, false);
  EXPECT_EQ(r.Rects.size(), 2500u);
  EXPECT_EQ(r.Parts, 2);
  EXPECT_EQ(r.Bounds, (TRect{0, 0, 99, 50}));
}

class FormRgnTest : public ::testing::Test {
 protected:
  TempDir dir_{"zv_formrgn"};
};

TEST_F(FormRgnTest, TheRegionComesFromTheKeyColourAtPixelOneOne) {
  TDlg_FormRgn form;
  // Pixel (1, 1) lies inside the 3 x 3 notch, so the notch colour becomes the key. Rows 0 to 2
  // then start at x = 3 and the other seven at 0, one rectangle per row, ten in all.
  form.Background = std::make_unique<TGPBitmap>(Picture(20, 10, [](int x, int y) {
    return (x < 3 && y < 3) ? 0x0000FFu : 0x00FF00u;  // a keyed notch at the top left
  }));
  form.ApplyRegion();
  EXPECT_EQ(form.ClientWidth, 20);
  EXPECT_EQ(form.ClientHeight, 10);
  ASSERT_TRUE(form.Region);
  EXPECT_EQ(form.Region->Rects.front(), (plat::RegionRect{3, 0, 20, 1}));
  EXPECT_EQ(form.Region->Rects.size(), 10u);
  EXPECT_EQ(form.Shape(), form.Region->Rects);
}

TEST_F(FormRgnTest, ALayoutMovesVisibleControlsByTagAndAShortRecordNothing) {
  TDlg_FormRgn form;
  // Each label covers one case: a is visible and has a row, hidden has a row for tag 3 but must be
  // skipped, and tag 13 has no row at all.
  plat::DlgLabel a, hidden, untagged;
  a.Tag = 12;
  hidden.Tag = 3;
  hidden.SetVisible(false);
  untagged.Tag = 13;
  for (plat::DlgControl* c : {&a, &hidden, &untagged}) {
    c->SetBounds(1, 1, 1, 1);
    form.AddControl(*c);
  }
  auto archive = dlgtest::MakeArchive(
      (dir_.path() / "a.bif").string(),
      {{"Cfg", "MsgPos", dlgtest::Layout({{12, 40, 50, 60, 70}, {3, 9, 9, 9, 9}, {5, 7, 7, 7, 7}})},
       {"Cfg", "Short", std::string(100, '\1')}});
  EXPECT_TRUE(form.ApplyLayout(*archive, "MsgPos"));
  EXPECT_EQ(a.Left, 40);
  EXPECT_EQ(a.Height, 70);
  EXPECT_EQ(hidden.Left, 1);
  EXPECT_EQ(untagged.Left, 1);
  EXPECT_EQ(form.MorvasteUrlLabel.Left, 264) << "the hidden link label keeps its place";
  EXPECT_FALSE(form.ApplyLayout(*archive, "Missing"));
  EXPECT_FALSE(form.ApplyLayout(*archive, "Short"));
  // The two refused records must leave the position from the first layout in place.
  EXPECT_EQ(a.Left, 40);
}

TEST_F(FormRgnTest, TheCharsetReachesEveryComponentWithAFont) {
  TDlg_FormRgn form;
  plat::DlgLabel label;
  // The image takes part so that the walk over the controls also meets one whose font is not
  // checked here.
  plat::DlgImage image;
  TDrawButton button;
  form.AddControl(label);
  form.AddControl(image);
  form.AddControl(button);
  form.SetFontCharset(204);
  EXPECT_EQ(label.TextFont.charset, 204);
  EXPECT_EQ(button.TextFont.charset, 204);
  EXPECT_EQ(form.MorvasteUrlLabel.TextFont.charset, 204);
}

TEST_F(FormRgnTest, TheBodyDragsExceptOverTheLinksRectangle) {
  TDlg_FormRgn form;
  TDrawButton button;
  button.SetBounds(10, 10, 40, 30);
  form.AddControl(button);
  struct Case {
    int32_t x, y;
    plat::DlgForm::HitArea area;
  };
  // Caption makes the window system treat the point as a title bar, so the form can be dragged
  // there. The link's rectangle answers as Client although the label is hidden, just as the button
  // does.
  const Case cases[] = {{300, 300, plat::DlgForm::HitArea::Caption},
                        {270, 225, plat::DlgForm::HitArea::Client},  // the hidden link
                        {20, 20, plat::DlgForm::HitArea::Client}};   // the button
  for (const Case& c : cases) EXPECT_EQ(form.HitTestPoint(c.x, c.y), c.area) << c.x << "," << c.y;
}

}  // namespace
