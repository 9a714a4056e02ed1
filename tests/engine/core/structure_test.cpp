/*
 * Exercises TGPStructure and TListStructure through their public members, building structures
 * directly with a parent and a class number, without a kernel. The shake tests drive one state
 * record, Vibration: numbered SetParam codes fill and switch it, and calls to Move advance it.
 * ShakeEvents counts the hooks that fire on the way, and Tick supplies the calls. The hitter and
 * handle tests rest on one rule: a reference resolves through a handle, so it reads null once the
 * target is renewed or destroyed.
 */
#include "engine/core/structure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/resources/utils.h"
#include "platform/delphi.h"

namespace {

// The name is set in the constructor, so it is already there when InsertInterface compares the
// child with its siblings.
struct NamedChild : TGPStructure {
  NamedChild(TGPStructure* P, std::string N) : TGPStructure(P, 0) { Name = std::move(N); }
};

TEST(StructureKind, PositiveSetsNegativeClearsZeroChangesNothing) {
  TGPStructure S(nullptr, 0);
  std::vector<int32_t> Seen;
  S.OnGPSetKind = [&](TGPStructure*, int32_t V) { Seen.push_back(V); };
  S.SetKind(0x1F);
  S.SetKind(0);
  EXPECT_EQ(S.KindFlags, 0x1Fu);
  // The magnitude names the bits to clear: 6 is 00110 in binary, so 11111 becomes 11001, which is
  // 0x19.
  S.SetKind(-6);
  EXPECT_EQ(S.KindFlags, 0x19u);  // bits 2 and 4 cleared
  // The hook receives the raw signed argument, and receives it for zero too, although zero leaves
  // KindFlags alone.
  EXPECT_EQ(Seen, (std::vector<int32_t>{0x1F, 0, -6}));
}

TEST(StructureChildren, NamesAreUniqueIgnoringCaseButEmptyNamesRepeat) {
  TGPStructure Root(nullptr, 0);
  Root.InsertInterface(new NamedChild(&Root, "Menu"));
  auto* Clash = new NamedChild(&Root, "MENU");
  EXPECT_THROW(Root.InsertInterface(Clash), EComponentError);
  // A refused insertion does not take ownership, so the clashing child is still the caller's to
  // delete.
  delete Clash;
  Root.InsertInterface(new NamedChild(&Root, ""));
  Root.InsertInterface(new NamedChild(&Root, ""));
  EXPECT_EQ(Root.GetChildCount(), 3);
  EXPECT_EQ(Root.FindChild("menu"), Root.GetChild(0));
  // An empty name finds nothing, even though two children carry one.
  EXPECT_EQ(Root.FindChild(""), nullptr);
  EXPECT_THROW(Root.GetChild(3), EListError);
}

TEST(StructureChildren, FindChildReturnsFirstOfRenamedDuplicates) {
  TGPStructure Root(nullptr, 0);
  auto* A = new NamedChild(&Root, "A");
  auto* B = new NamedChild(&Root, "B");
  Root.InsertInterface(A);
  Root.InsertInterface(B);
  B->Name = "a";  // renamed after insertion: not checked
  // Both children now match without regard to case, and the one at the lower index wins.
  EXPECT_EQ(Root.FindChild("A"), A);
  // Front is the end of the list: with two children, A moves to index 1. Back is index 0.
  Root.BringChildToFront(A);
  EXPECT_EQ(Root.GetChild(1), A);
  Root.SendChildToBack(A);
  EXPECT_EQ(Root.GetChild(0), A);
  Root.RemoveChild(A);
  EXPECT_EQ(Root.GetChildCount(), 1);
  // RemoveChild detaches without freeing, so A has to be deleted here.
  delete A;
}

// The hooks capture this, so a bound ShakeEvents must stay at its address and not be copied in
// place of the original.
struct ShakeEvents {
  int Begin = 0, Step = 0, End = 0;
  void Bind(TGPStructure& S) {
    S.OnGPBeginVibration = [this](TGPStructure*) { ++Begin; };
    S.OnGPVibration = [this](TGPStructure*) { ++Step; };
    S.OnGPEndVibration = [this](TGPStructure*) { ++End; };
  }
};

// The shake advances by calls, not by the arguments, so N calls with empty arguments are N ticks.
void Tick(TGPStructure& S, int N) {
  for (int I = 0; I < N; ++I) S.Move(0, TRect{}, nullptr);
}

TEST(StructureShake, SwitchOnWhileShakingEndsTheRunningShakeAndSilentSwitchFiresNothing) {
  TGPStructure S(nullptr, 0);
  ShakeEvents E;
  E.Bind(S);
  S.SetParam(100, 1);
  EXPECT_EQ(E.Begin, 1);
  S.Vibration.VibrationTicks = 5;
  // Switching on during a shake fires the end hook instead of a second begin. The 5 planted above
  // makes the clearing of the tick counter visible.
  S.SetParam(100, 1);
  EXPECT_EQ(E.Begin, 1);
  EXPECT_EQ(E.End, 1);
  EXPECT_EQ(S.Vibration.VibrationTicks, 0);
  S.SetParam(100, 0);
  EXPECT_EQ(E.End, 2);
  // Code 111 changes the state as code 100 does, but leaves the begin and end counts at 1 and 2.
  S.SetParam(111, 1);
  EXPECT_TRUE(S.Vibration.VibrationActive);
  EXPECT_EQ(E.Begin, 1);
  EXPECT_EQ(E.End, 2);
}

TEST(StructureShake, SwitchHookGetsTheStateAndKeepsItsCounter) {
  TGPStructure S(nullptr, 0);
  std::vector<std::pair<bool, int32_t>> Calls;
  // Was is the state before the switch, V the uncut argument, and Count refers to
  // Vibration.SwitchCount, so two increments here leave 2 there.
  S.OnGPVibrationSwitch = [&](TGPStructure*, bool Was, int32_t V, int32_t& Count) {
    Calls.emplace_back(Was, V);
    ++Count;
  };
  S.SetParam(100, 0x101);
  // The silent code still reaches this hook.
  S.SetParam(111, 0);
  EXPECT_EQ(Calls, (std::vector<std::pair<bool, int32_t>>{{false, 0x101}, {true, 0}}));
  EXPECT_EQ(S.Vibration.SwitchCount, 2);
}

TEST(StructureShake, StepCodeIsResetAndParametersTakeTheLowByte) {
  TGPStructure S(nullptr, 0);
  S.SetParam(106, 7);
  EXPECT_EQ(S.Vibration.VibrationStep, 0);
  // 0x1FF keeps its low byte 0xFF, which is 255, and 0x103 keeps 3. Setting the amplitude also
  // sets the current amplitude, with no switch-on needed.
  S.SetParam(102, 0x1FF);
  S.SetParam(104, 0x103);
  EXPECT_EQ(S.Vibration.AmplitudeX, 255);
  EXPECT_DOUBLE_EQ(S.Vibration.DecayX, 3.0);
  EXPECT_DOUBLE_EQ(S.Vibration.CurrentAmplitudeX, 255.0);
  S.SetParam(101, 0x102);
  EXPECT_EQ(S.Vibration.VibrationInterval, 2);
}

TEST(StructureShake, IntervalNStepsEveryNPlus2Ticks) {
  // With interval 5, ticks 1 to 6 do nothing, tick 7 steps and tick 14 steps again. 254 and 255
  // cover the edge where interval + 1 no longer fits in a byte.
  for (int Interval : {0, 1, 5, 254, 255}) {
    TGPStructure S(nullptr, 0);
    ShakeEvents E;
    E.Bind(S);
    S.SetParam(108, 1);
    S.SetParam(101, Interval);
    S.SetParam(100, 1);
    Tick(S, Interval + 1);
    EXPECT_EQ(E.Step, 0) << Interval;
    Tick(S, 1);
    EXPECT_EQ(E.Step, 1) << Interval;  // an interval of 255 used to wrap the byte counter
    Tick(S, Interval + 2);
    EXPECT_EQ(E.Step, 2) << Interval;
  }
}

TEST(StructureShake, ModeThreeDecaysOverThreeStepsAndEndsOnTheFourth) {
  // Offsets are random within the amplitude; a fixed seed makes the run repeatable.
  plat::Randomize(7);
  TGPStructure S(nullptr, 0);
  TVibrationRecord R;
  InitVibrationRecord(true, 0, 3, 3, 0.8, 0.8, 0, 3, R);
  // The record arrives already active, so this shake starts without going through SetParam.
  S.Vibration = R;
  ShakeEvents E;
  E.Bind(S);
  std::vector<double> Amplitudes;
  // The limit of 8 makes a shake that fails to end show up as a failed expectation, not an endless
  // loop.
  for (int I = 0; I < 8 && S.Vibration.VibrationActive; ++I) {
    Tick(S, 2);  // interval 0: one step per two ticks
    // The ending step is not recorded: 3 less 0.8 per step gives 2.2, 1.4 and 0.6, and a fourth
    // would fall to -0.2. Its step hook still fires, hence four steps but three amplitudes.
    if (S.Vibration.VibrationActive) {
      Amplitudes.push_back(S.Vibration.CurrentAmplitudeX);
      EXPECT_LE(std::abs(S.Vibration.VibrationOffsetX), 2);
    }
  }
  ASSERT_EQ(Amplitudes.size(), 3u);
  EXPECT_NEAR(Amplitudes[0], 2.2, 1e-9);
  EXPECT_NEAR(Amplitudes[1], 1.4, 1e-9);
  EXPECT_NEAR(Amplitudes[2], 0.6, 1e-9);
  EXPECT_EQ(E.Step, 4);
  EXPECT_EQ(E.End, 1);
  EXPECT_FALSE(S.Vibration.VibrationActive);
}

TEST(StructureShake, ModeTwoCountsStepsThenSwitchesOff) {
  TGPStructure S(nullptr, 0);
  ShakeEvents E;
  E.Bind(S);
  S.SetParam(102, 4);
  S.SetParam(103, 4);
  S.SetParam(104, 1);
  S.SetParam(105, 1);
  S.SetParam(107, 2);
  S.SetParam(108, 2);
  S.SetParam(100, 1);
  // Four ticks are two steps, and 4 less 1 per step leaves 2.0. The next two ticks bring the step
  // that ends the shake.
  Tick(S, 4);
  EXPECT_EQ(S.Vibration.VibrationStep, 2);
  EXPECT_DOUBLE_EQ(S.Vibration.CurrentAmplitudeX, 2.0);
  Tick(S, 2);
  EXPECT_FALSE(S.Vibration.VibrationActive);
  EXPECT_EQ(E.End, 1);
}

struct SteadyObject : TGPStructure {
  using TGPStructure::TGPStructure;
  bool SuppressesShakeOffsets() const override { return true; }
};

TEST(StructureShake, SuppressedObjectsCountButKeepTheirOffsets) {
  SteadyObject S(nullptr, 0);
  S.SetParam(102, 50);
  S.SetParam(103, 50);
  S.SetParam(108, 1);
  S.SetParam(100, 1);
  Tick(S, 10);
  EXPECT_EQ(S.Vibration.VibrationOffsetX, 0);
  EXPECT_EQ(S.Vibration.VibrationOffsetY, 0);
}

TEST(StructureHitter, StaleReferenceReadsNilAndIntegerCodeIsIgnored) {
  TGPStructure Brick(nullptr, 0);
  auto Ball = std::make_unique<TGPStructure>(nullptr, 62);
  Brick.SetHitter(Ball.get());
  EXPECT_EQ(Brick.GetHitter(), Ball.get());
  // Ball is still alive here; the new handle alone makes Brick's stored reference stale. Setting
  // the hitter again picks up the new handle.
  Ball->RenewHandle();  // back in its pool
  EXPECT_EQ(Brick.GetHitter(), nullptr);
  Brick.SetHitter(Ball.get());
  Ball.reset();
  EXPECT_EQ(Brick.GetHitter(), nullptr);
  Brick.SetParam(109, 12345);
  EXPECT_EQ(Brick.GetHitter(), nullptr);
  // A live target, so the null below can come only from the switch-off.
  Brick.SetHitter(&Brick);
  Brick.SetParam(100, 0);  // switching off forgets the hitter
  EXPECT_EQ(Brick.GetHitter(), nullptr);
}

TEST(StructureHandles, SlotsAreReusedWithNewGenerations) {
  auto A = std::make_unique<TGPStructure>(nullptr, 0);
  const TGPHandle H = A->Handle();
  EXPECT_EQ(ResolveHandle(H), A.get());
  A.reset();
  auto B = std::make_unique<TGPStructure>(nullptr, 0);
  // The old handle must not resolve to B, even if B now occupies the slot that A left.
  EXPECT_EQ(ResolveHandle(H), nullptr);
  EXPECT_EQ(ResolveHandle(B->Handle()), B.get());
  EXPECT_NE(B->Handle() >> 16, 0xFFFFu);
  EXPECT_EQ(ResolveHandle(0), nullptr);
}

TEST(StructureBindings, RulesApplyByModeClassOrSetAndDuplicatesAreDropped) {
  TGPStructure Nation(nullptr, 1);
  int Moves = 0, Ends = 0, Other = 0;
  std::bitset<256> Bricks;
  Bricks.set(20);
  Nation.AddEventBinding(2, 0, {}, 5, 2, [&](TGPStructure*) { ++Moves; });
  Nation.AddEventBinding(2, 0, {}, 5, 2, [&](TGPStructure*) { ++Other; });  // same event, kind
  // Class 300 lies beyond the set's range of 0 to 255, so the rule names it separately. Brick
  // matches through the set, Big through the number, Wall through neither.
  Nation.AddEventBinding(3, 300, Bricks, 3, 0, [&](TGPStructure*) { ++Ends; });
  EXPECT_EQ(Nation.GetBindingRules().size(), 2u);

  TGPStructure Ball(nullptr, 63), Brick(nullptr, 20), Big(nullptr, 300), Wall(nullptr, 112);
  for (TGPStructure* T : {&Ball, &Brick, &Big, &Wall}) ApplyEventBindings(&Nation, 2, T);
  EXPECT_TRUE(Ball.OnGPMove && Wall.OnGPMove);  // mode 2 reaches every class
  EXPECT_TRUE(Brick.OnGPEndVibration && Big.OnGPEndVibration);
  EXPECT_FALSE(Wall.OnGPEndVibration);
  Brick.SetParam(100, 1);
  Brick.SetParam(100, 0);
  EXPECT_EQ(Ends, 1);
  TGPStructure Untouched(nullptr, 20);
  ApplyEventBindings(&Nation, 1, &Untouched);  // only objects and weapons take rules
  EXPECT_FALSE(Untouched.OnGPMove);
}

TEST(ListStructure, AddUniqueNotifiesOnceAndClearFreesMembers) {
  TListStructure L;
  int Added = 0;
  L.OnAddItem = [&](TGPStructure*, TListStructure*) { ++Added; };
  auto* A = new TGPStructure(nullptr, 0);
  const TGPHandle H = A->Handle();
  EXPECT_EQ(L.AddUnique(A), 0);
  EXPECT_EQ(L.AddUnique(A), -1);
  EXPECT_EQ(Added, 1);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  // Clear deletes its members, so A dangles from here on and its end is checked through the
  // handle.
  EXPECT_EQ(ResolveHandle(H), nullptr);
}

TEST(ListStructure, CompareByKeyOrdersNations) {
  TGPStructure A(nullptr, 1), B(nullptr, 1);
  A.Key = 3;
  B.Key = 5;
  EXPECT_EQ(CompareByKey(&A, &B), -1);
  EXPECT_EQ(CompareByKey(&B, &A), 1);
  EXPECT_EQ(CompareByKey(&A, &A), 0);
}

TEST(StructurePatternSize, HalvesAreUnsignedShifts) {
  TGPStructure S(nullptr, 0);
  // 33 shifted right gives 16. -2 is 0xFFFFFFFE as unsigned and gives 0x7FFFFFFF, where a signed
  // half would be -1.
  S.SetPatternWidth(33);
  S.SetPatternHeight(-2);
  EXPECT_EQ(S.HalfWidth, 16);
  EXPECT_EQ(S.HalfHeight, 0x7FFFFFFF);
}

}  // namespace
