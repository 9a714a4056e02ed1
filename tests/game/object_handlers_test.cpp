// The rules' object handlers: velocity limits, brick and special damage with the prize roll,
// the stuck check, the held ball riding the paddle, and the ball split.
#include "game/object_handlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <set>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/kernel.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;
using namespace ObjectHandlers;

// Each test gets its own world W, but the limits and chances are process-wide globals, so the
// fixture swaps in known values and puts the former ones back. Expected numbers in the tests below
// derive from these settings: 5.0 for balls and 20.0 for paddles.
class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Games started by other tests of this binary leave a level set's values behind.
    Saved = {BallSpeedLimit, PaddleSpeedLimit};
    SavedChances = {ChanceScale, PrizeChance};
    BallSpeedLimit = 5.0;
    PaddleSpeedLimit = 20.0;
    ChanceScale = 1000;
    PrizeChance = 990;
    W.DefineStandardClasses();
    W.Play();
    // The single range leaves the roll one outcome, so a brick hit that rolls at all can be
    // expected to give exactly one capsule. The 1 and 42 are the same pair that W.Spawn(1, 42,
    // ...) uses.
    PrizeRanges = {{1, -1, 1001, 0, 42}};
  }
  void TearDown() override {
    BallSpeedLimit = Saved[0];
    PaddleSpeedLimit = Saved[1];
    ChanceScale = SavedChances[0];
    PrizeChance = SavedChances[1];
  }
  // Counts everything in nation 1, so an object that a test spawns there itself would be counted
  // too.
  int32_t Capsules() { return W.Nation(1)->NationObjects.Count(); }
  TTestWorld W;
  std::array<double, 2> Saved{};
  std::array<int32_t, 2> SavedChances{};
};

TEST_F(HandlersTest, VelocityLimits) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  TGPObject* C = W.Spawn(1, 42, 300, 100);  // max speed 6 / 1.5 = 4
  struct Case {
    TGPObject* O;
    uint32_t Flags;
    double In;
    uint8_t XY;
    double Out;
  };
  const Case Cases[] = {
      {B, 0, -9.0, 0, -5.0},   {B, 0, 5.0, 0, 5.0},    {B, ObjectKind::SuperSpeed, 9.0, 4, 5.5},
      {P, 0, 30.0, 1, 20.0},   {P, ObjectKind::PaddleSlow, 30.0, 4, 20.0 / 1.5 / 1.5 * 1.5},
      {C, 0, -7.0, 1, -4.0},   {C, ObjectKind::SuperSpeed, 7.0, 0, 4.4},
  };
  for (const Case& K : Cases) {
    K.O->KindFlags = K.Flags;
    // The check changes its first argument in place, so the constant table value goes through a
    // copy.
    double V = K.In;
    KernelCheckVelocity(V, K.O, K.XY);
    EXPECT_NEAR(V, K.Out, 1e-9) << K.O->IDClass << " " << K.In;
    K.O->KindFlags = 0;
  }
}

// The exemption holds for axis 0 only: 90 passes untouched there, while the same paddle and order
// on axis 1 are cut to the limit of 20.
TEST_F(HandlersTest, MouseDrivenPaddleXVelocityIsNeverLimited) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  P->SetOrder(3, 2, 0, 0, 128);
  double V = 90.0;
  KernelCheckVelocity(V, P, 0);
  EXPECT_EQ(V, 90.0);
  KernelCheckVelocity(V, P, 1);
  EXPECT_EQ(V, 20.0);
}

TEST_F(HandlersTest, BrickDamageTakesTheBallRowAndShowsTheLastRowBelowZero) {
  TGPObject* Brick = W.Spawn(0, 12, 100, 100);
  TGPObject* B = W.Spawn(4, 62, 300, 300);
  // Damage is the hitter's MaxDamage times its row plus one, here 1 * 2. The first hit leaves 3 -
  // 2 = 1, and the second takes the brick below zero and so to its pool.
  Brick->Toughness = 3;
  Brick->SetAnimationRow(1);
  B->SetAnimationRow(1);
  Brick->SetHitter(B);
  BrickHit(Brick);
  EXPECT_EQ(Brick->Toughness, 1);
  EXPECT_EQ(Brick->AnimationRow, 2);
  EXPECT_EQ(Capsules(), 1);  // the prize roll happens whether or not the hit destroys
  BrickHit(Brick);
  EXPECT_TRUE(Brick->IsPooled());
}

TEST_F(HandlersTest, IndestructibleBrickTakesNoDamageAndNoRollButAPiercingShotBreaksIt) {
  TGPObject* Wall = W.Spawn(0, 112, 100, 100);  // brick class with toughness 256? no: a wall
  (void)Wall;
  test_world::TClassShape Hard = test_world::BrickShape(13);
  // Toughness is set on the shape before the class is defined, so that the brick spawned from it
  // starts at 256, the value that marks it indestructible.
  Hard.Toughness = 256;
  W.DefineClass(0, Hard);
  TGPObject* Brick = W.Spawn(0, 13, 200, 100);
  TGPObject* B = W.Spawn(4, 62, 300, 300);
  Brick->SetHitter(B);
  BrickHit(Brick);
  EXPECT_EQ(Brick->Toughness, 256);
  EXPECT_FALSE(Brick->IsPooled());
  // The fixture's settings make a roll pay out, so no capsule here means that the roll was
  // skipped, not that it was lost.
  EXPECT_EQ(Capsules(), 0);
  test_world::TClassShape Shot = test_world::CapsuleShape(10);
  W.DefineClass(5, Shot);
  TGPObject* S = W.Spawn(5, 10, 10, 10);
  // Replacing the hitter is the only change between the two hits; the class 10 shot destroys what
  // the ball could not even dent.
  Brick->SetHitter(S);
  BrickHit(Brick);
  EXPECT_TRUE(Brick->IsPooled());
}

TEST_F(HandlersTest, AHitterReleasedBeforeTheShakeEndsStillDoesItsDamage) {
  // The hit is made, the hitter goes back to its pool (a shot at impact), the target's shake
  // runs out and only then the damage is applied: it is the hitter's, as it was at the hit.
  test_world::TClassShape Laser = test_world::CapsuleShape(4);
  Laser.MaxDamage = 3;
  W.DefineClass(5, Laser);
  test_world::TClassShape Breaker = test_world::CapsuleShape(10);
  Breaker.MaxDamage = 1;
  W.DefineClass(5, Breaker);
  struct Case {
    int32_t Key, IDClass, Row, Toughness;
    bool Destroyed;
    int32_t Left;
  };
  // Toughness reaching exactly 0 already destroys: 3 - 3 in the third row. The second row leaves 5
  // - 1 * 3 = 2. Left is read only for bricks that survive, so its value in the destroyed rows has
  // no effect.
  const Case Cases[] = {
      {5, 4, 0, 5, false, 2},   // a shot of MaxDamage 3
      {4, 62, 2, 5, false, 2},  // a ball in row 2: MaxDamage 1 times 3
      {5, 4, 0, 3, true, 0},    // enough to destroy
      {5, 10, 0, 256, true, 0}, // the breaker destroys even an indestructible brick
  };
  for (const Case& C : Cases) {
    TGPObject* Brick = W.Spawn(0, 12, 100, 100);
    ASSERT_NE(Brick, nullptr);
    Brick->Toughness = C.Toughness;
    // Damage is hung on the end of the shake, which opens the gap between collision and damage
    // that this test is about.
    Brick->OnGPEndVibration = BrickHit;
    TGPObject* H = W.Spawn(C.Key, C.IDClass, 300, 300);
    ASSERT_NE(H, nullptr);
    H->SetAnimationRow(C.Row);
    DoCollision(Brick, H);
    // The hitter must be pooled before the first tick. From here on the damage can only come from
    // what was recorded at the collision or still stands in the pooled object.
    H->SetDead(true);
    ASSERT_TRUE(H->IsPooled());
    // Ends when the brick is destroyed or its shake stops; the cap of 400 ticks keeps a shake that
    // never ends from hanging the test.
    for (int32_t I = 0; I < 400 && !Brick->IsPooled() && Brick->Vibration.VibrationActive; ++I) W.Tick();
    EXPECT_EQ(Brick->IsPooled(), C.Destroyed) << C.IDClass << " " << C.Toughness;
    if (!C.Destroyed) {
      EXPECT_FALSE(Brick->Vibration.VibrationActive) << "the shake ran out";
      EXPECT_EQ(Brick->Toughness, C.Left) << C.IDClass;
      // A surviving brick is removed so that the next case does not spawn a second one on the same
      // spot.
      Brick->SetDead(true);
    }
  }
}

TEST_F(HandlersTest, SpecialBlockHitByTheAreaBallIsDestroyedWhateverItsToughness) {
  W.DefineClass(2, test_world::BrickShape(33));
  W.DefineClass(4, test_world::BallShape(63));
  TGPObject* Special = W.Spawn(2, 33, 100, 100);
  Special->Toughness = 256;
  TGPObject* B = W.Spawn(4, 63, 300, 300);
  Special->SetHitter(B);
  BrickHit(Special);
  EXPECT_TRUE(Special->IsPooled());
  // A single kill by the class 63 ball raises both ball counters, while the kill without a hitter
  // below goes to SpecialsOther alone.
  EXPECT_EQ(WorldTuning.SpecialsByBall1, 1);
  EXPECT_EQ(WorldTuning.SpecialsByBall2, 1);
  TGPObject* Other = W.Spawn(2, 33, 200, 100);
  BrickHit(Other);  // no hitter: damage 1, counted as destroyed otherwise
  EXPECT_TRUE(Other->IsPooled());
  EXPECT_EQ(WorldTuning.SpecialsOther, 1);
}

TEST_F(HandlersTest, EleventhRestartWhileShakingDestroysABrickNeverAWall) {
  TGPObject* Brick = W.Spawn(0, 12, 100, 100);
  TGPObject* Wall = W.Spawn(0, 112, 200, 100);
  for (TGPObject* O : {Brick, Wall}) O->OnGPVibrationSwitch = &StuckCheck;
  // High toughness rules out ordinary damage as the cause of the brick's end; only the count of
  // restarts can destroy it.
  Brick->Toughness = Wall->Toughness = 100;
  for (int I = 0; I < 11; ++I) {
    ASSERT_FALSE(Brick->IsPooled()) << I;
    // The first call starts the shake and each later one restarts it. Eleven calls are therefore
    // ten restarts, and the twelfth call, after the loop, is the eleventh restart.
    Brick->SetParam(100, 1);
    Wall->SetParam(100, 1);
  }
  EXPECT_FALSE(Brick->IsPooled());  // ten restarts after the first start
  Brick->SetParam(100, 1);
  EXPECT_TRUE(Brick->IsPooled());
  Wall->SetParam(100, 1);
  EXPECT_FALSE(Wall->IsPooled());
  // The counter is passed by reference: 5 goes in and 0 comes out, and the wall outlives this call
  // as well.
  int32_t Count = 5;
  StuckCheck(Wall, true, 0, Count);
  EXPECT_EQ(Count, 0);
}

TEST_F(HandlersTest, HeldBallSlidesToTheLeadingEndAndStaysThere) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  TGPObject* B = W.Spawn(4, 62, 232, 470);
  B->Parent = P;
  B->SetKind(static_cast<int32_t>(ObjectKind::Held));
  B->OnGPMove = &BallMove;
  P->SetDGCVelocityX(3.0);
  // One call slides the ball by a 35th of the 80 pixel paddle, about 2.29 pixels. From an offset
  // of 32 (232 - 200) the end at 64 is 14 calls away, so the 40 calls below run well into the
  // stop.
  const double Step = 80 / 35.0;
  const double Before = B->AttachOffsetX;
  BallMove(B);
  EXPECT_NEAR(B->AttachOffsetX, Before + Step, 1e-9);
  for (int I = 0; I < 40; ++I) BallMove(B);
  EXPECT_EQ(B->AttachOffsetX, 80 - 16);
  EXPECT_EQ(B->GetX(), 200 + 64);
  // With the paddle at rest the ball stays at the end it reached instead of sliding back to where
  // it was held first.
  P->SetDGCVelocityX(0.0);
  BallMove(B);
  EXPECT_EQ(B->GetX(), 200 + 64);
  P->SetKind(static_cast<int32_t>(ObjectKind::PaddleCatch));
  P->SetDGCVelocityX(-3.0);
  BallMove(B);
  EXPECT_EQ(B->AttachOffsetX, 80 - 16);  // in catch mode the ball keeps its offset
}

TEST_F(HandlersTest, BallInItsBirthSlideIsNotMoved) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  TGPObject* B = W.Spawn(4, 62, 232, 470);
  B->Parent = P;
  B->SetKind(static_cast<int32_t>(ObjectKind::Held));
  B->SetSlideIndex(1);
  const int32_t X = B->GetX();
  // Moving the paddle by 100 would carry a held ball along; the slide index of 1 set above is what
  // makes BallMove leave it where it is.
  P->SetX(300);
  BallMove(B);
  EXPECT_EQ(B->GetX(), X);
}

TEST_F(HandlersTest, SplitMakesThreeSteadyBallsBelowAtTheirHeadings) {
  TGPObject* B = W.Spawn(4, 62, 200, 300);
  B->SetDGCSpeed(5.0);
  BallSplinter(W.Nation(4), B, {2, 2, 2}, {62, 62, 62});
  // The original ball stays at index 0 and the three new ones follow it. The count is asserted
  // first because the loop indexes 1 to 3.
  ASSERT_EQ(W.Nation(4)->NationObjects.Count(), 4);
  std::set<int32_t> Headings;
  for (int32_t I = 1; I < 4; ++I) {
    TGPObject* N = W.Nation(4)->NationObjects[I];
    Headings.insert(N->DGCDirection);
    EXPECT_EQ(N->GetX(), 200);
    EXPECT_EQ(N->GetY(), 300 + 16 + 2);
    EXPECT_NE(N->KindFlags & ObjectKind::Steady, 0u);
    EXPECT_EQ(N->BehaviourLimit, 50);
    // The new speed may differ from the parent's by one of several small amounts, so each of them
    // is accepted: 0, -0.1, 0.2, 0.3 or 0.4.
    const double D = N->GetDGCSpeed() - 5.0;
    EXPECT_TRUE(std::abs(D) < 1e-9 || std::abs(D + 0.1) < 1e-4 || std::abs(D - 0.2) < 1e-4 ||
                std::abs(D - 0.3) < 1e-4 || std::abs(D - 0.4) < 1e-4)
        << D;
  }
  // Compared as a set, so the test does not depend on which ball gets which heading; a repeated
  // heading would still fail it.
  EXPECT_EQ(Headings, (std::set<int32_t>{140, 190, 240}));
}

TEST_F(HandlersTest, ANewBallInsideABrickDiesButNotInsideAWallOrABall) {
  test_world::TClassShape Big = test_world::BrickShape(14);
  Big.Width = 128;
  Big.Height = 128;
  Big.Bounds = Rect(0, 0, 128, 128);
  W.DefineClass(0, Big);
  // The brick spans 150 to 278 across and 280 to 408 down. The new ball would appear at (200,
  // 318), wholly inside it. The parent at (200, 300) overlaps it too and yet survives, so only the
  // newborn is tested.
  W.Spawn(0, 14, 150, 280);
  TGPObject* B = W.Spawn(4, 62, 200, 300);
  BallSplinter(W.Nation(4), B, {2}, {62});
  EXPECT_EQ(W.Nation(4)->NationObjects.Count(), 1);  // born at the brick's centre: gone
}

}  // namespace

namespace {

// The world as the rules bind it: velocity limits on the kernel, the ball handlers on every
// ball, the brick handlers on every brick.
class PlayTest : public HandlersTest {
 protected:
  void SetUp() override {
    // The base setup comes first: it fills PrizeRanges, which is then emptied so that no capsules
    // drop into these longer runs.
    HandlersTest::SetUp();
    PrizeRanges.clear();
    W.K->OnCheckVelocity = &KernelCheckVelocity;
    // As the rules do: a lost life stops the world until the next one.
    W.K->OnGPEndLife = [this](TGPStructure*) {
      ++Lost;
      W.K->SetCondition(TConditionKernel::WaitingLife);
      W.K->LifeDelay = 80;
    };
    std::bitset<256> None;
    W.Nation(4)->AddEventBinding(2, 0, None, 5, 2, &BallMove);
    W.Nation(0)->AddEventBinding(2, 0, None, 3, 2, &BrickHit);
    Paddle = W.Spawn(3, 1, 248, 490);
    for (int32_t Row = 0; Row < 3; ++Row)
      for (int32_t Col = 0; Col < 12; ++Col) {
        TGPObject* Brick = W.Spawn(0, 12, 48 + Col * 40, 60 + Row * 24);
        Brick->OnGPVibrationSwitch = &StuckCheck;
      }
    // The ball rests on the paddle: 474 is 490 less its height of 16, and 280 + 8 is the paddle's
    // middle, 248 + 40.
    Ball = W.Spawn(4, 62, 280, 474);
    Ball->Parent = Paddle;
    Ball->SetKind(static_cast<int32_t>(ObjectKind::Held));
  }
  // The paddle follows the ball, as a player would.
  void Follow() {
    // A held ball is carried by the paddle, so following it would have each chase the other.
    if (Ball->IsPooled() || (Ball->KindFlags & ObjectKind::Held) != 0) return;
    // Puts the paddle's middle under the ball's, kept within the 576 wide field: a ball at 280
    // gives 280 + 8 - 40 = 248, and the result never exceeds 496.
    const int32_t Target = std::clamp(Ball->GetX() + 8 - 40, 0, 576 - 80);
    Paddle->SetX(Target);
    // The paddle is taken out of the map and placed again after the jump, so that the map holds it
    // at its new position when the next tick looks for collisions.
    W.Map->RemoveObject(Paddle);
    W.Map->PlaceObject(nullptr, Paddle);
  }
  TGPObject* Paddle = nullptr;
  TGPObject* Ball = nullptr;
  int Lost = 0;
};

TEST_F(PlayTest, ALaunchedBallBreaksBricksAndIsCaughtAgainInCatchMode) {
  Paddle->SetKind(static_cast<int32_t>(ObjectKind::PaddleCatch));
  Paddle->LaunchAttached(false);
  ASSERT_EQ(Ball->KindFlags & ObjectKind::Held, 0u);
  bool Caught = false;
  // Stops at the first catch or lost life, so the checks below see the state right at that moment;
  // 4000 ticks bound a ball that does neither.
  for (int I = 0; I < 4000 && !Caught && Lost == 0; ++I) {
    Follow();
    W.Tick();
    Caught = (Ball->KindFlags & ObjectKind::Held) != 0;
  }
  EXPECT_TRUE(Caught);
  EXPECT_EQ(Lost, 0);
  EXPECT_GT(W.Score(), 0);
  // The setup placed 3 rows of 12, so fewer than 36 means at least one brick was destroyed.
  EXPECT_LT(W.Nation(0)->NationObjects.Count(), 36);
  // Held, the ball rides the paddle.
  const int32_t Offset = Ball->GetX() - Paddle->GetX();
  // Either branch moves the paddle by at least 100 pixels, so an unchanged offset proves that the
  // ball was carried.
  Paddle->SetX(Paddle->GetX() > 200 ? 100 : 300);
  W.Tick();
  EXPECT_EQ(Ball->GetX() - Paddle->GetX(), Offset);
  EXPECT_EQ(Ball->GetY(), 490 - 16);
}

TEST_F(PlayTest, ABallThePaddleMissesEndsTheLifeOnce) {
  Paddle->LaunchAttached(false);
  for (int I = 0; I < 4000 && Lost == 0; ++I) {
    Paddle->SetX(0);  // out of the way
    W.Tick();
  }
  EXPECT_EQ(Lost, 1);
  // The end-of-life handler has put the kernel into WaitingLife, so more ticks with the ball still
  // lost must not report it again.
  W.Tick(10);
  EXPECT_EQ(Lost, 1);
  // Limits apply to each axis: with both components at 5.0 the speed is about 7.07, which fits
  // under 5.0 * 1.5 = 7.5.
  EXPECT_LE(Ball->GetDGCSpeed(), BallSpeedLimit * 1.5 + 1e-9);
}

}  // namespace

namespace {

TEST_F(HandlersTest, AnAreaBallFinishingAShakingBrickDoesNotHitItsRemains) {
  W.DefineClass(4, test_world::BallShape(63));
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  Brick->OnGPEndVibration = &BrickHit;
  // The shake is started by hand without a hitter, so the brick already has its end pending when
  // the ball touches it in the single tick below.
  Brick->SetParam(100, 1);  // still shaking from an earlier hit
  TGPObject* B = W.Spawn(4, 63, 208, 110);  // overlapping it
  B->SetDGCDirection(192);
  W.Play();
  W.Tick();
  EXPECT_TRUE(Brick->IsPooled());
  // The brick is gone, yet nothing was scored and the ball lives on, so its remains did not count
  // as one more hit.
  EXPECT_EQ(W.Score(), 0);
  EXPECT_FALSE(B->IsPooled());
}

}  // namespace
