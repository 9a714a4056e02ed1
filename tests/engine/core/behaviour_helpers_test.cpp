// Heading arithmetic, the random spread, steering, target angles and the prize-code lookup.
#include "engine/core/behaviour_helpers.h"

#include <gtest/gtest.h>

#include "platform/delphi.h"
#include "tests/engine/core/support/test_world.h"

namespace {

// Checks the heading helpers on a circle of 256 steps, where 64 points down the screen and 192 up.
// Most cases call a pure function with fixed numbers, while the steering cases turn a real ball
// from a test world. The random and prize cases work on shared global state, so they seed or fill
// it first.
TEST(VectorToAngle256, AxesAndDiagonals) {
  struct Case {
    double DX, DY;
    int32_t Heading;
  };
  // Straight along +X gives 256, not 0, which keeps it apart from the zero vector's 0.
  const Case Cases[] = {{1, 0, 256}, {0, 0, 0},    {0, 1, 64},    {-1, 0, 128}, {0, -1, 192},
                        {1, 1, 32},  {-1, 1, 96}, {-1, -1, 160}, {1, -1, 224}};
  for (const Case& C : Cases) EXPECT_EQ(VectorToAngle256(C.DX, C.DY), C.Heading) << C.DX << "," << C.DY;
}

TEST(RandomSpread, HalvesAreSignedAndNoValueIsSkippedOrDoubled) {
  plat::Randomize(7);
  bool Seen[32] = {};
  for (int I = 0; I < 4000; ++I) {
    const double V = RandomSpread(16, 1);
    // Of the 16 values, 0 to 7 stay positive and 8 to 15 turn negative; adding 16 maps -15..7 to
    // slots 1..23.
    ASSERT_TRUE((V >= 0 && V <= 7) || (V <= -8 && V >= -15)) << V;
    Seen[static_cast<int>(V) + 16] = true;
  }
  for (int V = 0; V <= 7; ++V) EXPECT_TRUE(Seen[V + 16]) << V;
  for (int V = -15; V <= -8; ++V) EXPECT_TRUE(Seen[V + 16]) << V;
  for (uint32_t Range : {0u, 1u}) EXPECT_EQ(RandomSpread(Range, 10), 0.0);
}

TEST(Helpers, TargetAngleOfSameCentreIsMinusOneWhateverTheSize) {
  // Both centres are (5, 5), so there is no direction to give.
  EXPECT_EQ(GetTargetAngle(Rect(0, 0, 10, 10), Rect(-5, -5, 15, 15)), -1);
  EXPECT_EQ(GetTargetAngle(Rect(0, 0, 10, 10), Rect(0, 20, 10, 30)), 64);
}

TEST(Helpers, IncValueWrapsAndOrderPairSorts) {
  EXPECT_EQ(IncValue(255), 0);
  int32_t A = 5, B = 2;
  OrderPair(A, B);
  EXPECT_EQ(A, 2);
  EXPECT_EQ(B, 5);
}

TEST(Helpers, LookupCodeFlagOfALetterTakesTheFirstLetterRecord) {
  PrizeRanges = {{1, 0, 10, 0x105, 42}, {1, 10, 20, 0x07, 125}, {1, 20, 30, 0x09, 127}};
  // Code 127 has its own record with 0x09, yet the earlier record of 125 wins.
  EXPECT_EQ(LookupCodeFlag(127), 0x07);
  // Only the low byte of 0x105 comes back.
  EXPECT_EQ(LookupCodeFlag(42), 0x05);
  EXPECT_EQ(LookupCodeFlag(50), 0);
  PrizeRanges.clear();
  EXPECT_EQ(LookupCodeFlag(42), 0);
}

class SteerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    Ball = W.Spawn(4, 62, 100, 100);
    ASSERT_NE(Ball, nullptr);
  }
  test_world::TTestWorld W;
  TGPObject* Ball = nullptr;
};

TEST_F(SteerTest, SnapsWithinSevenTurnsFromEightAndGoesTheShortWay) {
  Ball->SetDGCDirection(57);
  EXPECT_EQ(SteerToward(Ball, 0, 1, 0), 7);  // target 64, 7 away: snap
  EXPECT_EQ(Ball->DGCDirection, 64);
  Ball->SetDGCDirection(56);
  SteerToward(Ball, 0, 1, 0);  // 8 away, divisor 0: the full 8 steps
  EXPECT_EQ(Ball->DGCDirection, 64);
  Ball->SetDGCDirection(0);
  // The result is the plain difference 224 - 0, not the wrapped -32, although the ball turns the
  // short way: 256 - 16 = 240.
  EXPECT_EQ(SteerToward(Ball, 1, -1, 1), 224);  // 224 is 32 counter-clockwise: 32 / 2
  EXPECT_EQ(Ball->DGCDirection, 240);
}

}  // namespace
