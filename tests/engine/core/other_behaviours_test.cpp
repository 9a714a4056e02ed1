// Shots, wanderers, hunters, turning wanderers, homing missiles and floor guards under real
// kernel ticks in the 576-pixel field: where shots die and what they strike (blast, breaker),
// the bounce in the upper field, the hunter's aim, a missile's lock (and its loss when the
// target is released and reused), and the floor guard's slide, stillness and lifetime.
#include "engine/core/other_behaviours.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/data_fields.h"
#include "engine/core/object_tuning.h"
#include "engine/resources/slides.h"
#include "tests/engine/core/support/behaviour_world.h"

namespace {

using test_world::TBehaviourWorld;

class OtherBehavioursTest : public ::testing::Test {
 protected:
  TBehaviourWorld B;
  test_world::TTestWorld& W = B.W;
};

int32_t HeadingDelta(int32_t From, int32_t To) {
  int32_t D = (To - From) & 255;
  return D > 127 ? D - 256 : D;
}

TEST_F(OtherBehavioursTest, OrderKindsSixToTwentyOneHaveTheirSteps) {
  EXPECT_EQ(OrderStep(6), &MoveShot);
  EXPECT_EQ(OrderStep(7), &MoveWanderer);
  EXPECT_EQ(OrderStep(8), &MoveFloorGuard);
  EXPECT_EQ(OrderStep(9), &MoveHunter);
  EXPECT_EQ(OrderStep(10), &MoveTurningWanderer);
  EXPECT_EQ(OrderStep(15), &MoveHomingMissile);
  EXPECT_EQ(OrderStep(17), &MoveFloorGuardSettling);
  for (int32_t K = 6; K <= 21; ++K) EXPECT_NE(OrderStep(K), nullptr) << K;
}

TEST_F(OtherBehavioursTest, ShotAtTheTopOrTheBottomDiesWithoutHitting) {
  B.Define(5, 4, 8, 16);
  struct Case {
    int32_t Y, Heading;
    double Speed;
  };
  const Case Cases[] = {{4, 192, 4.0}, {5, 192, 8.0}, {504, 64, 8.0}, {508, 64, 4.0}};
  for (const Case& C : Cases) {
    TGPObject* Brick = B.Brick(96, C.Heading == 192 ? 0 : 500);
    TGPObject* S = B.Shot(4, 100, C.Y, C.Heading);
    S->SetDGCSpeed(C.Speed);
    W.Tick();
    EXPECT_TRUE(S->IsPooled()) << C.Y;
    EXPECT_EQ(W.Score(), 0) << C.Y;
    EXPECT_FALSE(Brick->Vibration.VibrationActive) << C.Y;
    Brick->SetDead(true);
  }
}

TEST_F(OtherBehavioursTest, ShotStrikesABrickAndDies) {
  B.Define(5, 4, 8, 16);
  TGPObject* Brick = B.Brick(96, 180);
  TGPObject* S = B.Shot(4, 100, 198);
  W.Tick();
  EXPECT_TRUE(S->IsPooled());
  EXPECT_EQ(W.Score(), 50);
  EXPECT_TRUE(Brick->Vibration.VibrationActive);
  EXPECT_EQ(Brick->AnimationColumn, 0);
}

TEST_F(OtherBehavioursTest, ShotWithoutAWeaponFliesThrough) {
  B.Define(5, 4, 8, 16);
  B.Brick(96, 180);
  TGPObject* S = B.Shot(4, 100, 198);
  S->Weapon = nullptr;
  W.Tick();
  EXPECT_FALSE(S->IsPooled());
  EXPECT_EQ(W.Score(), 0);
}

TEST_F(OtherBehavioursTest, BlastOfAShotReachesABrickBesideTheOneItHits) {
  B.Define(5, 5, 8, 16, 4.0, 8.0, /*Toughness (blast reach)*/ 20);
  TGPObject* Hit = B.Brick(96, 180);
  TGPObject* Beside = B.Brick(100 - 15 - 32, 180);  // its right edge 15 pixels from the shot
  TGPObject* Far = B.Brick(108 + 25, 180);          // 25 pixels away: outside the blast
  TGPObject* S = B.Shot(5, 100, 198);
  W.Tick();
  EXPECT_TRUE(S->IsPooled());
  EXPECT_TRUE(Hit->Vibration.VibrationActive);
  EXPECT_TRUE(Beside->Vibration.VibrationActive);
  EXPECT_FALSE(Far->Vibration.VibrationActive);
  EXPECT_EQ(W.Score(), 100);
}

TEST_F(OtherBehavioursTest, BreakerShotDestroysBricksWithoutScoreAndStopsAtTheFirstWall) {
  B.Define(5, 10, 8, 16);
  TGPObject* Row[] = {B.Brick(96, 300), B.Brick(96, 260), B.Brick(96, 220)};
  TGPObject* Wall = W.Spawn(0, 112, 96, 150);
  TGPObject* Behind = B.Brick(96, 100);
  TGPObject* S = B.Shot(10, 100, 340);
  S->SetDGCSpeed(8.0);
  for (int32_t I = 0; I < 40 && !S->IsPooled(); ++I) W.Tick();
  EXPECT_TRUE(S->IsPooled());
  for (TGPObject* R : Row) EXPECT_TRUE(R->IsPooled());
  EXPECT_FALSE(Wall->IsPooled());
  EXPECT_FALSE(Behind->IsPooled());
  EXPECT_EQ(W.Score(), 0);
}

TEST_F(OtherBehavioursTest, WandererBouncesInsideTheUpperField) {
  B.Define(2, 32, 32, 16);
  struct Case {
    int32_t X, Y, Heading, ExpX, ExpY, ExpHeading;
  };
  // The lower limit is the paddle line (490) less 110; the field is 576 wide.
  const Case Cases[] = {
      {200, 361, 64, 200, 380 - 16, 192},  // Y + height reaches 381
      {2, 200, 128, 0, 200, 0},
      {542, 200, 0, 576 - 32, 200, 128},
      {200, 2, 192, 200, 0, 64},
  };
  for (const Case& C : Cases) {
    TGPObject* O = B.With(2, 32, C.X, C.Y, 7, C.Heading, 4.0);
    O->BehaviourTicks = 0;  // no timed turn in this tick
    W.Tick();
    EXPECT_EQ(O->GetX(), C.ExpX) << C.X << "," << C.Y;
    EXPECT_EQ(O->GetY(), C.ExpY) << C.X << "," << C.Y;
    // Reflected, then turned by a small random amount.
    const int32_t D = HeadingDelta(C.ExpHeading, O->DGCDirection);
    EXPECT_GE(D, -4) << C.X << "," << C.Y;
    EXPECT_LE(D, 1) << C.X << "," << C.Y;
    O->SetDead(true);
  }
}

TEST_F(OtherBehavioursTest, WandererTurnsAtRandomEverySixtyOneTicks) {
  B.Define(2, 32, 32, 16);
  TGPObject* O = B.With(2, 32, 250, 150, 7, 0, 0.0);
  O->FixedMinSpeed = 0;  // stands in place, so that no edge interferes
  O->SetDGCSpeed(0.0);
  O->BehaviourTicks = 0;
  W.Tick(60);
  EXPECT_EQ(O->BehaviourTicks, 60);
  EXPECT_EQ(O->DGCDirection, 0);
  W.Tick();
  EXPECT_EQ(O->BehaviourTicks, 0);
}

TEST_F(OtherBehavioursTest, HunterAimsBesideAFreeBallInTheUpperFieldOnly) {
  B.Define(2, 34, 32, 16);
  struct Case {
    int32_t BallY;
    uint32_t BallFlags;
    int32_t Ticks;
    bool Aims;
  };
  const Case Cases[] = {
      {100, 0, 150, true},
      {100, ObjectKind::HeldRandom, 150, false},  // held on the paddle
      {380, 0, 150, false},                       // at the lower limit of the upper field
      {379, 0, 150, true},
      {100, 0, 149, false},                       // not yet hunting
  };
  for (const Case& C : Cases) {
    TGPObject* Ball = B.StillBall(400, C.BallY);
    Ball->KindFlags |= C.BallFlags;
    TGPObject* H = B.With(2, 34, 200, 200, 9, 0, 4.0);
    H->BehaviourTicks = C.Ticks;
    W.Tick();
    const int32_t Aim = (VectorToAngle256(400 - 200, C.BallY - 200) + 40) & 255;
    if (C.Aims) {
      EXPECT_EQ(H->DGCDirection, Aim) << C.BallY;
    } else {
      const int32_t D = HeadingDelta(0, H->DGCDirection);
      EXPECT_GE(D, -2) << C.BallY;
      EXPECT_LE(D, 1) << C.BallY;
    }
    H->SetDead(true);
    Ball->KindFlags = 0;
    Ball->SetDead(true);
  }
}

TEST_F(OtherBehavioursTest, TurningWandererTurnsByItsAngleAndDropsSteadyAtItsLimit) {
  B.Define(2, 33, 32, 16);
  TGPObject* O = B.With(2, 33, 250, 150, 10, 0, 1.0);
  O->SetSlideBehaviourParam(static_cast<int32_t>((5u << 24) | (20u << 16)));
  O->KindFlags |= ObjectKind::Steady;
  O->BehaviourLimit = 4;
  int32_t Before = O->DGCDirection;
  for (int32_t I = 0; I < 6; ++I) {
    W.Tick();
    EXPECT_EQ(O->DGCDirection, (Before + O->Angle) & 255) << I;
    EXPECT_LE(std::abs(O->Angle), 19) << I;
    Before = O->DGCDirection;
  }
  // The counter grows twice a tick until it reaches the limit.
  EXPECT_EQ(O->KindFlags & ObjectKind::Steady, 0u);
}

TEST_F(OtherBehavioursTest, TurningWandererWithoutASpreadGoesStraight) {
  B.Define(2, 33, 32, 16);
  TGPObject* O = B.With(2, 33, 250, 150, 10, 64, 1.0);
  O->SetSlideBehaviourParam(0);
  W.Tick(10);
  EXPECT_EQ(O->DGCDirection, 64);
  EXPECT_EQ(O->GetY(), 190);  // held to its minimum speed of 4
}

TEST_F(OtherBehavioursTest, MissileLocksOntoTheNearestTargetAndExplodesOnIt) {
  B.Define(5, 6, 8, 20);
  TGPObject* Target = B.Brick(96, 200);
  TGPObject* M = B.With(5, 6, 100, 300, 15, 192, 4.0);
  W.Tick();
  EXPECT_EQ(M->HomingTarget, Target->Handle());
  for (int32_t I = 0; I < 60 && !M->IsPooled(); ++I) W.Tick();
  EXPECT_TRUE(M->IsPooled());
  EXPECT_EQ(W.Score(), 50);
  EXPECT_TRUE(Target->Vibration.VibrationActive);
}

TEST_F(OtherBehavioursTest, MissileLetsGoOfAReleasedTargetEvenWhenItsObjectIsReused) {
  B.Define(5, 6, 8, 20);
  TGPObject* Target = B.Brick(96, 200);
  TGPObject* M = B.With(5, 6, 100, 300, 15, 192, 4.0);
  W.Tick();
  ASSERT_EQ(M->HomingTarget, Target->Handle());
  Target->SetDead(true);
  // The pool hands the same object out again, far from the missile.
  TGPObject* Other = B.Brick(500, 20);
  ASSERT_EQ(Other, Target);
  W.Tick();
  EXPECT_EQ(M->HomingTarget, 0u);
  EXPECT_FALSE(M->IsPooled());
}

TEST_F(OtherBehavioursTest, MissileWithASpreadOfZeroOrOneTurnsNotAtAll) {
  B.Define(5, 6, 8, 20);
  for (uint32_t Spread : {0u, 1u}) {
    TGPObject* M = B.With(5, 6, 300, 300, 15, 192, 4.0);
    M->SetSlideBehaviourParam(static_cast<int32_t>(Spread << 16));  // byte 3 is 0: redrawn every tick
    W.Tick(5);
    EXPECT_EQ(M->Angle, 0) << Spread;
    EXPECT_EQ(M->DGCDirection, 192) << Spread;
    EXPECT_EQ(M->GetY(), 280) << Spread;
    M->SetDead(true);
  }
}

TEST_F(OtherBehavioursTest, MissileTurnsBackAtThePaddleLine) {
  B.Define(5, 6, 8, 20);
  TGPObject* M = B.With(5, 6, 300, 470, 15, 64, 4.0);
  W.Tick();
  EXPECT_EQ(M->GetY(), 490 - 20);
  EXPECT_GT(M->DGCDirection, 128);  // heading up again
  EXPECT_FALSE(M->IsPooled());
}

class FloorGuardTest : public OtherBehavioursTest {
 protected:
  // Guards of 48 x 16: their floor line is 490 - 16 div 4 - 10.
  static constexpr int32_t FloorY = 476;
  void SetUp() override { D = B.Define(2, 35, 48, 16, 4.0, 8.0, 1, /*class timer*/ 11); }
  TGPGeneralObject* D = nullptr;
};

TEST_F(FloorGuardTest, SlidesUnderTheBallNearestInHeightHoweverFarSideways) {
  B.StillBall(10, 300);   // nearer in height, far to the left
  B.StillBall(320, 100);  // right above, but higher up
  TGPObject* G = B.With(2, 35, 300, 400, 8);
  W.Tick();
  EXPECT_EQ(G->GetY(), FloorY);
  EXPECT_EQ(G->GetX(), 292);  // the velocity is held to the maximum speed
  W.Tick();
  EXPECT_EQ(G->GetX(), 284);
}

TEST_F(FloorGuardTest, StandsStillWhileABallTouchesIt) {
  B.StillBall(100, 10);
  TGPObject* G = B.With(2, 35, 300, FloorY, 8);
  TGPObject* Ball = B.StillBall(310, FloorY - 8);
  W.Tick(3);
  EXPECT_EQ(G->GetX(), 300);
  Ball->SetDead(true);
  W.Tick();
  EXPECT_EQ(G->GetX(), 292);
}

TEST_F(FloorGuardTest, EachGuardOfTheClassGetsAFullLifetime) {
  // Difficulty 1: 11 / 1.1 = 10 ticks, then the guard goes on the next one.
  for (int32_t Guard = 0; Guard < 2; ++Guard) {
    TGPObject* G = B.With(2, 35, 300, FloorY, 8);
    W.Tick(10);
    EXPECT_FALSE(G->IsPooled()) << Guard;
    W.Tick();
    EXPECT_TRUE(G->IsPooled()) << Guard;
    EXPECT_EQ(static_cast<uint32_t>(D->AddParamInt1) >> 16, 0u) << Guard;
  }
}

TEST_F(FloorGuardTest, SettlingGuardShowsItsFinalSlideWhenItsTimeIsUp) {
  TGPObject* G = B.With(2, 35, 300, FloorY, 17);
  G->KindFlags |= ObjectKind::Hidden;
  W.Tick(10);
  EXPECT_EQ(G->SlideCondition(), 1);
  W.Tick();
  EXPECT_FALSE(G->IsPooled());
  EXPECT_EQ(G->SlideCondition(), 6);
  EXPECT_EQ(G->KindFlags & ObjectKind::Hidden, 0u);
  W.Tick(5);
  EXPECT_FALSE(G->IsPooled());
  EXPECT_EQ(G->SlideCondition(), 6);
}

TEST_F(FloorGuardTest, QueueBallTouchesAsksForEachFreeBallOnTheGuard) {
  TGPObject* G = B.With(2, 35, 300, FloorY, 8);
  TGPObject* On = B.StillBall(310, FloorY - 8);
  TGPObject* Held = B.StillBall(330, FloorY - 8);
  Held->KindFlags |= ObjectKind::Held;
  B.StillBall(100, 100);
  EXPECT_TRUE(QueueBallTouches(G));
  ASSERT_EQ(W.K->AskMoves.UsedCount, 1);
  EXPECT_EQ(W.K->AskMoves.GetItem(0)->Asker, G);
  EXPECT_EQ(W.K->AskMoves.GetItem(0)->Other, On);
  W.K->AskMoves.Reset();
  Held->KindFlags = 0;
  Held->SetDead(true);
  On->SetDead(true);
  EXPECT_FALSE(QueueBallTouches(G));
}

}  // namespace
