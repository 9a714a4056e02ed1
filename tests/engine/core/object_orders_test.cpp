// Orders and the object's own rules: collision scoring, hidden bricks, the prize choice with
// its strict bounds, letters and the safety floor, the capsule drop, and the order builders.
#include "engine/core/object_orders.h"

#include <gtest/gtest.h>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/object.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;

// Every test starts with a ball of nation 4 and a brick of nation 0 at 100,100 that is worth 50
// points. A failed assertion in SetUp keeps the test body from running with null pointers.
class OrdersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    W.DefineClass(2, test_world::BrickShape(33));  // a special block
    Ball = W.Spawn(4, 62, 300, 300);
    Brick = W.Spawn(0, 12, 100, 100);
    ASSERT_NE(Ball, nullptr);
    ASSERT_NE(Brick, nullptr);
  }
  TTestWorld W;
  TGPObject* Ball = nullptr;
  TGPObject* Brick = nullptr;
};

// Rows count from 0 and the factor is row + 1, so row 2 triples the price: 50 * 3 * 3 = 450.
TEST_F(OrdersTest, HitScoresPriceTimesBallRowTimesDifficultyAndStartsTheShake) {
  SetFieldValue(FieldDifficulty, 3);
  Ball->SetAnimationRow(2);
  DoCollision(Brick, Ball);
  EXPECT_EQ(W.Score(), 50 * 3 * 3);
  EXPECT_TRUE(Brick->Vibration.VibrationActive);
  EXPECT_EQ(Brick->GetHitter(), Ball);
}

// A difficulty of 1000 is brought down to 3, and the ball is in row 0 with factor 1, so the hit
// gives 150.
TEST_F(OrdersTest, DifficultyFromASaveOutsideOneToThreeIsBounded) {
  SetFieldValue(FieldDifficulty, 1000);
  DoCollision(Brick, Ball);
  EXPECT_EQ(W.Score(), 50 * 3);
}

TEST_F(OrdersTest, SpecialBlockScoresOnlyForABall) {
  TGPObject* Special = W.Spawn(2, 33, 200, 200);
  TGPObject* Paddle = W.Spawn(3, 1, 200, 490);
  DoCollision(Special, Paddle);
  EXPECT_EQ(W.Score(), 0);
  DoCollision(Special, Ball);
  EXPECT_EQ(W.Score(), 50);
}

// The first hit only clears the Hidden flag: no points and no shake. From then on the brick
// behaves as an ordinary one and the second hit gives 50.
TEST_F(OrdersTest, HiddenBrickIsRevealedByTheFirstHitAndScoredByTheSecond) {
  Brick->SetKind(static_cast<int32_t>(ObjectKind::Hidden));
  DoCollision(Brick, Ball);
  EXPECT_EQ(W.Score(), 0);
  EXPECT_FALSE(Brick->Vibration.VibrationActive);
  EXPECT_EQ(Brick->KindFlags & ObjectKind::Hidden, 0u);
  DoCollision(Brick, Ball);
  EXPECT_EQ(W.Score(), 50);
}

// The hook is static and counts collision sections. The hit on the brick runs one for the struck
// object and none for the ball, and the hit on class 64 adds nothing.
TEST_F(OrdersTest, CollisionScriptRunsExceptForClassSixtyFour) {
  static int Runs = 0;
  Runs = 0;
  TGPObject::RunScriptSection = [](TGPObject*, TScriptSection S) {
    if (S == TScriptSection::Collision) ++Runs;
  };
  W.DefineClass(4, test_world::BallShape(64));
  TGPObject* Piercer = W.Spawn(4, 64, 10, 10);
  DoCollision(Brick, Ball);
  DoCollision(Piercer, Ball);
  // Unhooked before the check, as the hook is shared by all objects and would stay in place for
  // later tests.
  TGPObject::RunScriptSection = nullptr;
  EXPECT_EQ(Runs, 1);
}

// The first argument is the drawn number, and a range matches only strictly between its ends: 100
// and 200 miss, 101 and 199 hit.
TEST_F(OrdersTest, ChooseBonusBoundsAreStrict) {
  PrizeRanges = {{1, 100, 200, 0, 42}};
  EXPECT_EQ(Brick->ChooseBonus(100, false), -1);
  EXPECT_EQ(Brick->ChooseBonus(200, false), -1);
  EXPECT_EQ(Brick->ChooseBonus(101, false), 42);
  EXPECT_EQ(Brick->ChooseBonus(199, false), 42);
}

// Each call of SetFieldValue here adds one letter to those held. With 0, 1 and 3 held, letter 2 is
// the first missing and the range's 127 yields 126. Once all seven are held the range is passed
// over for the next one, and with no range left the result is -1.
TEST_F(OrdersTest, ChooseBonusGivesTheFirstMissingLetterOrGoesOn) {
  PrizeRanges = {{1, 0, 500, 0, 127}, {1, 0, 1000, 0, 42}};
  for (int32_t L : {0, 1, 3}) SetFieldValue(FieldPrizes, L);
  EXPECT_EQ(Brick->ChooseBonus(10, false), 126);
  for (int32_t L : {2, 4, 5, 6}) SetFieldValue(FieldPrizes, L);
  EXPECT_EQ(Brick->ChooseBonus(10, false), 42);  // all seven held: the walk goes on
  PrizeRanges.pop_back();
  EXPECT_EQ(Brick->ChooseBonus(10, false), -1);
}

// Both ranges contain 10. With the floor in place the first is skipped rather than ending the
// search, so the second still gives its prize.
TEST_F(OrdersTest, SafetyFloorSkipsPrizeNinetyNine) {
  PrizeRanges = {{1, 0, 500, 0, 99}, {1, 0, 1000, 0, 42}};
  EXPECT_EQ(Brick->ChooseBonus(10, false), 99);
  W.Map->KindFlags |= SafetyFloorFlag;
  EXPECT_EQ(Brick->ChooseBonus(10, false), 42);
}

// The range contains 10, so the refusal must come from the objects themselves: class 112 and the
// special block of nation 2.
TEST_F(OrdersTest, IndestructibleAndSpecialObjectsGiveNoPrize) {
  PrizeRanges = {{1, 0, 1000, 0, 42}};
  TGPObject* Wall = W.Spawn(0, 112, 10, 300);
  TGPObject* Special = W.Spawn(2, 33, 200, 200);
  EXPECT_EQ(Wall->ChooseBonus(10, false), -1);
  EXPECT_EQ(Special->ChooseBonus(10, false), -1);
}

// The capsule is centred under the brick: 100 + 16 - 12 = 104, half the brick's width less half
// the capsule's. Vertically it starts 2 below the brick's height of 16, at 118. The three later
// calls must add nothing.
TEST_F(OrdersTest, DropBonusPlacesTheCapsuleBelowOnceOnly) {
  Brick->DropBonus({42}, {2});
  ASSERT_EQ(W.Nation(1)->NationObjects.Count(), 1);
  TGPObject* C = W.Nation(1)->NationObjects[0];
  EXPECT_EQ(C->GetX(), 100 + 16 - 12);
  EXPECT_EQ(C->GetY(), 100 + 16 + 2);
  EXPECT_EQ(C->DriftX, 0.0);
  Brick->DropBonus({42}, {2});  // already falling
  Brick->DropBonus({12}, {2});  // not a capsule
  Brick->DropBonus({42, -1}, {1, 2});
  EXPECT_EQ(W.Nation(1)->NationObjects.Count(), 1);
}

// Kinds 22 and -1 lie outside the table. The order already running must stay the very same object,
// not be released first.
TEST_F(OrdersTest, SetOrderOutsideTheKindsChangesNothing) {
  TOrder* Before = Ball->CurrentOrder;
  ASSERT_NE(Before, nullptr);
  Ball->SetOrder(22, 0, 0, 0, 0);
  Ball->SetOrder(-1, 0, 0, 0, 0);
  EXPECT_EQ(Ball->CurrentOrder, Before);
}

// The first parameter ends up in Param3, the next two in Param1 and Param2, and the code keeps its
// low seven bits: 200 & 127 = 72. Cancelling removes an order of kind 4 at once, whereas kind 13
// stays and is moved to state 10.
TEST_F(OrdersTest, BuilderFieldsAndCancelRules) {
  Ball->SetOrder(3, 7, 8, 9, 200);
  ASSERT_NE(Ball->CurrentOrder, nullptr);
  EXPECT_EQ(Ball->CurrentOrder->Param1, 8);
  EXPECT_EQ(Ball->CurrentOrder->Param2, 9);
  EXPECT_EQ(Ball->CurrentOrder->Param3, 7);
  EXPECT_EQ(Ball->CurrentOrder->Phase, 2);
  EXPECT_EQ(Ball->CurrentOrder->Code, 200 & 127);
  EXPECT_EQ(Ball->CurrentOrder->Next, nullptr);
  Ball->SetOrder(13, 0, 0, 0, 0);
  Ball->CancelOrder();
  ASSERT_NE(Ball->CurrentOrder, nullptr);
  EXPECT_EQ(Ball->CurrentOrder->State, 10);
  Ball->SetOrder(4, 0, 0, 0, 0);
  Ball->CancelOrder();
  EXPECT_EQ(Ball->CurrentOrder, nullptr);
}

// Each new order gives the previous one back, so ten in a row leave the count unchanged. Releasing
// the ball returns its last order, one fewer in use.
TEST_F(OrdersTest, OrdersReturnToThePool) {
  const int32_t Used = W.K->Orders.UsedCount;
  for (int I = 0; I < 10; ++I) Ball->SetOrder(4, 0, 0, 0, 0);
  EXPECT_EQ(W.K->Orders.UsedCount, Used);
  Ball->SetDead(true);
  EXPECT_EQ(W.K->Orders.UsedCount, Used - 1);
}

// Here both ends belong to the range, so 10 and 20 match, unlike the strict bounds of ChooseBonus.
TEST_F(OrdersTest, FindRangeValueIsInclusive) {
  SpecialRanges = {{2, 10, 20, 0, 33}};
  EXPECT_EQ(FindRangeValue(10), 33);
  EXPECT_EQ(FindRangeValue(20), 33);
  EXPECT_EQ(FindRangeValue(21), -1);
  // The ranges are global and would otherwise be seen by later tests.
  SpecialRanges.clear();
}

}  // namespace

namespace {

TEST_F(OrdersTest, SplintersLeaveTheSourceCentreAtRandomHeadingsInTheirNation) {
  test_world::TClassShape Chip = test_world::CapsuleShape(157);
  Chip.Width = 8;
  Chip.Height = 8;
  Chip.Bounds = Rect(0, 0, 8, 8);
  W.DefineClass(6, Chip);
  // Two splinters are made per class and the -1 entry gives none, so the result is four. Each
  // starts centred on the brick: 100 + 16 - 4 = 112 and 100 + 8 - 4 = 104.
  Brick->Splinter(Brick, 2, {157, -1, 157});
  TGPNation* N = W.Nation(6);
  ASSERT_EQ(N->NationObjects.Count(), 4);
  for (TGPObject* S : N->NationObjects) {
    EXPECT_EQ(S->GetX(), 100 + 16 - 4);
    EXPECT_EQ(S->GetY(), 100 + 8 - 4);
    EXPECT_LT(S->DGCDirection, 255);
    EXPECT_GE(S->GetDGCSpeed(), S->GetDGCMinSpeed());
  }
}

// The event is raised on the ball with the brick as source, and the handler gets the brick as
// sender and the ball as destination.
TEST_F(OrdersTest, SplinterEventNamesSourceAndDestination) {
  TGPStructure* SeenSender = nullptr;
  TGPStructure* SeenDest = nullptr;
  Ball->OnGPSplinterEvent = [&](TGPStructure* S, TGPStructure* D, const std::vector<int32_t>&,
                                const std::vector<int32_t>& Classes) {
    SeenSender = S;
    SeenDest = D;
    EXPECT_EQ(Classes.size(), 3u);
  };
  Ball->DoSplinterEvent(Brick, {2, 2, 2}, {62, 62, 62});
  EXPECT_EQ(SeenSender, Brick);
  EXPECT_EQ(SeenDest, Ball);
}

// The number picks the property: 2 and 3 set the position, 4 and 5 the attachment offsets, which
// may be negative. Number 6 returns the object to its pool, so it comes last.
TEST_F(OrdersTest, ObjectParametersPlaceAndRelease) {
  Ball->SetParam(2, 40);
  Ball->SetParam(3, 50);
  Ball->SetParam(4, 7);
  Ball->SetParam(5, -3);
  EXPECT_EQ(Ball->GetX(), 40);
  EXPECT_EQ(Ball->GetY(), 50);
  EXPECT_EQ(Ball->AttachOffsetX, 7.0);
  EXPECT_EQ(Ball->AttachOffsetY, -3.0);
  Ball->SetParam(6, 0);
  EXPECT_TRUE(Ball->IsPooled());
}

}  // namespace
