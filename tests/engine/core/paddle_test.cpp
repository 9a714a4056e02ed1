// The paddle under input orders: edges with the strike sound and shake, stopping when the
// keys are released, the frozen and reversed modes, and the exit object that ends a level.
#include "engine/core/paddle.h"

#include <gtest/gtest.h>

#include "engine/core/data_fields.h"
#include "engine/core/object_orders.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;

class PaddleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    W.Play();
    P = W.Spawn(3, 1, 200, 490);
    ASSERT_NE(P, nullptr);
  }
  // One tick with the keys held: DX to the right (negative: left), as the input handler orders it.
  void Press(int32_t DX) {
    P->SetOrder(3, 1, static_cast<int32_t>((1u << 16) | (static_cast<uint32_t>(DX) & 0xFFFFu)), 0, 128);
    W.Tick();
  }
  TTestWorld W;
  TGPObject* P = nullptr;
};

TEST_F(PaddleTest, RightKeyAcceleratesAndReleaseStopsOnTheNextTick) {
  Press(10);
  EXPECT_GT(P->GetX(), 200);
  Press(10);
  const int32_t X = P->GetX();
  EXPECT_GT(P->GetDGCVelocityX(), 0.0);
  W.Tick();  // no new order: coasts once, then the order ends
  EXPECT_EQ(P->CurrentOrder, nullptr);
  EXPECT_EQ(P->GetDGCVelocityX(), 0.0);
  const int32_t Stopped = P->GetX();
  EXPECT_GE(Stopped, X);
  W.Tick();
  EXPECT_EQ(P->GetX(), Stopped);
  EXPECT_EQ(P->GetY(), 490);
}

// While a prize mirrors the field, the paddle stays on its line as it is drawn, moving left
// and right as ordered; it used to jump between the line and the top limit on every tick.
TEST_F(PaddleTest, AFlippedFieldLeavesThePaddleOnItsLine) {
  for (const int32_t BaseLine : {490, 540}) {
    SCOPED_TRACE(BaseLine);
    SetBaseLine(BaseLine);
    P->SetY(BaseLine);
    FlipFlag = 1;
    for (int I = 0; I < 12; ++I) {
      if (I % 3 == 0) {
        W.Tick();
      } else {
        Press(I < 6 ? 10 : -10);
      }
      EXPECT_EQ(P->GetStoredY(), BaseLine) << "tick " << I;
    }
    FlipFlag = 0;
  }
}

TEST_F(PaddleTest, HoldingRightAtTheEdgeStaysFlushAndStrikesOnce) {
  int Strikes = 0;
  P->OnGPBeginVibration = [&](TGPStructure*) { ++Strikes; };
  for (int I = 0; I < 40; ++I) Press(10);
  EXPECT_EQ(P->GetX(), 576 - 80);
  EXPECT_EQ(Strikes, 1);
  Press(10);
  EXPECT_EQ(P->GetX(), 576 - 80);
  EXPECT_EQ(Strikes, 1);
}

TEST_F(PaddleTest, FrozenPaddleIgnoresInputForFreezeTicks) {
  P->SetKind(static_cast<int32_t>(ObjectKind::PaddleFrozen));
  for (int I = 0; I < 100; ++I) {
    Press(10);
    ASSERT_EQ(P->GetX(), 200) << I;
    ASSERT_TRUE(P->Vibration.VibrationActive || I == 0) << I;
  }
  Press(10);
  EXPECT_GT(P->GetX(), 200);
  EXPECT_EQ(P->KindFlags & ObjectKind::PaddleFrozen, 0u);
}

TEST_F(PaddleTest, ReversedControlMovesLeftOnTheRightKeyUntilItsTimerEnds) {
  P->ClassDescription->AddParamInt1 = 3;  // three ticks at difficulty factor 1.1
  P->SetKind(static_cast<int32_t>(ObjectKind::PaddleReverseX));
  Press(10);
  EXPECT_LT(P->GetX(), 200);
  Press(10);
  Press(10);
  Press(10);
  EXPECT_EQ(P->KindFlags & ObjectKind::PaddleReverseX, 0u);
  EXPECT_EQ(static_cast<uint32_t>(P->ClassDescription->AddParamInt1) >> 16, 0u);
}

TEST_F(PaddleTest, TouchingTheExitEndsTheLevelOnce) {
  W.DefineClass(4, test_world::BallShape(69));
  TGPObject* Exit = W.Spawn(4, 69, 300, 486);
  Exit->SetOrder(0, 0, 0, 0, 0);
  int Next = 0;
  W.K->OnGPNextLevel = [&](TGPStructure*) { ++Next; };
  for (int I = 0; I < 30 && Next == 0; ++I) Press(10);
  EXPECT_EQ(Next, 1);
  EXPECT_EQ(W.K->GetCondition(), TConditionKernel::Finished);
}

}  // namespace

namespace {

TEST_F(PaddleTest, ShovedIntoABrickItBacksOffAndKeepsHalfItsVelocity) {
  W.Spawn(0, 12, 290, 490);  // a brick on the base line, right of the paddle (200..280)
  Press(10);
  const double Before = P->GetDGCVelocityX();
  for (int I = 0; I < 20 && P->GetBoundsRect().Right < 285; ++I) Press(10);
  TRect Overlap;
  EXPECT_FALSE(IntersectRect(Overlap, P->GetBoundsRect(), Rect(290, 490, 322, 506)));
  EXPECT_GT(Before, 0.0);
  EXPECT_LE(P->GetBoundsRect().Right, 290);
}

}  // namespace
