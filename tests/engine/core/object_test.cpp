// Game objects: reflections, speed clamping and the velocity handler, frame selection, the
// lifetime, the pool (reuse, release during its own move, Active reset), launching from the
// paddle, and the kind flags that carry objects.
#include "engine/core/object.h"

#include <gtest/gtest.h>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/object_orders.h"
#include "tests/engine/core/support/test_world.h"

namespace {

using test_world::TTestWorld;

// Google Test builds a new fixture for each test, so each one starts with its own world, classes
// and objects. State kept outside the world, such as FlipFlag, DrawFrame, the order step table and
// the structure pool slots, survives from test to test and has to be put back by the test that
// changes it.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    W.Play();
  }
  TTestWorld W;
};

// A full turn is 256 headings. ReflectY negates the heading: 64 becomes 256 - 64 = 192, and 0
// stays 0. ReflectX mirrors it about the vertical: 128 - 200 = -72, which wraps to 184, while 64
// maps onto itself.
TEST_F(ObjectTest, Reflections) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  ASSERT_NE(B, nullptr);
  struct Case {
    int32_t Heading;
    bool Horizontal;  // ReflectX
    int32_t Expected;
  };
  const Case Cases[] = {{64, false, 192}, {0, false, 0}, {0, true, 128}, {64, true, 64}, {200, true, 184}};
  for (const Case& C : Cases) {
    B->SetDGCDirection(C.Heading);
    if (C.Horizontal) {
      B->ReflectX();
    } else {
      B->ReflectY();
    }
    EXPECT_EQ(B->DGCDirection, C.Expected) << C.Heading;
  }
}

// Negating heading 0 gives 0 again, so nothing is recomputed from the heading and a velocity set
// by hand survives the call.
TEST_F(ObjectTest, ReflectYOfHeadingZeroLeavesTheVelocityAlone) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  B->SetDGCDirection(0);
  B->FixedVelocityX = 12345;  // not what the heading gives: must stay
  B->ReflectY();
  EXPECT_EQ(B->FixedVelocityX, 12345);
}

// Without a handler the speed is held between 4.0 and 8.0. With one, the handler's result is
// final: 100 doubled gives 200, far above the maximum, and stays.
TEST_F(ObjectTest, SpeedClampsWithoutAHandlerAndNotWithOne) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  B->SetDGCSpeed(100.0);
  EXPECT_DOUBLE_EQ(B->GetDGCSpeed(), 8.0);
  B->SetDGCSpeed(0.5);
  EXPECT_DOUBLE_EQ(B->GetDGCSpeed(), 4.0);
  W.K->OnCheckVelocity = [](double& V, TGPStructure*, uint8_t) { V = V * 2; };
  B->SetDGCSpeed(100.0);
  EXPECT_DOUBLE_EQ(B->GetDGCSpeed(), 200.0);
}

TEST_F(ObjectTest, DirectionStyleShowsTheColumnOfTheHeading) {
  test_world::TClassShape S = test_world::BallShape(66);
  // Eight rows split the 256 headings into steps of 32, so heading 96 selects row 96 / 32 = 3.
  S.Rows = 8;
  S.Lines = 1;
  S.Style = swDirection;
  W.DefineClass(4, S);
  TGPObject* B = W.Spawn(4, 66, 100, 100);
  ASSERT_NE(B, nullptr);
  B->SetDGCDirection(96);
  EXPECT_EQ(B->AnimationRow, 3);
}

// A class too large for the cell grid makes the constructor throw; what it allocated
// before must not leak (the sanitizer build reports it).
TEST_F(ObjectTest, AConstructorThatThrowsFreesItsEffectsList) {
  test_world::TClassShape S = test_world::BrickShape(150);
  S.Width = 20000;
  S.Bounds = TRect{0, 0, 20000, 16};
  W.DefineClass(0, S);
  // When a constructor throws, C++ releases the object's own storage but does not run its
  // destructor. Anything held by a plain pointer must therefore be freed on the way out of the
  // constructor.
  EXPECT_THROW(new TGPObject(W.Nation(0), 150), plat::ERangeError);
}

TEST_F(ObjectTest, LifetimeZeroReleasesOnTheNextMoveAndOthersNever) {
  for (int32_t Life : {0, -1, 65535}) {
    test_world::TClassShape S = test_world::CapsuleShape(43);
    S.Lifetime = Life;
    // The definition from the previous pass is removed first, so class 43 has only the lifetime
    // under test.
    W.Nation(1)->Classes.Clear();
    W.DefineClass(1, S);
    TGPObject* C = W.Spawn(1, 43, 100, 100);
    ASSERT_NE(C, nullptr);
    C->SetOrder(0, 0, 0, 0, 0);
    W.Tick();
    EXPECT_EQ(C->IsPooled(), Life == 0) << Life;
    // With -1 or 65535 the object is still live after the tick. It is released here, before the
    // next pass clears the classes.
    if (!C->IsPooled()) C->SetDead(true);
  }
}

TEST_F(ObjectTest, ReleasedInItsOwnMoveRunsNoStepAndNoHandler) {
  test_world::TClassShape S = test_world::CapsuleShape(44);
  S.Lifetime = 0;
  W.DefineClass(1, S);
  TGPObject* C = W.Spawn(1, 44, 100, 100);
  ASSERT_NE(C, nullptr);
  // SetOrderStep gets a lambda without captures, and such a lambda can still reach a static. The
  // reset below matters when the test runs again in the same process.
  static int Steps = 0;
  Steps = 0;
  // The step table is shared by all objects, so the original entry for kind 6 is kept and put back
  // after the move. Otherwise later tests would run the counting lambda instead of the real step.
  const TBehaviourFunction Shot = OrderStep(6);
  SetOrderStep(6, [](TGPObject*, uint8_t, const TRect&, TListGPObject*) { ++Steps; });
  C->SetOrder(6, 0, 0, 0, 0);
  int Moves = 0;
  C->OnGPMove = [&](TGPStructure*) { ++Moves; };
  // Move is called directly, without a kernel tick, so the two counters see exactly one move of
  // this object.
  C->Move(0, TRect{}, nullptr);
  SetOrderStep(6, Shot);
  EXPECT_TRUE(C->IsPooled());
  EXPECT_EQ(Steps, 0);
  EXPECT_EQ(Moves, 1);  // the inherited step fires once before the release; nothing after it
  EXPECT_EQ(C->CurrentOrder, nullptr);
}

// Deactivating an object releases it in full: it enters the pool and leaves its nation's list. The
// next spawn of the class gets the same object back with Active set again, so a second release
// must work just like the first.
TEST_F(ObjectTest, ObjectReleasedBySetActiveCanBeTakenAndReleasedAgain) {
  TGPObject* C = W.Spawn(1, 42, 100, 100);
  ASSERT_NE(C, nullptr);
  C->SetActive(false);
  EXPECT_TRUE(C->IsPooled());
  EXPECT_EQ(W.Nation(1)->NationObjects.Count(), 0);
  TGPObject* Again = W.Spawn(1, 42, 50, 50);
  EXPECT_EQ(Again, C);
  EXPECT_TRUE(Again->Active);
  Again->SetActive(false);
  EXPECT_TRUE(Again->IsPooled());
}

TEST_F(ObjectTest, PoolOfAnotherClassCreatesAtOneHundred) {
  TGPObject* C = W.Spawn(1, 42, 10, 10);
  C->SetDead(true);
  // A pooled object is reused only for its own class. The free object of class 42 is passed over
  // for class 126, and a new one is built, which stands at (100, 100) and not at the (10, 10) of
  // the old one.
  auto* Fresh = dynamic_cast<TGPObject*>(W.K->AllocStructure(2, W.Nation(1), 126, false, nullptr));
  ASSERT_NE(Fresh, nullptr);
  EXPECT_NE(Fresh, C);
  EXPECT_EQ(Fresh->GetX(), 100);
  EXPECT_EQ(Fresh->GetY(), 100);
}

TEST_F(ObjectTest, AClassWithoutDescriptionIsRefused) {
  EXPECT_EQ(W.Spawn(1, 50, 10, 10), nullptr);
}

TEST_F(ObjectTest, BallAtThePaddleCentreLeavesUpAndRight) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  TGPObject* B = W.Spawn(4, 62, 232, 470);  // centre 240 = paddle centre
  ASSERT_NE(P, nullptr);
  ASSERT_NE(B, nullptr);
  // Parent has to be set before the Held flag, because SetKind marks the parent as Carrying and
  // places the ball on top of it: 490 - 16 = 474, whatever Y it was spawned at.
  B->Parent = P;
  B->SetKind(static_cast<int32_t>(ObjectKind::Held));
  EXPECT_TRUE((P->KindFlags & ObjectKind::Carrying) != 0);
  EXPECT_EQ(B->GetY(), 490 - 16);
  P->LaunchAttached(false);
  EXPECT_EQ(B->KindFlags & ObjectKind::Held, 0u);
  EXPECT_EQ(P->KindFlags & ObjectKind::Carrying, 0u);
  // Up is 192 and right is 256, the same as 0, so equal parts of both give the heading halfway,
  // 224.
  EXPECT_EQ(B->DGCDirection, 224);  // (min, -min): up and to the right
  ASSERT_NE(B->CurrentOrder, nullptr);
  EXPECT_EQ(B->CurrentOrder->Step, OrderStep(4));
}

TEST_F(ObjectTest, HiddenObjectIsNotDrawn) {
  TGPObject* B = W.Spawn(0, 12, 100, 100);
  static int Drawn = 0;
  Drawn = 0;
  // DrawFrame is a static hook shared by all objects. It is set back to null at the end so that
  // later tests do not draw through this lambda.
  TGPObject::DrawFrame = [](TGPObject*, int32_t, int32_t, int32_t) { ++Drawn; };
  B->SetKind(static_cast<int32_t>(ObjectKind::Hidden));
  B->Draw(true);
  EXPECT_EQ(Drawn, 0);
  // SetKind takes a signed value: a positive flag is switched on, and its negative switches the
  // same flag off.
  B->SetKind(-static_cast<int32_t>(ObjectKind::Hidden));
  B->Draw(true);
  EXPECT_EQ(Drawn, 1);
  TGPObject::DrawFrame = nullptr;
}

// A smallint holds -32768 to 32767. The setters throw on values outside that range instead of
// wrapping them, and the failed SetX leaves the old position in place.
TEST_F(ObjectTest, PositionSettersRejectWhatASmallintCannotHold) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  EXPECT_THROW(B->SetX(40000), plat::ERangeError);
  EXPECT_THROW(B->SetParam(3, -40000), plat::ERangeError);
  EXPECT_EQ(B->GetX(), 100);
}

TEST_F(ObjectTest, FlipFlagMirrorsYAndSetYOfYMirrorsTheObject) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  FlipFlag = 1;
  EXPECT_EQ(B->GetY(), 412);
  // Only the getter mirrors. With the flag set, 100 reads as 412, and SetY stores that 412
  // unchanged, so it is still 412 once the flag is cleared.
  B->SetY(B->GetY());
  FlipFlag = 0;
  EXPECT_EQ(B->GetY(), 412);
}

}  // namespace

namespace {

// A weapon pool that hands out plain structures and counts what comes back.
class CountingWeaponPool : public TGPStructurePool {
 public:
  // The pool keeps ownership in Made and hands out plain pointers. They stay valid when the vector
  // grows, because only the unique_ptrs move.
  TGPStructure* Take(TGPStructure* Owner, int32_t IDClass, bool, TGPStructure*) override {
    Made.push_back(std::make_unique<TGPStructure>(Owner, IDClass));
    ++Taken;
    return Made.back().get();
  }
  // A returned structure is counted but neither freed nor handed out again, so Taken - Returned is
  // the number of weapons still out.
  void Recycle(TGPStructure*) override { ++Returned; }
  void Clear() override {}
  int Taken = 0;
  int Returned = 0;
  std::vector<std::unique_ptr<TGPStructure>> Made;
};

class WeaponTest : public ObjectTest {
 protected:
  void SetUp() override {
    // The override replaces the base SetUp, so the base version has to be called here or the world
    // would have no classes.
    ObjectTest::SetUp();
    SetStructurePool(3, &Pool);
  }
  // Pool belongs to the derived fixture and is destroyed before the base's world. Its slot must be
  // emptied first, or the world's teardown could reach a dead pool.
  void TearDown() override { SetStructurePool(3, nullptr); }
  CountingWeaponPool Pool;
};

TEST_F(WeaponTest, ApplyingTheClassTwiceMountsOneWeaponAndReturnsTheFirst) {
  test_world::TClassShape S = test_world::PaddleShape();
  W.Nation(3)->Classes.Clear();
  W.DefineClass(3, S);
  TGPGeneralObject* D = W.Nation(3)->Classes.ByIDClass(nullptr, 1);
  D->ConnectWeapon = true;
  // The list holds one weapon id per line, here 3 and then 5. Each PaddleWeapon flag set later
  // moves one entry along, and clearing the flag unmounts the weapon altogether instead of
  // stepping back to 3.
  D->IDWeapon = "3\r\n5";
  D->SizeWeapon = 2;
  D->ParseWeaponList();
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  ASSERT_NE(P, nullptr);
  ASSERT_NE(P->Weapon, nullptr);
  // Only the difference is checked, since spawning may mount a weapon, hand it back and mount
  // another.
  EXPECT_EQ(Pool.Taken - Pool.Returned, 1);  // no weapon is left mounted nowhere
  EXPECT_EQ(P->Weapon->IDClass, 3);
  P->SetKind(static_cast<int32_t>(ObjectKind::PaddleWeapon));  // the next weapon of the list
  EXPECT_EQ(P->Weapon->IDClass, 5);
  P->SetKind(static_cast<int32_t>(ObjectKind::PaddleWeapon));  // the last stays
  EXPECT_EQ(P->Weapon->IDClass, 5);
  P->SetKind(-static_cast<int32_t>(ObjectKind::PaddleWeapon));
  EXPECT_EQ(P->Weapon, nullptr);
  EXPECT_EQ(Pool.Taken, Pool.Returned);
}

TEST_F(WeaponTest, AWeaponIndexOutsideTheListMountsNothing) {
  W.Nation(3)->Classes.Clear();
  W.DefineClass(3, test_world::PaddleShape());
  TGPGeneralObject* D = W.Nation(3)->Classes.ByIDClass(nullptr, 1);
  D->ConnectWeapon = true;
  D->IDWeapon = "3";
  // Index 7 lies beyond a list written with a single id. The paddle must still be created, just
  // without a weapon.
  D->CurrentWeapon = 7;
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Weapon, nullptr);
}

TEST_F(ObjectTest, AnInvalidObjectFromThePoolIsReleasedNotFreed) {
  TGPObject* C = W.Spawn(1, 42, 100, 100);
  C->SetDead(true);
  // The object is spoiled while it lies in the pool, so the next spawn takes it, finds it invalid
  // and has to back out.
  C->SlideValid = false;
  EXPECT_EQ(W.Spawn(1, 42, 100, 100), nullptr);
  EXPECT_TRUE(ObjectPool().Contains(C));
  EXPECT_FALSE(W.Nation(1)->NationObjects.Contains(C));
  // Grid cells hold pointers to objects too, so the refused object must be absent from each of
  // them, not just from the nation's list.
  for (int32_t I = 0; I < W.Map->CellCount(); ++I) EXPECT_FALSE(W.Map->GetCell(I)->Objects.Contains(C));
}

TEST_F(ObjectTest, ASlideWithoutFramesPerLineIsHarmless) {
  test_world::TClassShape S = test_world::CapsuleShape(45);
  // With no rows there is nothing to divide the 256 headings by. DirectionStep reads 255 in that
  // case, and both turning the object and selecting a frame must still work.
  S.Rows = 0;
  S.Lines = 0;
  S.Style = swAll;
  W.DefineClass(1, S);
  TGPObject* C = W.Spawn(1, 45, 100, 100);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->DirectionStep, 255);
  C->SetDGCDirection(77);
  EXPECT_EQ(C->SelectFrame(), 0);
}

}  // namespace

namespace {

TEST_F(ObjectTest, PublishedPropertiesReachTheSettersByName) {
  TGPObject* B = W.Spawn(4, 62, 100, 100);
  const TPublishedClass& T = B->Published();
  const TPropInfo* X = T.Find("dgcx");
  ASSERT_NE(X, nullptr);
  X->SetOrd(*B, 150);
  EXPECT_EQ(B->GetX(), 150);
  // The property goes through SetX, which also moves the object to its grid cell. Writing the
  // coordinate alone would leave CellX stale.
  EXPECT_EQ(B->CellX, 2);
  const TPropInfo* Speed = T.Find("DGCSpeed");
  ASSERT_NE(Speed, nullptr);
  Speed->SetFloat(*B, 100.0);  // clamped like any speed
  EXPECT_DOUBLE_EQ(Speed->GetFloat(*B), 8.0);
  const TPropInfo* Visible = T.Find("XVisible");
  ASSERT_NE(Visible, nullptr);
  // A property without a setter is read-only. XVisible is the field X plus the 34 pixels by which
  // the play field is inset on the screen.
  EXPECT_FALSE(static_cast<bool>(Visible->SetOrd));
  EXPECT_EQ(Visible->GetOrd(*B), 150 + 34);
}

}  // namespace

#include "engine/media/draw.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"

namespace {

TEST_F(ObjectTest, DrawsItsFrameAtTheViewPositionWithItsShake) {
  TGPDraw Display;
  Display.InitOffscreen(800, 600);
  W.K->BackSurface = Display.Back.get();
  TDXImageList Pictures(&Display);
  TPictureCollectionItem* Item = Pictures.Add();
  Item->Surface = std::make_unique<TDirectDrawSurface>(&Display);
  // At 32 x 16 per pattern the surface holds three frames side by side. Only the middle one has
  // the second colour, so drawing a wrong frame shows up in the pixels.
  ASSERT_TRUE(Item->Surface->SetSize(96, 16));
  Item->Surface->Fill(0x001F);
  Item->Surface->FillRect(Rect(32, 0, 64, 16), 0xF800);  // frame 1
  Item->PatternWidth = 32;
  Item->PatternHeight = 16;
  Item->BuildPatterns();
  Display.Back->Fill(0);

  TGPObject* Brick = W.Spawn(0, 12, 100, 100);
  Brick->Picture = Item;
  Brick->SetAnimationRow(1);
  Brick->Vibration.VibrationOffsetX = 3;
  Brick->Draw(true);
  const plat::Surface* Back = Display.Back->GetISurface();
  // The left edge is 100 + 34 + 3 = 137 and the top 100 + 48 = 148. The next check takes the
  // opposite corner, and the last one the pixel just left of the frame, which the shake must leave
  // untouched.
  EXPECT_EQ(Back->Pixel(100 + 34 + 3, 100 + 48), 0xF800);    // play field (100, 100) on screen
  EXPECT_EQ(Back->Pixel(100 + 34 + 3 + 31, 100 + 48 + 15), 0xF800);
  EXPECT_EQ(Back->Pixel(100 + 34 + 2, 100 + 48), 0);
  // Display and Pictures are locals and die before the fixture's world, so the kernel and the
  // brick must let go of them here.
  W.K->BackSurface = nullptr;
  Brick->Picture = nullptr;
}

}  // namespace

namespace {

class FakePhantom : public TGPSprite {
 public:
  using TGPSprite::TGPSprite;
  // Matches slot 1, where the test registers the effects pool.
  int32_t PoolKind() const override { return 1; }
};

// An effects pool that attaches what it hands out to the owner, as the real one does.
class CountingPhantomPool : public TGPStructurePool {
 public:
  TGPStructure* Take(TGPStructure* Owner, int32_t IDClass, bool, TGPStructure*) override {
    Made.push_back(std::make_unique<FakePhantom>(Owner, IDClass));
    if (Owner != nullptr && Owner->AttachedEffects != nullptr) Owner->AttachedEffects->Add(Made.back().get());
    return Made.back().get();
  }
  void Recycle(TGPStructure* S) override {
    ++Returned;
    // The effect has to leave its owner's list here, because the test reads that list to see
    // whether the effect is gone. The object itself lives on in Made.
    if (S->Parent != nullptr && S->Parent->AttachedEffects != nullptr) S->Parent->AttachedEffects->Remove(S);
  }
  void Clear() override {}
  int Returned = 0;
  std::vector<std::unique_ptr<FakePhantom>> Made;
};

TEST_F(ObjectTest, PaddlePowerUpsShowTheirEffectsOnceAndTakeThemAway) {
  CountingPhantomPool Pool;
  SetStructurePool(1, &Pool);
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  const std::pair<uint32_t, int32_t> Cases[] = {{ObjectKind::PaddleRaised, 4}, {ObjectKind::PaddleCatch, 8},
                                                {ObjectKind::PaddleSlow, 9}};
  for (const auto& [Flag, EffectClass] : Cases) {
    P->SetKind(static_cast<int32_t>(Flag));
    P->SetKind(static_cast<int32_t>(Flag));  // already set: no second effect
    // An assertion that stops the test, because the next line reads entry 0 of the list.
    ASSERT_EQ(P->AttachedEffects->Count(), 1) << EffectClass;
    auto* E = static_cast<TGPSprite*>((*P->AttachedEffects)[0]);
    EXPECT_EQ(E->IDClass, EffectClass);
    EXPECT_TRUE(E->Visible);
    EXPECT_EQ(E->AttachMode, EffectClass == 4 ? 3 : 5);
    P->SetKind(-static_cast<int32_t>(Flag));
    EXPECT_EQ(P->AttachedEffects->Count(), 0) << EffectClass;
  }
  EXPECT_EQ(Pool.Returned, 3);
  // The pool is a local, so its slot is emptied before it goes out of scope while the world lives
  // on.
  SetStructurePool(1, nullptr);
}

}  // namespace

namespace {

// W is Rows and H is Lines. Traced for swAll with W = 3 and r = 1: the first call gives 3 * 1 + 0
// = 3, the second moves c to 1 and gives 4, the third repeats 4, the fourth gives 5, and the sixth
// wraps c to 0 and gives 3 again.
TEST_F(ObjectTest, FrameStylesStepEveryTicksPerChangePlusOneCalls) {
  struct Case {
    TStyleAniSprite Style;
    int32_t Rows, Lines;
    std::vector<int32_t> Frames;  // SelectFrame results of successive calls, row 1
  };
  // Ticks per change 1: the frame advances on every second call.
  const Case Cases[] = {
      {swAll, 3, 2, {3, 4, 4, 5, 5, 3}},       // W * r + c, c wraps after W - 1
      {swOnce, 3, 2, {1, 3, 3, 5, 5, 5}},      // H * c + r, stops at c = W - 1
      {swDirection, 3, 2, {1, 4, 4, 1, 1, 4}}, // W * c + r, c wraps after H - 1
      {swNo, 3, 2, {1, 1, 1, 1, 1, 1}},        // c * (H - 1) + r with c = 0
  };
  // Each style gets a class id of its own, so no definition or pooled object of an earlier style
  // is picked up.
  int32_t Id = 46;
  for (const Case& C : Cases) {
    test_world::TClassShape S = test_world::CapsuleShape(Id);
    S.Rows = C.Rows;
    S.Lines = C.Lines;
    S.Style = C.Style;
    W.DefineClass(1, S);
    TGPObject* O = W.Spawn(1, Id, 100, 100);
    ASSERT_NE(O, nullptr);
    O->Slide->HTicksPerChange = 1;
    // The roll state is set by hand so that the sequence does not depend on what spawning left
    // there. RollTicks is the ticks per change plus one.
    O->RollTicks = 2;
    O->RollCounter = 0;
    O->AnimationColumn = 0;
    O->AnimationRow = 1;
    std::vector<int32_t> Got;
    for (size_t I = 0; I < C.Frames.size(); ++I) Got.push_back(O->SelectFrame());
    EXPECT_EQ(Got, C.Frames) << static_cast<int>(C.Style);
    ++Id;
  }
}

TEST_F(ObjectTest, AccelerationWithTheVelocityHandlerFollowsTheModes) {
  // A handler that changes nothing still switches the clamp off. That lets the SuperSpeed case
  // reach 4.0 + 5.5 = 9.5, above the maximum of 8.0.
  W.K->OnCheckVelocity = [](double&, TGPStructure*, uint8_t) {};
  test_world::TClassShape S = test_world::BallShape(66);
  S.SpeedUp = 1.5;  // 1.0 per step
  W.DefineClass(4, S);
  TGPObject* B = W.Spawn(4, 66, 100, 100);
  const std::pair<uint32_t, double> Cases[] = {
      {0, 1.0}, {ObjectKind::Slow, 0.2}, {ObjectKind::SuperSpeed, 5.0 * 1.1}};
  for (const auto& [Flags, Step] : Cases) {
    B->KindFlags = Flags;
    B->SetDGCSpeed(4.0);
    B->Accelerate();
    EXPECT_NEAR(B->GetDGCSpeed(), 4.0 + Step, 1e-4) << Flags;
  }
  B->KindFlags = 0;
  W.K->OnCheckVelocity = nullptr;
  // One step of 1.0 would give 8.5, which is cut to 8.0. Slowing down then takes the same 1.0 off
  // and gives 7.0.
  B->SetDGCSpeed(7.5);
  B->Accelerate();
  EXPECT_DOUBLE_EQ(B->GetDGCSpeed(), 8.0);  // at most the maximum without the handler
  B->Decelerate();
  EXPECT_DOUBLE_EQ(B->GetDGCSpeed(), 7.0);
}

TEST_F(ObjectTest, StickingAtARandomSpotStaysOverTheCarrier) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  // The spot is random, so it is tried twenty times. The ball's X must lie within 32 of the paddle
  // centre at 240, that is from 208 to 272.
  for (int I = 0; I < 20; ++I) {
    TGPObject* B = W.Spawn(4, 62, 10, 10);
    B->Parent = P;
    B->SetKind(static_cast<int32_t>(ObjectKind::HeldRandom));
    EXPECT_GE(B->GetX(), 240 - 32);
    EXPECT_LE(B->GetX(), 240 + 32);
    EXPECT_EQ(B->GetY(), 490 - 16);
    EXPECT_TRUE(P->AttachedObjects->Contains(B));
    B->SetKind(-static_cast<int32_t>(ObjectKind::HeldRandom));
    EXPECT_FALSE(P->AttachedObjects->Contains(B));
    B->SetDead(true);
  }
  // The carrier loses its Carrying flag once the last held ball has been let go.
  EXPECT_EQ(P->KindFlags & ObjectKind::Carrying, 0u);
}

}  // namespace
