/*
 * Exercises short-lived effect objects that hang on the kernel, the map or a game object and
 * return to a shared pool when they end. The usual path is to register an effect description, take
 * a phantom for an owner, set it through numbered parameters, then step or draw it and read back
 * its fields or the pixels. SetCarrion and a spent life both detach the phantom and leave it in
 * the pool, from which a later take can hand out the same address. The pool lives outside the
 * fixture, so the tests that check exact pool counts need it empty when they start.
 */
#include "engine/core/phantom.h"

#include <gtest/gtest.h>

#include "engine/core/mouse.h"
#include "engine/resources/picture_registry.h"
#include "tests/engine/core/effects_fixture.h"

using namespace effects_test;

namespace {

// The box class, 13, is 100 by 20, but its bounds are inset to (4, 2)-(96, 18), so a place
// measured from the bounds differs from one measured from the object's position. Pushes counts the
// OnPUSH calls, which the tests below compare with the number of phantoms recycled.
class Phantoms : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    test_world::TClassShape Box;
    Box.IDClass = 13;
    Box.Width = 100;
    Box.Height = 20;
    Box.Bounds = Rect(4, 2, 96, 18);
    W.DefineClass(0, Box);
    W.K->OnPUSH = [this](TGPStructure*) { ++Pushes; };
  }
  TGPObject* Box(int32_t X, int32_t Y) { return W.Spawn(0, 13, X, Y); }

  EffectsWorld W;
  int32_t Pushes = 0;
};

// One phantom takes the cases in order and keeps what earlier ones set. Code 6 hides it first with
// 0x100, whose low byte is 0, and the next case shows it again with 1.
TEST_F(Phantoms, EverySetParamCode) {
  W.DefineEffect(2, Effect(8, 8, 1, siNo));
  TGPPhantom* P = W.Take(W.K, 2);
  ASSERT_NE(P, nullptr);
  struct Case {
    int32_t Code, Value;
    // Readers widen their field to 64 bits so that one comparison serves flags, coordinates and
    // the floating-point orbit angle alike.
    std::function<int64_t(const TGPPhantom&)> Read;
    int64_t Expected;
  };
  const std::vector<Case> Cases = {
      {1, 40, [](const TGPPhantom& Q) { return static_cast<int64_t>(Q.OrbitAngle); }, 40},
      {2, 123, [](const TGPPhantom& Q) { return Q.GetX(); }, 123},
      {3, -45, [](const TGPPhantom& Q) { return Q.GetY(); }, -45},
      {4, 7, [](const TGPPhantom& Q) { return Q.RadiusX; }, 7},
      {5, 9, [](const TGPPhantom& Q) { return Q.RadiusY; }, 9},
      {6, 0x100, [](const TGPPhantom& Q) { return Q.Visible ? 1 : 0; },
       0},  // only the low byte counts
      {6, 1, [](const TGPPhantom& Q) { return Q.Visible ? 1 : 0; }, 1},
      {7, 33, [](const TGPPhantom& Q) { return Q.TimeLife; }, 33},
      {8, 1, [](const TGPPhantom& Q) { return Q.PlacementMode; }, 1},
      {9, -3, [](const TGPPhantom& Q) { return Q.OffX; }, -3},
      {10, 11, [](const TGPPhantom& Q) { return Q.OffY; }, 11},
  };
  for (const Case& C : Cases) {
    P->SetParam(C.Code, C.Value);
    EXPECT_EQ(C.Read(*P), C.Expected) << "code " << C.Code;
  }
  // The shake codes of the base are not answered: a phantom never shakes by itself.
  P->SetParam(100, 1);
  EXPECT_FALSE(P->Vibration.VibrationActive);
  // Code 6 restarts the animation.
  P->Frame = 3;
  P->SetParam(6, 1);
  EXPECT_EQ(P->Frame, 0);
}

// Setting Carrion works as a command, not as a stored flag: the phantom leaves its owner's list
// and enters the pool, yet the property still reads false. The flag therefore cannot tell a second
// call that the first one has happened; membership in the pool can.
TEST_F(Phantoms, CarrionRecyclesOnceAndReadsFalse) {
  TGPObject* O = Box(200, 300);
  TGPPhantom* P = W.Take(O, 5);
  ASSERT_EQ(O->AttachedEffects->IndexOf(P), 0);
  P->SetCarrion(true);
  EXPECT_FALSE(P->Carrion);
  EXPECT_TRUE(PhantomPool().Contains(P));
  EXPECT_EQ(O->AttachedEffects->IndexOf(P), -1);
  EXPECT_EQ(Pushes, 1);
  // A phantom already in the pool is neither pooled nor announced again.
  P->SetCarrion(true);
  EXPECT_EQ(PhantomPool().Count(), 1);
  EXPECT_EQ(Pushes, 1);
}

// A pooled phantom is reused only for a request of its own C++ class, and taking it must overwrite
// what the last user left: life, offset, counter, picture and visibility. Life goes back to the
// description's 12, not to the 99 set here.
TEST_F(Phantoms, ExtractMatchesClassAndResetsWhatTheNextUserRelieson) {
  W.DefineEffect(16, Effect(8, 8, 4, siStandart, 12));
  TGPPhantom* P = W.Take(W.K, 16);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->TimeLife, 12);
  P->SetParam(7, 99);
  P->SetParam(9, 5);
  P->LifeCounter = 7;
  // The address 1 is not a real picture and must not be dereferenced. It stands for a pointer that
  // outlived its registry, so reuse has to clear it before anything can draw with it.
  P->Picture = reinterpret_cast<TPictureCollectionItem*>(0x1);  // a picture of an old registry
  P->SetCarrion(true);
  // A sinking phantom is asked for: the plain one in the pool does not do.
  TGPPhantom* M = W.Take(W.K, 16, PhantomMoveClass());
  EXPECT_NE(M, P);
  EXPECT_NE(dynamic_cast<TGPPhantomMove*>(M), nullptr);
  // A plain one is handed out again, attached, with its description's values.
  TGPPhantom* Again = W.Take(W.Map, 16);
  EXPECT_EQ(Again, P);
  EXPECT_FALSE(PhantomPool().Contains(P));
  // The first owner was the kernel and this one is the map, so the phantom must be listed under
  // the new owner.
  EXPECT_GE(W.Map->AttachedEffects->IndexOf(P), 0);
  EXPECT_EQ(P->TimeLife, 12);
  EXPECT_EQ(P->OffX, 0);
  EXPECT_EQ(P->LifeCounter, 0u);
  EXPECT_EQ(P->Picture, nullptr);
  EXPECT_TRUE(P->Visible);
}

// Frames lists what successive NextFrame calls return, starting from frame 0. With 4 lines and a
// life of 10, two cycles take 8 steps and a third would need 12, so the phantom ends at step 8 and
// still returns frame 3 there. With HTicks 1 the frame moves on at every second call: 0, 1, 1, 2,
// 2, 0. For siOffset a life of 2 allows two steps and the third one ends it.
TEST_F(Phantoms, FrameStepsByStyle) {
  struct Case {
    const char* Name;
    TStyleImposition Style;
    int32_t Lines;
    int32_t TimeLife;
    uint8_t HTicks;
    std::vector<int32_t> Frames;
    int32_t EndsAtStep;  // 1-based; 0 = never
  };
  const std::vector<Case> Cases = {
      {"whole cycles while they fit", siStandart, 4, 10, 0, {1, 2, 3, 0, 1, 2, 3, 3}, 8},
      {"no life: one cycle", siStandart, 4, 0, 0, {1, 2, 3, 3}, 4},
      {"single pattern, no life", siStandart, 1, 0, 0, {0, 0, 0, 0, 0}, 0},
      {"siNo without a clock stands", siNo, 4, 0, 0, {0, 0, 0}, 0},
      {"siNo with a clock cycles", siNo, 3, 0, 1, {0, 1, 1, 2, 2, 0}, 0},
      {"128 ticks wrap to an every-call clock", siOffset, 3, 0, 128, {1, 2, 0, 1}, 0},
      {"siNo never animates at 128", siNo, 3, 0, 128, {0, 0, 0}, 0},
      {"siOffset ends with its life", siOffset, 2, 2, 0, {1, 0, 1}, 3},
  };
  int32_t Class = 1;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The description gives no life; parameter 7 sets the case's life on the phantom afterwards.
    // The class number grows with each case, so no case reuses the description of another.
    W.DefineEffect(Class, Effect(8, 8, C.Lines, C.Style, 0, C.HTicks));
    TGPPhantom* P = W.Take(W.K, Class++);
    ASSERT_NE(P, nullptr);
    P->SetParam(7, C.TimeLife);
    for (size_t I = 0; I < C.Frames.size(); ++I) {
      EXPECT_EQ(P->NextFrame(), C.Frames[I]) << "step " << I + 1;
      // In the cases that end, the end step is also the last one listed, so NextFrame is not
      // called again on a phantom that is already in the pool.
      const bool Ended = C.EndsAtStep != 0 && static_cast<int32_t>(I) + 1 >= C.EndsAtStep;
      EXPECT_EQ(PhantomPool().Contains(P), Ended) << "step " << I + 1;
    }
  }
}

// For siScaling the frame is not counted up but taken from the parent's AnimationRow, here 2. The
// kernel gives no such row, and the phantom attached to it stays at frame 0.
TEST_F(Phantoms, ScalingFollowsTheParentsFacing) {
  W.DefineEffect(3, Effect(8, 8, 3, siScaling));
  TGPObject* Ball = W.Spawn(4, 62, 100, 100);  // three rows, like the effect
  Ball->AnimationRow = 2;
  TGPPhantom* P = W.Take(Ball, 3);
  EXPECT_EQ(P->NextFrame(), 2);  // row 2 of line 0
  TGPPhantom* Free = W.Take(W.K, 3);
  EXPECT_EQ(Free->NextFrame(), 0);
}

// The effect is 30 by 10 and the box 100 by 20 at (200, 300). Modes 3 and 5 centre it: 200 + 50 -
// 15 = 235 and 300 + 10 - 5 = 305. Mode 4 keeps that X and puts the top at the box's lower edge,
// 300 + 20 = 320. Mode 2 leaves the position at the (1, 2) set beforehand.
TEST_F(Phantoms, AttachModesPlaceOnTheTarget) {
  W.DefineEffect(4, Effect(30, 10, 1, siNo));
  TGPObject* O = Box(200, 300);
  struct Case {
    int32_t Mode, X, Y;
  } const Cases[] = {{3, 235, 305}, {5, 235, 305}, {4, 235, 320}, {2, 1, 2}};
  for (const Case& C : Cases) {
    TGPPhantom* P = W.Take(W.K, 4);
    P->SetParam(2, 1);
    P->SetParam(3, 2);
    EXPECT_EQ(P->SetAttachMode(O, C.Mode), 1);
    EXPECT_EQ(P->GetX(), C.X) << "mode " << C.Mode;
    EXPECT_EQ(P->GetY(), C.Y) << "mode " << C.Mode;
    P->SetCarrion(true);
  }
  // The kernel as target places nothing; the map centres on its view from its origin.
  TGPPhantom* P = W.Take(W.K, 4);
  P->SetParam(2, 1);
  // The result is 1 here as well, although nothing was moved, so the return value does not tell
  // whether the phantom was placed.
  EXPECT_EQ(P->SetAttachMode(W.K, 3), 1);
  EXPECT_EQ(P->GetX(), 1);
  P->SetAttachMode(W.Map, 3);
  EXPECT_EQ(P->GetX(), W.Map->HomeX + W.Map->ViewWidth / 2 - 15);
  EXPECT_EQ(P->GetY(), W.Map->HomeY + W.Map->ViewHeight / 2 - 5);
}

// Where the drawn pattern's top-left corner lands, by placement.
TEST_F(Phantoms, PlacementsOnTheBackSurface) {
  TPictureCollection Pictures(nullptr);
  TPictureCollectionItem* Pic = MakePicture(Pictures, "Pic", 4, 4, 1);
  W.Map->ScrollX = 10;
  W.Map->ScrollY = 20;
  TGPObject* O = Box(200, 300);
  struct Case {
    const char* Name;
    TStyleImposition Style;
    uint8_t Mode;
    TGPStructure* Owner;
    int32_t X, Y;
  };
  // A plain phantom at (50, 60); offsets (5, 6); the box's bounds start at (4, 2).
  const std::vector<Case> Cases = {
      {"screen coordinates", siNo, 0, W.K, 50, 60},
      {"play field", siStandart, 0, W.K, 40, 40},
      {"offset from the parent", siOffset, 0, O, 200 + 5 + 4 - 10, 300 + 6 + 2 - 20},
      {"orbit of the kernel", siNo, 1, W.K, 50, 60},
  };
  int32_t Class = 20;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Pixels of the previous case would otherwise remain and could satisfy or spoil the checks
    // below.
    W.ClearBack();
    W.DefineEffect(Class, Effect(4, 4, 1, C.Style));
    TGPPhantom* P = W.Take(C.Owner, Class++);
    P->SetParam(2, 50);
    P->SetParam(3, 60);
    P->SetParam(8, C.Mode);
    P->SetParam(9, 5);
    P->SetParam(10, 6);
    // Setting the picture directly avoids the lookup by name, so this test needs no effects
    // registry.
    P->Picture = Pic;
    P->DrawRelative(C.Owner);
    EXPECT_EQ(W.PixelAt(C.X, C.Y), PatternPixel(0));
    // The neighbours to the left and above must be empty; together with the drawn pixel this pins
    // the corner exactly.
    EXPECT_EQ(W.PixelAt(C.X - 1, C.Y), 0);
    EXPECT_EQ(W.PixelAt(C.X, C.Y - 1), 0);
    P->SetCarrion(true);
  }
}

TEST_F(Phantoms, OrbitAroundAnObjectTurnsWithIt) {
  TPictureCollection Pictures(nullptr);
  TPictureCollectionItem* Pic = MakePicture(Pictures, "Pic", 4, 4, 1);
  W.DefineEffect(6, Effect(4, 4, 1, siNo));
  TGPObject* O = Box(200, 300);
  TGPPhantom* P = W.Take(O, 6);
  P->Picture = Pic;
  P->SetParam(8, 1);
  P->SetParam(4, 10);
  P->SetParam(5, 10);
  P->SetParam(1, 32);
  O->AnimationRow = 0;
  // Angle 32 + 0 - 32 = 0: the corner (-RX, -RY) from the object's centre minus half the pattern.
  P->DrawRelative(O);
  // The box's centre is (50, 10) from its corner; taking off half of the 4 by 4 pattern gives 48
  // and 8, and the radii of 10 then lead to (238, 298).
  EXPECT_EQ(W.PixelAt(200 + 48 - 10, 300 + 8 - 10), PatternPixel(0));
  // Without an owner the orbit angle advances by the description's step.
  TOneEffects Spin = Effect(4, 4, 1, siNo);
  Spin.fiReal = 2.5;
  W.DefineEffect(7, Spin);
  TGPPhantom* Q = W.Take(W.Map, 7);
  Q->Picture = Pic;
  Q->SetParam(8, 1);
  Q->DrawRelative(W.Map);
  Q->DrawRelative(nullptr);
  // Both draws add fiReal, the one with the map as parent and the one with none: 2 * 2.5 = 5.
  EXPECT_DOUBLE_EQ(Q->OrbitAngle, 5.0);
}

// Half of the life is gone, 50 of 100, so the 32-pixel pattern has sunk by half its height, 16.
// Its first row shows at 100 + 16 = 116 and row 115 stays empty.
TEST_F(Phantoms, MovingPhantomSinksOverItsLife) {
  TPictureCollection Pictures(nullptr);
  TPictureCollectionItem* Pic = MakePicture(Pictures, "Pic", 4, 32, 1);
  W.DefineEffect(8, Effect(4, 32, 1, siNo));
  TGPPhantom* P = W.Take(W.K, 8, PhantomMoveClass());
  ASSERT_NE(dynamic_cast<TGPPhantomMove*>(P), nullptr);
  P->Picture = Pic;
  P->SetParam(2, 100);
  P->SetParam(3, 100);
  P->SetParam(7, 100);
  P->LifeCounter = 50;
  P->DrawRelative(W.K);
  EXPECT_EQ(W.PixelAt(100, 115), 0);
  EXPECT_EQ(W.PixelAt(100, 116), PatternPixel(0));
}

TEST_F(Phantoms, FollowsItsOwnerAndRecyclesAtTheEndOfItsLifeWithRealTicks) {
  TDXRegisterEffects Registry(nullptr);
  MakePicture(Registry, "Pic", 4, 4, 4);
  W.K->EffectsRegistry = &Registry;
  // Objects draw (and so draw their effects) only with a picture or a frame hook.
  auto* const Saved = TGPObject::DrawFrame;
  // The hook is static and shared by all objects, so the old value has to be put back at the end.
  // The checks in between are EXPECTs, which do not leave the test early and skip that step.
  TGPObject::DrawFrame = [](TGPObject*, int32_t, int32_t, int32_t) {};
  W.DefineEffect(9, Effect(4, 4, 2, siOffset));
  W.DefineEffect(10, Effect(4, 4, 4, siStandart, 6));
  TGPObject* O = Box(200, 300);
  TGPPhantom* Aura = W.Take(O, 9);
  Aura->SetParam(9, 1);
  TGPPhantom* Flash = W.Take(W.K, 10);
  Flash->SetParam(2, 10);
  Flash->SetParam(3, 10);
  W.Play();
  W.Tick();
  // The aura is drawn at 200 + 1 + 4, from the position, its own offset and the left of the
  // bounds. Its two frames alternate, so the first tick shows pattern 1 and the second shows
  // pattern 0.
  EXPECT_EQ(W.PixelAt(200 + 1 + 4, 300 + 2), PatternPixel(1));
  O->SetX(300);
  W.ClearBack();
  W.Tick();
  EXPECT_EQ(W.PixelAt(200 + 1 + 4, 300 + 2), 0);
  EXPECT_EQ(W.PixelAt(300 + 1 + 4, 300 + 2), PatternPixel(0));
  // The flash plays whole cycles while one more fits into its 6 ticks, then goes to the pool.
  W.Tick(6);
  EXPECT_EQ(W.K->AttachedEffects->IndexOf(Flash), -1);
  EXPECT_TRUE(PhantomPool().Contains(Flash));
  EXPECT_EQ(Pushes, 1);
  EXPECT_GE(O->AttachedEffects->IndexOf(Aura), 0);
  TGPObject::DrawFrame = Saved;
}

// When the first phantom ends, it leaves the owner's list while that list is being walked, and the
// second one moves from index 1 to 0. The walk must still reach it; its Frame of 1 shows that it
// was neither skipped nor stepped twice.
TEST_F(Phantoms, DrawingToleratesAnEffectEndingInTheList) {
  W.DefineEffect(11, Effect(4, 4, 2, siOffset));
  TGPObject* O = Box(200, 300);
  TGPPhantom* First = W.Take(O, 11);
  TGPPhantom* Second = W.Take(O, 11);
  First->SetParam(7, -1);  // ends at its next step
  TGPObject::DrawEffects(O, 1);
  EXPECT_TRUE(PhantomPool().Contains(First));
  EXPECT_EQ(Second->LifeCounter, 0u);  // no life, but it was stepped:
  EXPECT_EQ(Second->Frame, 1);
}

// The frame serves as the trace of a draw: a pass for layer 0 steps the phantom put on that layer
// and leaves the one on the default layer at frame 0.
TEST_F(Phantoms, LayersDrawUnderAndOverTheObject) {
  W.DefineEffect(12, Effect(4, 4, 2, siOffset));
  TGPObject* O = Box(200, 300);
  TGPPhantom* Under = W.Take(O, 12);
  Under->Layer = 0;
  TGPPhantom* Over = W.Take(O, 12);
  TGPObject::DrawEffects(O, 0);
  EXPECT_EQ(Under->Frame, 1);
  EXPECT_EQ(Over->Frame, 0);
}

// Parameter 6 with value 1 also takes a pooled phantom back into use and attaches it to its former
// parent. This must depend on the parent still being in the same life, not on its address alone.
TEST_F(Phantoms, ReviveOnlyOntoAParentStillInPlay) {
  W.DefineEffect(13, Effect(4, 4, 1, siNo));
  TGPObject* O = Box(200, 300);
  TGPPhantom* P = W.Take(O, 13);
  P->SetCarrion(true);
  P->SetParam(6, 1);
  EXPECT_FALSE(PhantomPool().Contains(P));
  EXPECT_GE(O->AttachedEffects->IndexOf(P), 0);
  // The carrier goes back to its own pool (its effects with it) and is handed out again.
  TGPPhantom* Q = W.Take(O, 13);
  W.K->ReleaseStructure(2, O);
  EXPECT_TRUE(PhantomPool().Contains(Q));
  TGPObject* Again = Box(10, 10);
  // The object has to come back at the same address, or the test would not show that comparing
  // pointers is insufficient.
  ASSERT_EQ(Again, O);
  Q->SetParam(6, 1);  // a stale reference (a script variable) revives nothing
  EXPECT_TRUE(PhantomPool().Contains(Q));
  EXPECT_EQ(O->AttachedEffects->IndexOf(Q), -1);
}

// The phantom keeps its address through the pool, so only the handle can tell one use from the
// next. The old handle must stay dead even after the same phantom is handed out again.
TEST_F(Phantoms, HandlesOfRecycledPhantomsGoStale) {
  TGPPhantom* P = W.Take(W.K, 14);
  const TGPHandle H = P->Handle();
  EXPECT_EQ(ResolvePhantom(H), P);
  P->SetCarrion(true);
  EXPECT_EQ(ResolvePhantom(H), nullptr);
  EXPECT_EQ(W.Take(W.K, 14), P);
  EXPECT_EQ(ResolvePhantom(H), nullptr);
  EXPECT_EQ(ResolvePhantom(P->Handle()), P);
}

// The target is 10 pixels wider than the view, so the pixel at ViewWidth exists and its 0 shows
// clipping at the view, not at the surface. At ViewWidth - 4 the 4-pixel pattern just fits and is
// drawn. The life counter rises by one in both draws.
TEST_F(Phantoms, DrawOnSurfaceOutsideTheViewStillTicksTheLife) {
  TDXRegisterEffects Registry(nullptr);
  MakePicture(Registry, "Pic", 4, 4, 2);
  W.K->EffectsRegistry = &Registry;
  W.DefineEffect(15, Effect(4, 4, 2, siNo, 0, 1));
  TGPPhantom* P = W.Take(nullptr, 15);
  P->SetParam(7, 5);
  TDirectDrawSurface Target(nullptr);
  Target.SetSize(W.Map->ViewWidth + 10, 20);
  P->SetParam(2, W.Map->ViewWidth);
  P->DrawOnSurface(nullptr, &Target);
  EXPECT_EQ(Target.GetISurface()->Pixel(W.Map->ViewWidth, 0), 0);
  EXPECT_EQ(P->LifeCounter, 1u);
  P->SetParam(2, W.Map->ViewWidth - 4);
  P->DrawOnSurface(nullptr, &Target);
  EXPECT_EQ(Target.GetISurface()->Pixel(W.Map->ViewWidth - 4, 0), PatternPixel(0));
  EXPECT_EQ(P->LifeCounter, 2u);
  W.K->ReleaseStructure(1, P);  // an owner-less phantom goes back by hand (the widgets do)
}

// The hit test happens during the draw, so the mouse must be placed before it. The phantom covers
// 100 to 110 in X, and 110 itself still hits.
TEST_F(Phantoms, HoveredPhantomSelectsCursorFour) {
  TPictureCollection Pictures(nullptr);
  W.K->SetMouse(new TGPMouse(W.K, 1));
  W.DefineEffect(17, [] {
    TOneEffects E = Effect(10, 10, 1, siNo);
    E.VisibleForCursor = 1;
    return E;
  }());
  TGPPhantom* P = W.Take(W.K, 17);
  P->Picture = MakePicture(Pictures, "Pic", 10, 10, 1);
  P->SetParam(2, 100);
  P->SetParam(3, 100);
  W.K->SetMouseX(110);  // the edge counts
  W.K->SetMouseY(105);
  P->DrawRelative(W.K);
  auto* M = dynamic_cast<TGPMouse*>(W.K->Mouse);
  EXPECT_EQ(M->IDClass, 4);
  EXPECT_EQ(M->GetHovered(), P);
}

TEST_F(Phantoms, TheMapDrawsItsEffectsAndALevelChangeEmptiesThePool) {
  TDXRegisterEffects Registry(nullptr);
  MakePicture(Registry, "Pic", 4, 4, 1);
  W.K->EffectsRegistry = &Registry;
  W.DefineEffect(21, Effect(4, 4, 1, siStandart, 20));
  TGPPhantom* P = W.Take(W.Map, 21);
  P->SetParam(2, 30);
  P->SetParam(3, 40);
  W.Map->ScrollX = 10;
  W.Play();
  W.Tick();
  // The map's scroll of 10 is taken off the X of 30; the vertical scroll was not set and Y stays
  // 40.
  EXPECT_EQ(W.PixelAt(20, 40), PatternPixel(0));
  EXPECT_EQ(P->LifeCounter, 1u);
  // The first phantom is still in use on the map, so this is a second one. ClearLevel then has to
  // deal with both an attached and a pooled phantom.
  TGPPhantom* Pooled = W.Take(W.K, 21);
  Pooled->SetCarrion(true);
  W.K->ClearLevel();
  EXPECT_EQ(W.Map->AttachedEffects->Count(), 0);
  EXPECT_EQ(PhantomPool().Count(), 0);
}

// The first draw finds the picture by the description's IDClasse and keeps it in Picture. Changing
// the class must drop that pointer, or the second draw would go on using the old picture.
TEST_F(Phantoms, APhantomChangingItsClassDrawsTheNewPicture) {
  TDXRegisterEffects Registry(nullptr);
  MakePicture(Registry, "One", 4, 4, 1);
  MakePicture(Registry, "Two", 4, 4, 2);
  W.K->EffectsRegistry = &Registry;
  TOneEffects One = Effect(4, 4, 1, siNo);
  One.IDClasse = "One";
  TOneEffects Two = Effect(4, 4, 2, siNo);
  Two.IDClasse = "Two";
  W.DefineEffect(22, One);
  W.DefineEffect(23, Two);
  TGPPhantom* P = W.Take(W.K, 22);
  P->DrawRelative(W.K);
  EXPECT_EQ(P->Picture, Registry.Find("One"));
  P->SetIDClass(23);
  P->DrawRelative(W.K);
  EXPECT_EQ(P->Picture, Registry.Find("Two"));
}

// The exception reaches the caller, but the phantom is hidden first. The next draw then does not
// get as far as NextFrame, so a broken phantom raises its error once instead of on each frame.
TEST_F(Phantoms, AFailingDrawHidesThePhantomAndIsPassedOn) {
  struct TFailing : TGPPhantom {
    using TGPPhantom::TGPPhantom;
    int32_t NextFrame() override { throw plat::Exception("broken frame"); }
  };
  auto* P = new TFailing(W.K, 24);
  EXPECT_THROW(P->DrawRelative(W.K), plat::Exception);
  EXPECT_FALSE(P->Visible);
  EXPECT_NO_THROW(P->DrawRelative(W.K));  // hidden: not drawn again
  P->SetCarrion(true);
}

TEST_F(Phantoms, PoolIndexIsChecked) {
  EXPECT_THROW(PhantomPool().GetItem(0), plat::Exception);
  TGPPhantom* P = W.Take(W.K, 18);
  P->SetCarrion(true);
  EXPECT_EQ(PhantomPool().GetItem(0), P);
  EXPECT_THROW(PhantomPool().GetItem(1), plat::Exception);
}

// Writing through the property table runs the same setters as the code does, so storing 1 in
// Carrion recycles the phantom and reading it back gives 0.
TEST_F(Phantoms, PublishedProperties) {
  TGPPhantom* P = W.Take(W.K, 19);
  const TPropInfo* X = P->Published().Find("x");
  ASSERT_NE(X, nullptr);
  X->SetOrd(*P, 77);
  EXPECT_EQ(P->GetX(), 77);
  const TPropInfo* C = P->Published().Find("Carrion");
  ASSERT_NE(C, nullptr);
  C->SetOrd(*P, 1);
  EXPECT_TRUE(PhantomPool().Contains(P));
  EXPECT_EQ(C->GetOrd(*P), 0);
}

}  // namespace
