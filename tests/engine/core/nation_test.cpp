// Nations: caps, releasing the oldest objects, snapping, and objects made while the nation moves.
#include "engine/core/nation.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object_orders.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;

class NationTest : public ::testing::Test {
 protected:
  void SetUp() override { W.DefineStandardClasses(); }
  TTestWorld W;
};

// Twelve objects under a cap of 10 leave two too many, and the first two made go back to the pool.
// A cap of -1 afterwards releases nothing.
TEST_F(NationTest, LoweringTheCapReleasesTheOldestObjects) {
  TGPNation* N = W.Nation(0);
  std::vector<TGPObject*> Made;
  for (int I = 0; I < 12; ++I) Made.push_back(W.Spawn(0, 12, 10 + I * 40, 10));
  N->SetMaxObjects(10);
  EXPECT_EQ(N->NationObjects.Count(), 10);
  EXPECT_TRUE(Made[0]->IsPooled());
  EXPECT_TRUE(Made[1]->IsPooled());
  EXPECT_FALSE(Made[2]->IsPooled());
  N->SetMaxObjects(-1);
  EXPECT_EQ(N->NationObjects.Count(), 10);
}

// The last argument of SpawnObject says whether the cap applies. With a cap of 1 the second spawn
// is refused, while the third ignores the cap and brings the count to 2. Class -1 gives null even
// without the cap.
TEST_F(NationTest, CapOnlyBindsWhenAsked) {
  TGPNation* N = W.Nation(1);
  N->SetMaxObjects(1);
  EXPECT_NE(N->SpawnObject(10, 10, 42, false, true), nullptr);
  EXPECT_EQ(N->SpawnObject(50, 10, 42, false, true), nullptr);
  EXPECT_NE(N->SpawnObject(90, 10, 42, false, false), nullptr);
  EXPECT_EQ(N->NationObjects.Count(), 2);
  EXPECT_EQ(N->SpawnObject(90, 10, -1, false, false), nullptr);
}

// The corner of the bounds lands on the cell's corner, not the object's own position. 100 falls in
// the cell starting at 64, and 64 - 4 = 60; 200 falls in the one starting at 192, and 192 - 2 =
// 190.
TEST_F(NationTest, SnapAlignsTheBoundsToTheCell) {
  test_world::TClassShape S = test_world::BrickShape(13);
  S.Bounds = Rect(4, 2, 28, 14);
  W.DefineClass(0, S);
  TGPObject* O = W.Nation(0)->SpawnObject(100, 200, 13, true, false);
  ASSERT_NE(O, nullptr);
  EXPECT_EQ(O->GetX(), 60);
  EXPECT_EQ(O->GetY(), 190);
}

TEST_F(NationTest, ObjectsMadeDuringTheMoveMoveInTheSameTick) {
  // The step below captures nothing and so reaches the nation and the counter through statics.
  // They outlive the test and are set anew on each run.
  static TGPNation* N = nullptr;
  N = W.Nation(1);
  static int Made = 0;
  Made = 0;
  const TBehaviourFunction Wanderer = OrderStep(7);
  SetOrderStep(7, [](TGPObject* O, uint8_t, const TRect&, TListGPObject*) {
    ++O->BehaviourState;
    // Only the first step makes a child; otherwise each child would make another during the same
    // walk and the move would not end.
    if (Made++ == 0) {
      TGPObject* Child = N->SpawnObject(200, 10, 42, false, false);
      Child->SetOrder(7, 0, 0, 0, 0);
    }
  });
  TGPObject* First = W.Spawn(1, 42, 10, 10);
  First->SetOrder(7, 0, 0, 0, 0);
  W.Play();
  W.Tick();
  // The step table is shared between tests, so the saved step is put back before an assertion can
  // leave the test early.
  SetOrderStep(7, Wanderer);
  ASSERT_EQ(N->NationObjects.Count(), 2);
  EXPECT_EQ(Made, 2);
}

// With a lifetime of 0 the first object is released by its own move and drops out of the list
// being walked. The one behind it shifts forward and must still be moved, which its Age of 1
// proves.
TEST_F(NationTest, AnObjectReleasedDuringTheMoveDoesNotMakeTheNextOneSkipItsTurn) {
  test_world::TClassShape S = test_world::CapsuleShape(43);
  S.Lifetime = 0;
  W.DefineClass(1, S);
  TGPObject* Doomed = W.Spawn(1, 43, 10, 10);
  TGPObject* Next = W.Spawn(1, 42, 100, 10);
  Doomed->SetOrder(0, 0, 0, 0, 0);
  Next->SetOrder(0, 0, 0, 0, 0);
  W.Play();
  W.Tick();
  EXPECT_TRUE(Doomed->IsPooled());
  EXPECT_EQ(Next->Age, 1u);
}

TEST_F(NationTest, AnObjectReleasedAndHandedStraightBackDoesNotMakeTheOthersSkipTheirTurn) {
  // The first object's step releases it and makes a new one in the same nation: the pool
  // gives the same object back, now at the end of the list.
  static TGPNation* N = nullptr;
  N = W.Nation(1);
  static std::vector<TGPObject*> Moved;
  Moved.clear();
  static bool Reborn = false;
  Reborn = false;
  const TBehaviourFunction Saved = OrderStep(7);
  SetOrderStep(7, [](TGPObject* O, uint8_t, const TRect&, TListGPObject*) {
    Moved.push_back(O);
    // Later calls only record the object, so the release and rebirth happen once, and the reborn
    // object's own turn ends here.
    if (Reborn) return;
    Reborn = true;
    O->SetDead(true);
    TGPObject* Again = N->SpawnObject(300, 10, 42, false, false);
    // A failure here leaves only this lambda, not the test, so the code after the tick still runs.
    ASSERT_EQ(Again, O) << "the pool hands the same object back";
    Again->SetOrder(7, 0, 0, 0, 0);
  });
  std::vector<TGPObject*> Made;
  for (int32_t I = 0; I < 4; ++I) {
    Made.push_back(W.Spawn(1, 42, 10 + I * 40, 10));
    Made.back()->SetOrder(7, 0, 0, 0, 0);
  }
  W.Play();
  W.Tick();
  SetOrderStep(7, Saved);
  // Made[0] released, then Made[1..3] in order, then the new object (Made[0] again) at the end.
  EXPECT_EQ(Moved, (std::vector<TGPObject*>{Made[0], Made[1], Made[2], Made[3], Made[0]}));
}

}  // namespace
