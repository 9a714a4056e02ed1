// The ball under real kernel ticks: edge bounces and the unstick tilt, collision grouping with
// scoring and the shake, reflection from the contact side, the paddle bounce formulas and
// catch mode, piercing, the safety floor and the loss of a ball at the bottom.
#include "engine/core/ball.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;

class BallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    W.Play();
  }
  TGPObject* BallAt(int32_t X, int32_t Y, int32_t Heading, double Speed = 4.0) {
    TGPObject* B = W.Spawn(4, 62, X, Y);
    EXPECT_NE(B, nullptr);
    B->SetDGCDirection(Heading);
    B->SetDGCSpeed(Speed);
    return B;
  }
  // Answers a ball's collision with Target as the kernel's pass does.
  void Answer(TGPObject* Ball, TGPObject* Target) {
    TListGPObject& L = ScratchList();
    L.Clear();
    L.Add(Target);
    Ball->Move(1, Target->GetBoundsRect(), &L);
  }
  TTestWorld W;
};

TEST(ReflectFromSide, DiagonalsSendTheBallAlongThemOtherwiseMirror) {
  struct Case {
    int32_t Side, Heading, Expected;
  };
  const Case Cases[] = {
      {160, 10, 160}, {169, 10, 169}, {151, 10, 151}, {224, 77, 224}, {32, 5, 32}, {96, 0, 96},
      {64, 192, 64},  {192, 64, 192}, {150, 10, (300 - 10 - 128) & 255}, {0, 128, 0},
  };
  for (const Case& C : Cases) EXPECT_EQ(ReflectFromSide(C.Side, C.Heading), C.Expected) << C.Side;
}

TEST_F(BallTest, SideWallBounceTiltsAHorizontalBallTowardTheFloor) {
  TGPObject* B = BallAt(576 - 17, 300, 0);
  W.Tick();
  EXPECT_EQ(B->GetX(), 576 - 16);
  EXPECT_EQ(B->DGCDirection, 122);  // reflected to 128, then tilted by 6
  TGPObject* L = BallAt(1, 200, 128);
  W.Tick();
  EXPECT_EQ(L->GetX(), 0);
  EXPECT_EQ(L->DGCDirection, 6);
}

TEST_F(BallTest, BallBelowItsMinimumSpeedIsRestarted) {
  TGPObject* B = BallAt(100, 100, 64, 4.0);
  B->FixedSpeed = 0;
  W.Tick();
  EXPECT_DOUBLE_EQ(B->GetDGCSpeed(), 4.0);
}

TEST_F(BallTest, StrikingABrickReflectsScoresAndShakesIt) {
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  TGPObject* B = BallAt(208, 118, 192);  // just below the brick, going up
  W.Tick();  // moves into the brick
  W.Tick();  // overlaps: asks, and the collision pass answers
  EXPECT_EQ(W.Score(), 50);
  EXPECT_TRUE(Brick->Vibration.VibrationActive);
  EXPECT_EQ(Brick->GetHitter(), B);
  EXPECT_GE(B->DGCDirection, 60);  // down again, give or take the random deviation
  EXPECT_LE(B->DGCDirection, 68);
}

TEST_F(BallTest, DamageWhenTheShakeEnds) {
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  int Ended = 0;
  Brick->OnGPEndVibration = [&](TGPStructure* S) {
    ++Ended;
    static_cast<TGPObject*>(S)->SetDead(true);
  };
  BallAt(208, 118, 192);
  W.Tick(2);
  ASSERT_TRUE(Brick->Vibration.VibrationActive);
  EXPECT_EQ(Ended, 0);
  for (int I = 0; I < 200 && !Brick->IsPooled(); ++I) W.Tick();
  EXPECT_EQ(Ended, 1);
  EXPECT_TRUE(Brick->IsPooled());
  EXPECT_EQ(W.Nation(0)->NationObjects.Count(), 0);
}

TEST_F(BallTest, ThreeBricksInOneTickAreAnsweredOnceAndAllScored) {
  for (int32_t X : {100, 104, 108}) W.Spawn(0, 12, X, 100);
  int Answers = 0;
  TGPObject* B = BallAt(110, 108, 192, 4.0);
  SetOrderStep(4, [](TGPObject* O, uint8_t Pass, const TRect& R, TListGPObject* L) {
    if (Pass == 1) ++O->BehaviourTicks;
    MoveBall(O, Pass, R, L);
  });
  B->SetOrder(4, 0, 0, 0, 0);
  B->BehaviourTicks = 0;
  W.Tick();
  SetOrderStep(4, &MoveBall);
  Answers = B->BehaviourTicks;
  EXPECT_EQ(Answers, 1);
  EXPECT_EQ(W.Score(), 150);
}

TEST_F(BallTest, PaddleTopBounceFollowsTheHitPoint) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  struct Case {
    int32_t BallX;
    bool Reversed;
    int32_t Heading;
  };
  // Paddle centre 240, width 80: d = 240 - ball centre; heading 192 - trunc(100 d / 80).
  const Case Cases[] = {{232, false, 192}, {212, false, 167}, {252, false, 217}, {212, true, 217}, {252, true, 167}};
  for (const Case& C : Cases) {
    TGPObject* B = BallAt(C.BallX, 478, 64);
    if (C.Reversed) B->SetKind(static_cast<int32_t>(ObjectKind::Reversed));
    Answer(B, P);
    EXPECT_EQ(B->DGCDirection, C.Heading) << C.BallX << (C.Reversed ? " reversed" : "");
    B->SetDead(true);
  }
  EXPECT_EQ(WorldTuning.PaddleHits, 5);
}

// While a prize mirrors the field, a ball landing on the paddle as drawn still leaves it by
// the hit point, as on an upright field; it used to leave as a plain mirror image, so the
// player could not steer it.
TEST_F(BallTest, AFlippedFieldStillLetsThePaddleSteerTheBall) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  struct Case {
    int32_t BallX;
    int32_t Heading;
  };
  const Case Cases[] = {{232, 192}, {212, 167}, {252, 217}};
  for (const Case& C : Cases) {
    TGPObject* B = BallAt(C.BallX, 478, 64);
    FlipFlag = 1;
    Answer(B, P);
    FlipFlag = 0;
    EXPECT_EQ(B->DGCDirection, C.Heading) << C.BallX;
    EXPECT_LT(B->GetDGCVelocityY(), 0) << "the ball went on down past the paddle";
    B->SetDead(true);
  }
}

TEST_F(BallTest, CatchModeHoldsTheBallInsideTheNarrowedRectangleOnly) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  P->SetKind(static_cast<int32_t>(ObjectKind::PaddleCatch));
  TGPObject* Missed = BallAt(185, 478, 64);  // 185..201 against the catch area 205..275
  Answer(Missed, P);
  EXPECT_EQ(Missed->KindFlags & ObjectKind::Held, 0u);
  Missed->SetDead(true);
  TGPObject* B = BallAt(196, 478, 64);
  Answer(B, P);
  EXPECT_NE(B->KindFlags & ObjectKind::Held, 0u);
  EXPECT_EQ(B->Parent, P);
  EXPECT_EQ(B->CurrentOrder, nullptr);
  EXPECT_EQ(B->SlideCondition(), 2);
  EXPECT_NE(P->KindFlags & ObjectKind::Carrying, 0u);
  for (int32_t I = 0; I < W.Map->CellCount(); ++I) EXPECT_FALSE(W.Map->GetCell(I)->Objects.Contains(B)) << I;
}

TEST_F(BallTest, EmbeddedBallStepsBackAndReverses) {
  test_world::TClassShape Big = test_world::BrickShape(14);
  Big.Width = 64;
  Big.Height = 64;
  Big.Bounds = Rect(0, 0, 64, 64);
  W.DefineClass(0, Big);
  TGPObject* Brick = W.Spawn(0, 14, 100, 100);
  TGPObject* B = BallAt(124, 124, 64);  // same centre as the brick
  Answer(B, Brick);
  EXPECT_GE(B->DGCDirection, 188);
  EXPECT_LE(B->DGCDirection, 196);
}

TEST_F(BallTest, PiercingBallPassesDestructibleBricksButNotIndestructibleOnes) {
  W.DefineClass(4, test_world::BallShape(64));
  test_world::TClassShape Hard = test_world::BrickShape(13);
  Hard.Toughness = 256;
  W.DefineClass(0, Hard);
  TGPObject* Soft = W.Spawn(0, 12, 200, 100);
  TGPObject* P = W.Spawn(4, 64, 208, 112);
  P->SetDGCDirection(192);
  P->SetDGCSpeed(4.0);
  Answer(P, Soft);
  EXPECT_GE(P->DGCDirection, 188);
  EXPECT_LE(P->DGCDirection, 196);
  TGPObject* Wall = W.Spawn(0, 13, 300, 100);
  P->SetX(308);
  P->SetY(112);
  P->SetDGCDirection(192);
  Answer(P, Wall);
  EXPECT_GE(P->DGCDirection, 60);
  EXPECT_LE(P->DGCDirection, 68);
}

TEST_F(BallTest, SafetyFloorPutsTheBallBackAndNoLifeIsLost) {
  W.Map->KindFlags |= SafetyFloorFlag;
  int Lost = 0;
  W.K->OnGPEndLife = [&](TGPStructure*) { ++Lost; };
  TGPObject* B = BallAt(100, 482, 64);
  W.Tick();
  EXPECT_EQ(B->GetY(), 480 - 16);
  EXPECT_GE(B->DGCDirection, 186);
  EXPECT_LE(B->DGCDirection, 198);
  EXPECT_EQ(Lost, 0);
  EXPECT_FALSE(B->IsPooled());
}

TEST_F(BallTest, LosingOneOfTwoBallsEndsNothingLosingTheLastEndsTheLife) {
  int Lost = 0;
  W.K->OnGPEndLife = [&](TGPStructure*) { ++Lost; };
  TGPObject* First = BallAt(100, 495, 64);
  TGPObject* Second = BallAt(300, 100, 192);
  W.Tick();
  EXPECT_TRUE(First->IsPooled());
  EXPECT_EQ(Lost, 0);
  W.DefineClass(4, test_world::BallShape(69));
  TGPObject* Exit = W.Spawn(4, 69, 400, 100);  // never counts as a remaining ball
  Exit->SetOrder(0, 0, 0, 0, 0);
  Second->SetY(495);
  Second->SetDGCDirection(64);
  W.Tick();
  EXPECT_EQ(Lost, 1);
  EXPECT_FALSE(Second->IsPooled());
  EXPECT_EQ(Second->KindFlags, 0u);
}

// A prize mirrors the field; with the paddle line lower than the default one, a ball that
// falls past the paddle must still cost the life, which ends the mirror. Under a fixed mirror
// height the ball bounced off the mirrored top edge first, forever: no life could be lost,
// the paddle was out of play and the ball flew on its own until the level happened to clear.
TEST(BallFlipTest, AFlippedBallFallingPastThePaddleLineIsLost) {
  for (const int32_t BaseLine : {490, 540}) {
    SCOPED_TRACE(BaseLine);
    TTestWorld W;
    W.DefineStandardClasses();
    W.Play();
    SetBaseLine(BaseLine);
    int Lost = 0;
    W.K->OnGPEndLife = [&](TGPStructure*) { ++Lost; };
    TGPObject* B = W.Spawn(4, 62, 100, BaseLine - 40);
    ASSERT_NE(B, nullptr);
    B->SetDGCDirection(64);
    B->SetDGCSpeed(4.0);
    FlipFlag = 1;
    int32_t Deepest = 0;
    for (int I = 0; I < 60 && Lost == 0; ++I) {
      W.Tick();
      Deepest = std::max(Deepest, B->GetStoredY());
      ASSERT_GT(B->GetStoredY(), BaseLine - 60) << "the falling ball was sent back to the top";
    }
    EXPECT_EQ(Lost, 1);
    EXPECT_GT(Deepest, BaseLine - 10);
    FlipFlag = 0;
    W.K->OnGPEndLife = nullptr;
  }
}

// An object listed in cells it has since left (made at the origin and moved, as the special
// roll once did) and then given back to the pool must not hold up a ball that overlaps its
// last place: the ball asked to collide with the pooled object every tick, the answer skipped
// it, and the ball stood still for good.
TEST_F(BallTest, AReleasedObjectNoLongerStopsABallWhereItWasListed) {
  TGPObject* Brick = W.Spawn(0, 12, 0, 0);
  Brick->SetX(78);
  Brick->SetY(66);
  W.Map->PlaceObject(nullptr, Brick);
  W.K->ReleaseStructure(2, Brick);
  for (int32_t I = 0; I < W.Map->CellCount(); ++I)
    EXPECT_FALSE(W.Map->GetCell(I)->Objects.Contains(Brick)) << "cell " << I;
  TGPObject* B = BallAt(76, 59, 64);
  W.Tick(10);
  EXPECT_GT(B->GetY(), 59 + 20) << "the ball stood still";
}

TEST_F(BallTest, AWallOfBricksIsBrokenByABallLaunchedFromThePaddle) {
  TGPObject* P = W.Spawn(3, 1, 248, 490);
  for (int32_t Row = 0; Row < 3; ++Row)
    for (int32_t Col = 0; Col < 12; ++Col) {
      TGPObject* Brick = W.Spawn(0, 12, 48 + Col * 40, 60 + Row * 24);
      Brick->OnGPEndVibration = [](TGPStructure* S) { static_cast<TGPObject*>(S)->SetDead(true); };
    }
  TGPObject* B = W.Spawn(4, 62, 280, 474);
  B->Parent = P;
  B->SetKind(static_cast<int32_t>(ObjectKind::Held));
  P->LaunchAttached(false);
  int Lost = 0;
  W.K->OnGPEndLife = [&](TGPStructure*) { ++Lost; };
  for (int I = 0; I < 3000 && Lost == 0 && W.Nation(0)->NationObjects.Count() > 30; ++I) W.Tick();
  EXPECT_LT(W.Nation(0)->NationObjects.Count(), 36);
  EXPECT_GT(W.Score(), 0);
  EXPECT_EQ(W.Score() % 50, 0);
  for (TGPObject* O : W.Nation(4)->NationObjects) {
    const TRect R = O->GetBoundsRect();
    EXPECT_GE(R.Left, 0);
    EXPECT_LE(R.Right, 576);
    EXPECT_GE(R.Top, 0);
  }
}

}  // namespace

#include "tests/engine/core/support/allocation_counter.h"

namespace {

TEST_F(BallTest, TheWorldStepAllocatesNothingOnceWarm) {
  W.Map->KindFlags |= SafetyFloorFlag;  // no ball is lost, so the load stays the same
  W.Spawn(3, 1, 248, 490);
  for (int32_t Row = 0; Row < 4; ++Row)
    for (int32_t Col = 0; Col < 14; ++Col) W.Spawn(0, 12, 8 + Col * 40, 40 + Row * 20);
  for (int32_t I = 0; I < 3; ++I) BallAt(100 + I * 150, 300, 200 + I * 20, 6.0);
  for (int I = 0; I < 300; ++I) W.Tick();
  const int32_t ScoreBefore = W.Score();
  AllocationCounter Counter;
  for (int I = 0; I < 300; ++I) W.Tick();
  EXPECT_EQ(Counter.Count(), 0);
  EXPECT_GT(W.Score(), ScoreBefore);  // the balls kept hitting bricks meanwhile
}

}  // namespace

namespace {

TEST_F(BallTest, ASideContactExactlyAlongPlusXIsSide256NotTheRightSideRule) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  P->SetDGCVelocityX(1.0);
  TGPObject* B = BallAt(276, 490, 128);  // level with the paddle, touching its right end
  Answer(B, P);
  EXPECT_EQ(B->DGCDirection, 0);
  EXPECT_EQ(B->KindFlags & ObjectKind::SuperSpeed, 0u);
}

TEST_F(BallTest, TimedBallKindFallsBackToTheNormalBallKeepingItsRow) {
  test_world::TClassShape Area = test_world::BallShape(63);
  Area.StartSpeed = 2;  // the timer's duration in the low half: 2 / 1.1 ticks
  W.DefineClass(4, Area);
  TGPObject* B = W.Spawn(4, 63, 100, 200);
  B->SetAnimationRow(2);
  W.Tick(2);
  EXPECT_EQ(B->IDClass, 63);
  EXPECT_EQ(static_cast<uint32_t>(B->ClassDescription->AddParamInt1) >> 16, 2u);
  W.Tick();
  EXPECT_EQ(B->IDClass, 62);
  EXPECT_EQ(B->AnimationRow, 2);
  EXPECT_EQ(static_cast<uint32_t>(B->ClassDescription->AddParamInt1) >> 16, 0u);
}

TEST_F(BallTest, AreaBallShakesTheBricksWithinItsRadius) {
  W.DefineClass(4, test_world::BallShape(63));  // no radius given: 50
  TGPObject* Near = W.Spawn(0, 12, 140, 100);   // centre (156, 108), 40 from the ball's
  TGPObject* Far = W.Spawn(0, 12, 200, 100);    // centre (216, 108), 82 away
  TGPObject* B = W.Spawn(4, 63, 108, 100);      // centre (116, 108)
  B->SetDGCDirection(64);
  W.Tick();
  EXPECT_TRUE(Near->Vibration.VibrationActive);
  EXPECT_EQ(Near->GetHitter(), B);
  EXPECT_FALSE(Far->Vibration.VibrationActive);
}

}  // namespace

#include "engine/media/draw.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"

namespace {

// A ball whose picture is wider than its bounds (a disc in the middle of its pattern, as the
// default content draws it) bounces where its picture meets the field's edge: it does not
// sink past the left or top edge.
TEST(BallEdgeTest, TheBallsPictureTurnsAtTheFieldsEdge) {
  struct Case {
    const char* What;
    int32_t X, Y, Heading;
    int32_t EdgeX, EdgeY;      // a screen pixel at the field's edge: lit
    int32_t OutsideX, OutsideY;  // the pixel beyond it: dark
  };
  // The view puts the field's (0, 0) at the screen's (34, 48).
  const Case Cases[] = {
      {"left", 12, 300, 128, 34, 48 + 300 + 10, 33, 48 + 300 + 10},
      {"top", 300, 12, 192, 34 + 300 + 10, 48, 34 + 300 + 10, 47},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestWorld W;
    test_world::TClassShape Shape = test_world::BallShape(63);
    Shape.Width = 20;
    Shape.Height = 20;
    Shape.Bounds = Rect(5, 5, 15, 15);
    Shape.Rows = 1;
    Shape.Condition = 1;
    W.DefineClass(4, Shape);
    W.Play();
    TGPObject* B = W.Spawn(4, 63, C.X, C.Y);
    ASSERT_NE(B, nullptr);
    B->SetDGCDirection(C.Heading);
    B->SetDGCSpeed(4.0);
    for (int32_t I = 0; I < 10 && B->GetX() > -5 && B->GetY() > -5; ++I) W.Tick();
    ASSERT_TRUE(B->GetX() == -5 || B->GetY() == -5) << "the ball turned at its bounds";

    TGPDraw Display;
    Display.InitOffscreen(800, 600);
    W.K->BackSurface = Display.Back.get();
    TDXImageList Pictures(&Display);
    TPictureCollectionItem* Item = Pictures.Add();
    Item->Surface = std::make_unique<TDirectDrawSurface>(&Display);
    ASSERT_TRUE(Item->Surface->SetSize(20, 20));
    Item->Surface->Fill(0);
    Item->Surface->FillRect(Rect(5, 5, 15, 15), 0xF800);  // the disc, on the bounds
    Item->PatternWidth = 20;
    Item->PatternHeight = 20;
    Item->Transparent = true;
    Item->TransparentColor = 0;
    Item->BuildPatterns();
    Display.Back->Fill(0);
    B->Picture = Item;
    B->Draw(true);
    const plat::Surface* Back = Display.Back->GetISurface();
    EXPECT_EQ(Back->Pixel(C.EdgeX, C.EdgeY), 0xF800) << "the picture reaches the edge";
    EXPECT_EQ(Back->Pixel(C.OutsideX, C.OutsideY), 0) << "the picture sinks past the edge";
    W.K->BackSurface = nullptr;
    B->Picture = nullptr;
  }
}

}  // namespace
