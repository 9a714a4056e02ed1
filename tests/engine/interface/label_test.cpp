/*
 * Checks when a label inside a window paints, by drawing it to a back surface and looking for lit
 * pixels. A shared fixture builds a window with one white-text label, and each test calls Draw and
 * then scans the label's rectangle. Pixels stay on the surface between frames, so a test clears it
 * before a draw whose result must stand alone.
 */
#include "engine/interface/label.h"

#include <gtest/gtest.h>

#include "engine/interface/form.h"
#include "engine/resources/utils.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

class Labels : public ::testing::Test {
 protected:
  Labels() {
    Panel = new TGPForm(K, 200);
    Panel->Left = 100;
    Panel->Top = 50;
    L = new TGPLabel(Panel, 200);
    L->Left = 10;
    L->Top = 20;
    L->SetPatternWidth(120);
    L->SetPatternHeight(30);
    L->Font->SetName("Liberation Sans");
    L->Font->SetSize(16);
    L->Font->ColorFront = 0xFFFFFF;
    L->SetText("WWW");
  }
  // True when some pixel of the label's rectangle on the back surface is lit.
  bool Drawn() const {
    // The bounds are window offset plus label offset plus pattern size: X runs from 100 + 10 = 110
    // to 110 + 120 = 230, Y from 50 + 20 = 70 to 70 + 30 = 100. Change them together with the
    // constructor's numbers.
    for (int32_t Y = 70; Y < 100; ++Y)
      for (int32_t X = 110; X < 230; ++X)
        if (World.PixelAt(X, Y) != 0) return true;
    return false;
  }
  // Must stay declared before K, whose initializer reads World.K; members initialize in
  // declaration order.
  TWidgetWorld World;
  TGPKernel* K = World.K;
  TGPForm* Panel = nullptr;
  TGPLabel* L = nullptr;
};

TEST_F(Labels, ALabelInAWindowIsPaintedFromTheThirdFrameAfterTheWindowWasReset) {
  EXPECT_EQ(L->Name, "TGPLabel0");
  for (int Frame = 1; Frame <= 2; ++Frame) {
    L->Draw(true);
    EXPECT_FALSE(Drawn()) << "frame " << Frame;
  }
  L->Draw(true);
  EXPECT_TRUE(Drawn());
  // Without this, pixels left from the third frame would satisfy the next check.
  World.ClearBack();
  L->Draw(true);
  EXPECT_TRUE(Drawn());
  // Showing the window again starts the delay again.
  Panel->ShowModal(nullptr, 0);
  World.ClearBack();
  L->Draw(true);
  EXPECT_FALSE(Drawn());
}

TEST_F(Labels, PaintAlwaysDrawsAtOnceAndTwinklingHidesWhileThePhaseFalls) {
  L->PaintAlways = true;
  L->Draw(true);
  EXPECT_TRUE(Drawn());
  L->Twinkle = 3;
  std::string Pattern;
  // Ten frames cover two cycles of five, three shown and two hidden.
  for (int I = 0; I < 10; ++I) {
    World.ClearBack();
    L->Draw(true);
    Pattern += Drawn() ? '#' : '.';
  }
  // Shown while the phase climbs 1, 2, 3; hidden while it falls by 2 to 1 and -1.
  EXPECT_EQ(Pattern, "###..###..");
}

TEST_F(Labels, AnEmptyTextClearsTheImageAndFontPropertiesAreReachedByName) {
  L->PaintAlways = true;
  L->Draw(true);
  // Stops here if nothing was painted, since the later blank check would then prove nothing.
  ASSERT_TRUE(Drawn());
  EXPECT_TRUE(SetPropByPath(nullptr, *L, "Text", std::string()));
  World.ClearBack();
  L->Draw(true);
  EXPECT_FALSE(Drawn());
  EXPECT_TRUE(SetPropByPath(nullptr, *L, "FontSize", int64_t{20}));
  EXPECT_TRUE(SetPropByPath(nullptr, *L, "FontColorFront", int64_t{255}));
  EXPECT_TRUE(SetPropByPath(nullptr, *L, "FontCopiesDirection", std::string("cdUp")));
  EXPECT_TRUE(SetPropByPath(nullptr, *L, "FontDX", 1.5));
  EXPECT_TRUE(SetPropByPath(nullptr, *L, "Alignment", std::string("gaCenter")));
  // Reading the font object directly shows that names set on the label reached its font.
  EXPECT_EQ(L->Font->GetSize(), 20);
  EXPECT_EQ(L->Font->ColorFront, 255u);
  EXPECT_EQ(L->Font->CopiesDirection, cdUp);
  EXPECT_FLOAT_EQ(L->Font->DX, 1.5f);
  EXPECT_EQ(L->Alignment, gaCenter);
}

}  // namespace
