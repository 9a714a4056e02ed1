// Placed objects and brick builders under real kernel ticks in the 576-pixel field: the brick
// line of a dying builder (snapped to the grid, ended by the field and by the nation's limit),
// the layer's row of bricks behind it, the sweeper, the drift field, objects that rise, fall,
// settle, live for a time or die at once. Laid bricks join the brick nation and count for the
// end of the level.
#include "engine/core/brick_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/other_behaviours.h"
#include "engine/resources/slides.h"
#include "tests/engine/core/support/behaviour_world.h"

namespace {

using test_world::TBehaviourWorld;
using TPlaces = std::vector<std::pair<int32_t, int32_t>>;

class BrickBuildersTest : public ::testing::Test {
 protected:
  TPlaces Places(int32_t IDClass, const TGPObject* Except = nullptr) {
    TPlaces P;
    for (TGPObject* O : B.Objects(0, IDClass))
      if (O != Except) P.emplace_back(O->GetX(), O->GetY());
    return P;
  }
  void ClearBricks() {
    while (!W.Nation(0)->NationObjects.IsEmpty()) W.Nation(0)->NationObjects[0]->SetDead(true);
  }
  // Every map cell that lists Obj is one that it covers now (and at least one does).
  bool ListedOnlyWhereItIs(const TGPObject* Obj) {
    int32_t Listed = 0;
    for (int32_t I = 0; I < W.Map->CellCount(); ++I) {
      if (!W.Map->GetCell(I)->Objects.Contains(const_cast<TGPObject*>(Obj))) continue;
      ++Listed;
      const int32_t Col = I % W.Map->MapWidth;
      const int32_t Row = I / W.Map->MapWidth;
      auto Covers = [](int32_t C, int32_t From, int32_t Span, int32_t Size) {
        for (int32_t D = 0; D <= Span; ++D)
          if ((From + D) % Size == C) return true;
        return false;
      };
      if (!Covers(Col, Obj->CellX, Obj->CellSpanX, W.Map->MapWidth) ||
          !Covers(Row, Obj->CellY, Obj->CellSpanY, W.Map->MapHeight))
        return false;
    }
    return Listed > 0;
  }
  int32_t CellsListing(const TGPObject* Obj) {
    int32_t N = 0;
    for (int32_t I = 0; I < W.Map->CellCount(); ++I)
      if (W.Map->GetCell(I)->Objects.Contains(const_cast<TGPObject*>(Obj))) ++N;
    return N;
  }

  TBehaviourWorld B;
  test_world::TTestWorld& W = B.W;
};

TEST_F(BrickBuildersTest, BrickLineRunsFromTheBuilderToTheFieldsEdge) {
  B.Define(0, 13, 64, 64);
  TGPGeneralObject* D = B.Define(2, 40, 32, 32);
  struct Case {
    int32_t Class, Direction;
    bool Seed;  // one active brick of class 13 stands in the field
    TPlaces Expected;
  };
  const Case Cases[] = {
      {13, 1, false, {{448, 64}, {512, 64}}},  // the next would end at 640
      {13, 2, false, {{448, 64}, {448, 0}}},   // upward, to the top
      {13, 3, false, {{448, 64}}},             // no such direction: the first brick only
      {0, 1, true, {{448, 64}, {512, 64}}},    // the class of the only active brick
      {0, 1, false, {}},                       // no brick to copy: nothing laid
  };
  for (const Case& C : Cases) {
    TGPObject* Seed = C.Seed ? B.Brick(0, 320, 13) : nullptr;
    D->AddParamInt1 = C.Class;
    D->AddParamInt2 = C.Direction;
    TGPObject* Builder = B.With(2, 40, 500, 100, 12);
    Builder->AnimationColumn = 0;
    W.Tick();
    EXPECT_FALSE(Builder->IsPooled()) << "waits for the end of its animation";
    Builder->AnimationColumn = 2;  // the last of its 3 lines
    W.Tick();
    EXPECT_TRUE(Builder->IsPooled());
    EXPECT_EQ(Places(13, Seed), C.Expected) << C.Class << "/" << C.Direction;
    EXPECT_EQ(B.DestructibleBricks(), static_cast<int32_t>(C.Expected.size()) + (C.Seed ? 1 : 0));
    ClearBricks();
  }
}

TEST_F(BrickBuildersTest, BrickLineEndsWhereTheNationRefusesABrick) {
  B.Define(0, 13, 64, 64);
  TGPGeneralObject* D = B.Define(2, 40, 32, 32);
  D->AddParamInt1 = 13;
  D->AddParamInt2 = 2;
  W.Nation(0)->SetMaxObjects(1);
  TGPObject* Builder = B.With(2, 40, 500, 300, 12);
  Builder->AnimationColumn = 2;
  W.Tick();
  EXPECT_EQ(Places(13), (TPlaces{{448, 256}}));
}

TEST_F(BrickBuildersTest, LayerLeavesARowOfBricksBehindItAndDiesOutsideTheField) {
  B.Define(2, 41, 32, 16);
  struct Case {
    int32_t StartX, Heading, Row, FirstX, Spacing, Count;
  };
  // Bricks of 32 x 16 are laid 30 x 14 apart: each time the layer has moved 32 pixels.
  const Case Cases[] = {
      {544, 128, 1, 544, -32, 17},  // from the right edge, the first brick just to its right
      {0, 0, 0, 2, 32, 17},
  };
  for (const Case& C : Cases) {
    // The level start hands the brick handlers to every brick the nation makes later.
    W.Nation(0)->AddEventBinding(2, 0, {}, 3, 2, [](TGPStructure*) {});
    TGPObject* Seed = B.Brick(10, 10);  // the brick to copy
    TGPObject* L = B.With(2, 41, C.StartX, 200, 19, C.Heading);
    W.Tick(8);
    EXPECT_EQ(L->AnimationRow, C.Row);
    EXPECT_EQ(L->LayClass, 12);
    EXPECT_EQ(Places(12, Seed).size(), 0u) << "not yet a brick further";
    W.Tick();
    EXPECT_EQ(Places(12, Seed), (TPlaces{{C.FirstX, 209}})) << C.Heading;
    for (int32_t I = 0; I < 300 && !L->IsPooled(); ++I) W.Tick();
    EXPECT_TRUE(L->IsPooled());
    const TPlaces Laid = Places(12, Seed);
    ASSERT_EQ(static_cast<int32_t>(Laid.size()), C.Count) << C.Heading;
    for (int32_t I = 0; I < C.Count; ++I)
      EXPECT_EQ(Laid[static_cast<size_t>(I)], std::make_pair(C.FirstX + I * C.Spacing, 209)) << I;
    EXPECT_EQ(B.DestructibleBricks(), C.Count + 1);
    for (TGPObject* O : B.Objects(0, 12)) EXPECT_TRUE(static_cast<bool>(O->OnGPEndVibration));
    EXPECT_EQ(CellsListing(L), 0);
    ClearBricks();
  }
}

TEST_F(BrickBuildersTest, LayerGoingUpLaysItsColumnBelowIt) {
  B.Define(2, 41, 32, 16);
  TGPObject* Seed = B.Brick(10, 10);
  TGPObject* L = B.With(2, 41, 300, 500, 19, 192);
  W.Tick();
  EXPECT_EQ(L->AnimationRow, 2);
  // Its start is taken along X but measured along Y: here the first brick comes at once.
  EXPECT_EQ(Places(12, Seed), (TPlaces{{301, 516}}));
  for (int32_t I = 0; I < 300 && !L->IsPooled(); ++I) W.Tick();
  EXPECT_TRUE(L->IsPooled());
  const TPlaces Laid = Places(12, Seed);
  ASSERT_GE(Laid.size(), 3u);
  for (size_t I = 0; I < Laid.size(); ++I) {
    EXPECT_EQ(Laid[I], std::make_pair(301, 516 - 16 * static_cast<int32_t>(I))) << I;
  }
  EXPECT_GE(Laid.back().second, 0);
}

TEST_F(BrickBuildersTest, LayerWithoutABrickToCopyLaysNothing) {
  B.Define(2, 41, 32, 16);
  TGPObject* L = B.With(2, 41, 544, 200, 19, 128);
  for (int32_t I = 0; I < 300 && !L->IsPooled(); ++I) W.Tick();
  EXPECT_TRUE(L->IsPooled());
  EXPECT_TRUE(W.Nation(0)->NationObjects.IsEmpty());
}

TEST_F(BrickBuildersTest, SweeperDestroysEveryBrickItTouchesWithoutScore) {
  B.Define(2, 68, 48, 24);
  B.Define(0, 27, 32, 16, 4.0, 8.0, /*Toughness*/ 256);
  TGPObject* Bricks[] = {B.Brick(100, 104), B.Brick(200, 104), B.Brick(300, 104, 27)};
  TGPObject* Wall = W.Spawn(0, 112, 400, 104);
  TGPObject* Above = B.Brick(100, 60);
  TGPObject* S = B.With(2, 68, 0, 100, 21, 0);
  for (int32_t I = 0; I < 300 && !S->IsPooled(); ++I) W.Tick();
  EXPECT_TRUE(S->IsPooled());
  for (TGPObject* O : Bricks) EXPECT_TRUE(O->IsPooled());
  EXPECT_FALSE(Wall->IsPooled());
  EXPECT_FALSE(Above->IsPooled());
  EXPECT_EQ(W.Score(), 0);
}

TEST_F(BrickBuildersTest, DriftFieldSetsTheBallsInItsAreaDrifting) {
  TGPGeneralObject* D = B.Define(2, 38, 64, 32, 4.0, 8.0, 1, /*super speed*/ 1);
  struct Case {
    int32_t Mode;
    bool On, Below, Corner;
  };
  const Case Cases[] = {
      {0, true, false, false},  // the object's bounds
      {1, true, false, true},   // reaching half a pattern up and left
      {2, true, true, true},    // every ball in its map cells
      {7, true, false, false},  // an unknown mode counts as its bounds
  };
  const uint32_t P = (30u << 24) | (10u << 16);
  for (const Case& C : Cases) {
    D->AddParamInt2 = C.Mode;
    TGPObject* F = B.With(2, 38, 200, 200, 14);
    F->SetSlideBehaviourParam(static_cast<int32_t>(P));
    TGPObject* On = B.StillBall(210, 210);
    TGPObject* Below = B.StillBall(200, 250);
    TGPObject* Corner = B.StillBall(170, 186);
    TGPObject* Steady = B.StillBall(230, 210);
    for (TGPObject* Ball : {On, Below, Corner, Steady}) Ball->KindFlags = ObjectKind::Spin;
    Steady->KindFlags |= ObjectKind::Steady;
    W.Tick();
    const std::pair<TGPObject*, bool> Expect[] = {{On, C.On}, {Below, C.Below}, {Corner, C.Corner}, {Steady, false}};
    for (const auto& [Ball, Drifts] : Expect) {
      EXPECT_EQ((Ball->KindFlags & ObjectKind::Drift) != 0, Drifts) << C.Mode;
      if (!Drifts) continue;
      EXPECT_EQ(Ball->KindFlags & ObjectKind::Spin, 0u);
      EXPECT_NE(Ball->KindFlags & ObjectKind::SuperSpeed, 0u);
      EXPECT_EQ(Ball->BehaviourLimit, 30);
      EXPECT_EQ(Ball->BehaviourCounter, 0);
    }
    const uint32_t BallParam = static_cast<uint32_t>(On->SlideBehaviourParam());
    EXPECT_EQ(BallParam & 0xFFFF0000u, P);
    const int32_t Turn = static_cast<int16_t>(BallParam & 0xFFFFu);
    EXPECT_TRUE((Turn >= 0 && Turn <= 4) || (Turn >= -9 && Turn <= -5)) << Turn;
    for (TGPObject* Ball : {On, Below, Corner, Steady}) {
      Ball->KindFlags = 0;
      Ball->SetDead(true);
    }
    F->SetDead(true);
  }
}

TEST_F(BrickBuildersTest, RiserComesUpFromTheBottomAndSettlesAboveThePaddleLine) {
  B.Define(2, 39, 32, 16);
  TGPObject* R = B.With(2, 39, 100, 100, 16);
  R->KindFlags |= ObjectKind::Hidden;
  W.Tick();
  EXPECT_EQ(R->GetY(), 576 - 5);
  EXPECT_GE(R->GetX(), 0);
  EXPECT_LT(R->GetX(), 576 - 32);
  EXPECT_GE(R->DGCDirection, 34);
  EXPECT_LE(R->DGCDirection, 78);
  EXPECT_TRUE(ListedOnlyWhereItIs(R));
  int32_t Ticks = 0;
  int32_t LastY = R->GetY();
  while (R->SlideCondition() != 4 && Ticks++ < 200) {
    W.Tick();
    EXPECT_LE(R->GetY(), LastY);
    LastY = R->GetY();
    EXPECT_TRUE(ListedOnlyWhereItIs(R));
  }
  EXPECT_EQ(R->SlideCondition(), 4);
  EXPECT_LE(R->GetY(), 490 - 16 / 4 - 10);
  EXPECT_EQ(R->KindFlags & ObjectKind::Hidden, 0u);
  EXPECT_FALSE(R->IsPooled());
}

TEST_F(BrickBuildersTest, RiserWiderThanTheFieldStartsAtItsLeftEdge) {
  B.Define(2, 37, 600, 16);
  TGPObject* R = B.With(2, 37, 100, 100, 16);
  W.Tick();
  EXPECT_EQ(R->GetX(), 0);
  EXPECT_EQ(R->GetY(), 571);
}

TEST_F(BrickBuildersTest, FallingObjectLeavesTheBottomAndDies) {
  B.Define(2, 39, 32, 16);
  TGPObject* F = B.With(2, 39, 200, 300, 18);
  W.Tick();
  EXPECT_EQ(F->GetY(), 300);
  EXPECT_EQ(CellsListing(F), 4);  // the 2 x 2 cells where it was made, until it moves
  int32_t LastY = 300;
  for (int32_t I = 0; I < 200 && !F->IsPooled(); ++I) {
    W.Tick();
    if (F->IsPooled()) break;
    EXPECT_GT(F->GetY(), LastY);
    LastY = F->GetY();
    EXPECT_EQ(CellsListing(F), 0);  // nothing collides with what falls away
  }
  EXPECT_TRUE(F->IsPooled());
  EXPECT_GE(LastY, 576);
  EXPECT_EQ(CellsListing(F), 0);
}

TEST_F(BrickBuildersTest, TimedObjectDiesWhenItsTimeIsUpAndTheNextGetsAFullTime) {
  B.Define(2, 36, 32, 16, 4.0, 8.0, 1, /*class timer*/ 11);
  for (int32_t Round = 0; Round < 2; ++Round) {
    TGPObject* O = B.With(2, 36, 200, 200, 13);
    W.Tick(10);
    EXPECT_FALSE(O->IsPooled()) << Round;
    W.Tick();
    EXPECT_TRUE(O->IsPooled()) << Round;
  }
}

TEST_F(BrickBuildersTest, ObjectOrderedToDieGoesOnItsFirstTick) {
  B.Define(2, 36, 32, 16);
  TGPObject* O = B.With(2, 36, 200, 200, 20);
  W.Tick();
  EXPECT_TRUE(O->IsPooled());
}

TEST_F(BrickBuildersTest, AnimatedObjectSettlesAtItsLastColumnUnlessABallIsOnIt) {
  B.Define(2, 100, 32, 16);
  struct Case {
    int32_t Column;
    bool BallOn;
    uint32_t Carried;
    int32_t Slide;
    bool Hidden;
  };
  const Case Cases[] = {
      {0, false, 0, 1, true},  {1, false, 0, 1, true},
      {2, false, 0, 4, false}, {2, true, 0, 1, false},
      {2, false, ObjectKind::Held, 2, false}, {2, true, ObjectKind::HeldRandom, 2, false},
  };
  for (const Case& C : Cases) {
    TGPObject* O = W.Spawn(2, 100, 300, 100);
    O->SetSlideIndex(1);  // a reused object keeps the slide it settled in
    O->SetOrder(11, -1, -1, -1, -1);
    O->KindFlags |= ObjectKind::Hidden | C.Carried;
    O->AnimationColumn = C.Column;
    TGPObject* Ball = C.BallOn ? B.StillBall(305, 100) : nullptr;
    W.Tick();
    EXPECT_EQ(O->SlideCondition(), C.Slide) << C.Column << C.BallOn;
    EXPECT_EQ((O->KindFlags & ObjectKind::Hidden) != 0, C.Hidden) << C.Column << C.BallOn;
    O->KindFlags = 0;
    O->SetDead(true);
    if (Ball != nullptr) Ball->SetDead(true);
  }
}

TEST(BrickBuilderHelpers, FitsInFieldOnlyWhenWhollyInside) {
  const TRect Field = Rect(0, 0, 576, 576);
  EXPECT_TRUE(FitsInField(Rect(0, 0, 30, 14), Field));
  EXPECT_TRUE(FitsInField(Rect(546, 562, 576, 576), Field));
  EXPECT_FALSE(FitsInField(Rect(547, 0, 577, 14), Field));
  EXPECT_FALSE(FitsInField(Rect(-1, 0, 29, 14), Field));
  EXPECT_FALSE(FitsInField(Rect(600, 0, 630, 14), Field));
  EXPECT_FALSE(FitsInField(Rect(10, 10, 10, 20), Field));
}

}  // namespace
