/*
 * Checks a button that takes its looks from one picture holding four bands stacked vertically, one
 * for each state. Sheet builds such a picture, and Drawn paints the button on a canvas and reads
 * back one pixel, so a test can tell by colour which band was shown. The tests move the button
 * between states through its mouse handlers and SetEnabled. ButtonState doubles as the index into
 * kFrames, so the order of the colours has to match the state constants.
 */
#include "game/draw_button.h"

#include <gtest/gtest.h>

#include "engine/resources/utils.h"

namespace {

const uint32_t kFrames[4] = {0x0000FF, 0x808080, 0x00FF00, 0xFF0000};  // normal, disabled, pressed, hot

// A 60 x 160 sheet: four 40-pixel bands of one colour each, a black top-left pixel per band.
plat::Surface Sheet() {
  plat::Surface s(60, 160);
  // y / 40 picks the band and y % 40 == 0 its first row: y = 85 lies in band 2, and the black
  // corners sit at y = 0, 40, 80 and 120.
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 60; ++x) s.SetPixel(x, y, plat::ColorTo565(x == 0 && y % 40 == 0 ? 0 : kFrames[y / 40]));
  return s;
}

// x and y count from the button's own corner. The canvas is filled with a colour no band uses, so
// a pixel that was not painted can be recognised.
uint16_t Drawn(TDrawButton& b, int x, int y) {
  plat::Surface canvas(200, 200);
  canvas.Fill(plat::ColorTo565(0x123456));
  b.Paint(canvas);
  return canvas.Pixel(b.Left + x, b.Top + y);
}

TEST(DrawButtonTest, APictureOfFourBandsMakesAButtonOfOneBand) {
  TDrawButton b;
  EXPECT_EQ(b.Width, 49);
  EXPECT_EQ(b.Height, 41);
  b.SetPicture(Sheet());
  EXPECT_EQ(b.Width, 60);
  EXPECT_EQ(b.Height, 40);
  EXPECT_EQ(b.FrameWidth, 60);
  EXPECT_EQ(b.FrameHeight, 40);
}

TEST(DrawButtonTest, EachStateShowsItsBand) {
  TDrawButton b;
  b.SetPicture(Sheet());
  b.Left = 10;
  b.Top = 20;
  struct Step {
    const char* what;
    std::function<void()> act;
    uint8_t state;
  };
  // The steps share one button and build on each other: "released" gives hot only because the
  // mouse entered earlier and has not left.
  const Step steps[] = {
      {"at rest", [] {}, TDrawButton::bsNormal},
      {"mouse over", [&] { b.MouseEnter(); }, TDrawButton::bsHot},
      {"pressed", [&] { b.MouseDown(plat::DlgMouseButton::Left, 5, 5); }, TDrawButton::bsPressed},
      {"released", [&] { b.MouseUp(plat::DlgMouseButton::Left, 5, 5); }, TDrawButton::bsHot},
      {"mouse gone", [&] { b.MouseLeave(); }, TDrawButton::bsNormal},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(b.ButtonState, s.state) << s.what;
    EXPECT_EQ(Drawn(b, 30, 20), plat::ColorTo565(kFrames[s.state])) << s.what;
  }
}

TEST(DrawButtonTest, ADisabledButtonShowsTheSecondBandIgnoresTheMouseAndComesBackHot) {
  TDrawButton b;
  b.SetPicture(Sheet());
  b.SetEnabled(false);
  EXPECT_EQ(Drawn(b, 30, 20), plat::ColorTo565(kFrames[1]));
  // Neither call may change the state while the button is disabled.
  b.MouseEnter();
  b.MouseDown(plat::DlgMouseButton::Left, 5, 5);
  EXPECT_EQ(b.ButtonState, TDrawButton::bsDisabled);
  b.SetEnabled(true);
  EXPECT_EQ(Drawn(b, 30, 20), plat::ColorTo565(kFrames[3])) << "enabled again: hot until the mouse leaves";
  b.MouseLeave();
  EXPECT_EQ(Drawn(b, 30, 20), plat::ColorTo565(kFrames[0]));
}

TEST(DrawButtonTest, ALargerButtonDrawsItsFrameCentredAndTransparencySkipsTheCornerColour) {
  TDrawButton b;
  b.SetPicture(Sheet());
  // The 60 x 40 frame is centred in 100 x 60, so it starts at ((100 - 60) / 2, (60 - 40) / 2) =
  // (20, 10).
  b.Width = 100;
  b.Height = 60;
  EXPECT_EQ(Drawn(b, 5, 5), plat::ColorTo565(0x123456)) << "outside the frame nothing is drawn";
  EXPECT_EQ(Drawn(b, 20, 10), 0) << "the frame's corner at (20, 10)";
  EXPECT_EQ(Drawn(b, 21, 11), plat::ColorTo565(kFrames[0]));
  b.SetTransparent(true);
  EXPECT_EQ(Drawn(b, 20, 10), plat::ColorTo565(0x123456)) << "transparent: the corner's colour is skipped";
  EXPECT_EQ(Drawn(b, 21, 11), plat::ColorTo565(kFrames[0]));
}

TEST(DrawButtonTest, PropertiesAreReachedByName) {
  TDrawButton b;
  EXPECT_TRUE(SetPropByPath(nullptr, b, "Transparent", TPropValue{int64_t{1}}));
  EXPECT_TRUE(b.Transparent());
  // The dotted path leads into a nested object: "Font.Charset" ends up in TextFont.charset.
  EXPECT_TRUE(SetPropByPath(nullptr, b, "Font.Charset", TPropValue{int64_t{204}}));
  EXPECT_EQ(b.TextFont.charset, 204);
  EXPECT_TRUE(SetPropByPath(nullptr, b, "Left", TPropValue{int64_t{17}}));
  EXPECT_EQ(b.Left, 17);
}

TEST(DrawButtonTest, KindsAreTheDefaultAndCancelButtons) {
  TDrawButton ok, cancel;
  ok.SetKind(TDrawButton::TKind::OK);
  cancel.SetKind(TDrawButton::TKind::Cancel);
  EXPECT_TRUE(ok.Default);
  EXPECT_EQ(ok.ModalResult, plat::mrOk);
  EXPECT_TRUE(cancel.Cancel);
  EXPECT_EQ(cancel.ModalResult, plat::mrCancel);
}

}  // namespace
