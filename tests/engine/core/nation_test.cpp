// Nations: caps, releasing the oldest objects, snapping, and objects made while the nation moves.
#include "engine/core/nation.h"

#include <gtest/gtest.h>

#include "engine/core/object_orders.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;

class NationTest : public ::testing::Test {
 protected:
  void SetUp() override { W.DefineStandardClasses(); }
  TTestWorld W;
};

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

TEST_F(NationTest, CapOnlyBindsWhenAsked) {
  TGPNation* N = W.Nation(1);
  N->SetMaxObjects(1);
  EXPECT_NE(N->SpawnObject(10, 10, 42, false, true), nullptr);
  EXPECT_EQ(N->SpawnObject(50, 10, 42, false, true), nullptr);
  EXPECT_NE(N->SpawnObject(90, 10, 42, false, false), nullptr);
  EXPECT_EQ(N->NationObjects.Count(), 2);
  EXPECT_EQ(N->SpawnObject(90, 10, -1, false, false), nullptr);
}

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
  static TGPNation* N = nullptr;
  N = W.Nation(1);
  static int Made = 0;
  Made = 0;
  const TBehaviourFunction Wanderer = OrderStep(7);
  SetOrderStep(7, [](TGPObject* O, uint8_t, const TRect&, TListGPObject*) {
    ++O->BehaviourState;
    if (Made++ == 0) {
      TGPObject* Child = N->SpawnObject(200, 10, 42, false, false);
      Child->SetOrder(7, 0, 0, 0, 0);
    }
  });
  TGPObject* First = W.Spawn(1, 42, 10, 10);
  First->SetOrder(7, 0, 0, 0, 0);
  W.Play();
  W.Tick();
  SetOrderStep(7, Wanderer);
  ASSERT_EQ(N->NationObjects.Count(), 2);
  EXPECT_EQ(Made, 2);
}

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

}  // namespace
