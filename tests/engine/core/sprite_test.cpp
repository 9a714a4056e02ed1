// Sprites: 16.16 positions read with half-up rounding, cells of negative coordinates, the
// vertical mirror, the life counter and the slide selection bounds.
#include "engine/core/sprite.h"

#include <gtest/gtest.h>

#include "tests/engine/core/support/test_world.h"

namespace {

TEST(SpriteFixed, ReadsRoundHalfUp) {
  struct Case {
    int32_t Fixed;
    int32_t Pixel;
  };
  const Case Cases[] = {
      {static_cast<int32_t>(0x00078000), 8},   // 7.5
      {static_cast<int32_t>(0x00077FFF), 7},   // just below 7.5
      {static_cast<int32_t>(0xFFF88000), -7},  // -7.5: high word -8, fraction 0x8000
      {static_cast<int32_t>(0xFFF87FFF), -8},
      {0, 0},
  };
  for (const Case& C : Cases) EXPECT_EQ(FixedToPixel(C.Fixed), C.Pixel) << std::hex << C.Fixed;
}

class SpriteTest : public ::testing::Test {
 protected:
  test_world::TTestWorld W;
};

TEST_F(SpriteTest, CellColumnOfNegativeCoordinatesRoundsTowardZero) {
  TGPSprite S(W.K, 0);
  const std::pair<int16_t, int32_t> Cases[] = {{-65, -1}, {-64, -1}, {-63, 0}, {63, 0}, {64, 1}};
  for (const auto& [X, Cell] : Cases) {
    S.SetX(X);
    EXPECT_EQ(S.CellColumn, Cell) << X;
    EXPECT_EQ(S.GetX(), X);
  }
}

TEST_F(SpriteTest, FlipFlagMirrorsReadsNotStorage) {
  TGPSprite S(W.K, 0);
  S.SetY(30);
  FlipFlag = 1;
  S.SetY(100);
  EXPECT_EQ(S.GetY(), 412);
  EXPECT_EQ(FixedToPixel(S.SpriteOldY), 512 - 30);  // the mirrored previous value
  FlipFlag = 0;
  EXPECT_EQ(S.GetY(), 100);
}

TEST_F(SpriteTest, TickLifeMarksAfterTheFourthCallForThree) {
  TGPSprite S(W.K, 0);
  S.TimeLife = 3;
  for (int I = 0; I < 3; ++I) {
    S.TickLife();
    EXPECT_TRUE(S.Alive) << I;
  }
  S.TickLife();
  EXPECT_FALSE(S.Alive);
  EXPECT_TRUE(S.Carrion);
}

TEST_F(SpriteTest, SlideIndexOutsideTheSetChangesNothing) {
  TListOneSlide Slides;
  Slides.Add().IDCondition = 1;
  Slides.Add().IDCondition = 2;
  TGPSprite S(W.K, 0);
  S.SlideSet = &Slides;
  S.SetSlideIndex(0);
  EXPECT_EQ(S.Slide, nullptr);
  EXPECT_FALSE(S.SlideValid);
  S.SetSlideIndex(2);
  EXPECT_EQ(S.Slide, &Slides.GetSlide(1));
  S.SetSlideIndex(3);
  EXPECT_EQ(S.Slide, &Slides.GetSlide(1));
}

TEST_F(SpriteTest, PerspectiveAtTheEyeDoesNotDivideByZero) {
  TGPSprite S(W.K, 0);
  S.SpriteZ = PixelToFixed(-500);
  S.ScreenX = 40;
  EXPECT_EQ(S.GetPerspectiveX(), 40);
  S.SpriteZ = PixelToFixed(500);
  EXPECT_EQ(S.GetPerspectiveX(), 20);
}

}  // namespace

namespace {

TEST_F(SpriteTest, ScreenPositionFollowsTheViewAndWrapsAtTheEdges) {
  TGPSprite S(W.K, 0);
  S.SetX(100);
  S.SetY(50);
  S.UpdateScreenPos();
  EXPECT_EQ(S.ScreenX, 134);  // the view starts 34 left and 48 above the field
  EXPECT_EQ(S.ScreenY, 98);
  S.SetX(560);  // beyond the right edge of the view: drawn at the left edge
  S.UpdateScreenPos();
  EXPECT_EQ(S.ScreenX, 560 - 576 + 34);
  W.Map->ScrollX = 100;
  S.SetX(-500);  // far beyond the left edge: drawn from the right
  S.UpdateScreenPos();
  EXPECT_EQ(S.ScreenX, 576 - 100 - 500);
}

}  // namespace
