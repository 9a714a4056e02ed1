/*
 * Runs one step of a falling capsule and, when a paddle catches it, carries out its prize.
 * MovePrizeCapsule moves and turns the capsule, bounces it off the edges and passes the objects
 * found at its new place to ApplyPrize. ApplyPrize settles the catcher, looks up the effect code
 * and hands it to RunEffect, then calls the hook, adds the score and releases the capsule. Effects
 * may release the capsule themselves, so its price is read beforehand and its liveness asked again
 * afterwards. FlipFlag and the map's safety floor flag, set by effects here, also steer later
 * bounces.
 */
#include "engine/core/prize_effects.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_list.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "engine/media/tool_unit.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

std::function<void(TGPObject* Capsule, int32_t Code)> OnPrizeApplied;
int32_t ExtraLivesCounter = 0;

namespace {

using namespace ObjectKind;

constexpr int32_t kLettersBonusLives = 3;
constexpr int32_t kFieldRight = 576;

bool Has(const TGPObject* O, uint32_t Flag) { return (O->KindFlags & Flag) != 0; }

// Classes no effect destroys by overlap.
bool IsProtectedClass(int32_t C) {
  return (C >= 1 && C <= 11) || (C >= 32 && C <= 61) || C == 68 || C == 70 || (C >= 91 && C <= 111) ||
         (C >= 120 && C <= 130);
}

TRect WorldBounds(const TGPObject* O) { return O->GetBoundsRect(); }

// Gives nullptr without a kernel, so callers test the result before use. Index goes into
// NationKeys unchecked and must be a valid position there.
TGPNation* NationOf(TGPKernel* K, int32_t Index) { return K != nullptr ? K->NationByKey(NationKeys[static_cast<size_t>(Index)]) : nullptr; }

// Mode timers of Parts of the paddle and ball run in the high half of the class's AddParamInt1.
void RestartTimer(TGPObject* O) {
  // Clearing the upper 16 bits sets the timer back to zero and keeps the lower half: 0x0003000A
  // becomes 0x0000000A.
  if (O != nullptr && O->ClassDescription != nullptr)
    O->ClassDescription->AddParamInt1 = O->ClassDescription->AddParamInt1 & 0xFFFF;
}

void ChangeClassKeepingRow(TGPObject* O, int32_t NewClass) {
  // The exit lives in the ball nation but is no ball: made a ball, it kept the exit's class
  // description (no damage, a crawling speed), so it flew about without ever breaking a brick,
  // counted as a ball left in play, and the exit was gone.
  if (O->IDClass == 69) return;
  // The row is read before the class changes and put back after it, so a ball enlarged by code 2
  // keeps its row in the new class.
  const int32_t Row = O->AnimationRow;
  O->SetIDClass(NewClass);
  O->SetAnimationRow(Row);
}

template <typename F>
void ForEachBall(TGPKernel* K, F&& Fn) {
  TGPNation* Balls = NationOf(K, 4);
  if (Balls == nullptr) return;
  // A copy: a class change may re-sort nothing, but an effect must not trip over a release.
  const std::vector<TGPObject*> Copy(Balls->NationObjects.begin(), Balls->NationObjects.end());
  // Liveness is asked just before each call, so a ball that died through an earlier call is passed
  // over.
  for (TGPObject* B : Copy)
    if (B->IsLive()) Fn(B);
}

void ClearAroundPaddle(TGPObject* Catcher) {
  TGPKernel* K = Catcher->Kernel;
  if (K == nullptr || K->Map == nullptr) return;
  TListGPObject Near;
  // The map only supplies candidates; the rectangle test below decides. Balls, held objects and
  // protected classes are passed over even when they overlap the paddle.
  K->Map->GetNeighbours(&Near, Catcher);
  const TRect P = WorldBounds(Catcher);
  for (TGPObject* O : Near) {
    if (O == Catcher || !O->IsLive() || IsProtectedClass(O->IDClass) || Has(O, Held) || Has(O, HeldRandom) ||
        IsBallClass(O->IDClass))
      continue;
    TRect Overlap;
    if (IntersectRect(Overlap, WorldBounds(O), P)) O->SetDead(true);
  }
}

// Capsules created by an effect drift down from a random place.
void MakeDriftingCapsule(TGPKernel* K, TGPNation* N, int32_t IDClass, int32_t X, int32_t Y) {
  auto* C = dynamic_cast<TGPObject*>(K->AllocStructure(2, N, IDClass, true, nullptr));
  if (C == nullptr) return;
  C->SetX(X);
  C->SetY(Y);
  C->DriftX = 0;
  // Random(30) gives 0 to 29, so the fall speed lies between 1.0 and 3.9 in steps of 0.1; a draw
  // of 17 gives 2.7.
  C->DriftY = 1.0 + plat::Random(30) / 10.0;
}

TGPObject* SpawnSpecial(TGPKernel* K, int32_t IDClass, int32_t X, int32_t Y) {
  TGPNation* N = NationOf(K, 2);
  if (N == nullptr) return nullptr;
  return N->SpawnObject(X, Y, IDClass, true, true);
}

// The brick for the sweeper (class 68): drawn among the destructible bricks only, so a level
// whose last destructible brick is the one at the end of the list cannot loop forever.
TGPObject* DrawDestructibleBrick(TGPKernel* K) {
  TGPNation* Bricks = NationOf(K, 0);
  if (Bricks == nullptr) return nullptr;
  std::vector<TGPObject*> Candidates;
  for (TGPObject* B : Bricks->NationObjects)
    if (B->IsLive() && B->Toughness != 256) Candidates.push_back(B);
  if (Candidates.empty()) return nullptr;
  const int32_t Count = static_cast<int32_t>(Candidates.size());
  int32_t I = plat::Random(Count);
  // A draw of the last index is moved to the middle. With 5 candidates a draw of 4 becomes 2, so
  // the middle brick comes up twice as often and the last not at all; with a single candidate the
  // index stays 0.
  if (I >= Count - 1) I = Count / 2;
  return Candidates[static_cast<size_t>(I)];
}

// Runs the effect; false when it ends the operation early and the capsule stays in play.
bool RunEffect(int32_t Code, TGPObject* Catcher, TGPObject* Capsule, bool& Consumed) {
  // The kernel is used unchecked because ApplyPrize has already turned away a capsule without one.
  // Paddle is the kernel's selected object and may be null; only codes 8 and 27 use it, while the
  // other paddle effects act on Catcher.
  TGPKernel* K = Capsule->Kernel;
  TGPObject* Paddle = dynamic_cast<TGPObject*>(K->Selection);
  switch (Code) {
    case 0:
      // The row changes first, so the clearing that follows measures the paddle as it is after the
      // change.
      Catcher->SetAnimationRow(Catcher->AnimationRow + 1);
      ClearAroundPaddle(Catcher);
      break;
    case 1: {
      TGPNation* Balls = NationOf(K, 4);
      if (Balls != nullptr) {
        if (TGPObject* B = Balls->NationObjects.First()) {
          // All three splinters are asked for in the class of the first ball, so a ball changed by
          // code 4, 6 or 31 splits into balls of its changed class.
          const int32_t C = B->IDClass;
          // The ball nation is the sender: the new balls are made in it.
          B->DoSplinterEvent(Balls, {2, 2, 2}, {C, C, C});
        }
      }
      break;
    }
    case 2:
      ForEachBall(K, [](TGPObject* B) {
        // The last row is LinesHeight - 1, so with 4 lines a ball on row 3 stays there. A ball
        // without a slide has no row limit to test and is left alone.
        if (B->Slide != nullptr && B->AnimationRow < B->Slide->LinesHeight - 1) B->SetAnimationRow(B->AnimationRow + 1);
      });
      break;
    // SetKind takes a positive number to turn a flag on and a negative one to turn it off: codes
    // 52, 53 and 54 undo the flags that codes 3, 5 and 7 set.
    case 3: Catcher->SetKind(+2); break;
    case 4:
      ForEachBall(K, [](TGPObject* B) {
        ChangeClassKeepingRow(B, 64);
        RestartTimer(B);
      });
      break;
    case 5:
      // Flags 4 and 8 exclude each other: this code and code 7 each set one and clear the other.
      // Flags 8 and 0x200 are kept apart the same way by codes 7 and 23.
      Catcher->SetKind(+4);
      Catcher->SetKind(-8);
      break;
    case 6:
      ForEachBall(K, [](TGPObject* B) {
        ChangeClassKeepingRow(B, 63);
        B->SetKind(static_cast<int32_t>(Steady));
        RestartTimer(B);
      });
      break;
    case 7:
      Catcher->SetKind(-4);
      Catcher->SetKind(+8);
      Catcher->SetKind(-0x200);
      break;
    case 8: {
      if (Paddle == nullptr) break;
      TGPNation* N = Paddle->OwnerNation();
      if (N == nullptr) break;
      auto NewSecond = [&] {
        if (auto* S = dynamic_cast<TGPObject*>(K->AllocStructure(2, N, 2, true, nullptr))) {
          S->SetSlideIndex(1);
          S->SetKind(ClearAll);
        }
      };
      // With fewer than two objects in the paddle's nation a class 2 object is made. Otherwise an
      // existing one has its timer restarted, or gets a successor when its SlideCondition is 6. If
      // the nation is full but holds no class 2 object, nothing happens.
      if (N->NationObjects.Count() < 2) {
        NewSecond();
      } else if (TGPObject* S = N->FindObject(2)) {
        if (S->SlideCondition() == 6) {
          NewSecond();
        } else {
          RestartTimer(S);
        }
      }
      break;
    }
    case 9:
      // Starting the counter from zero on each catch gives a floor that is already up its full
      // count again.
      FloorCounter = 0;
      if (K->Map != nullptr) K->Map->SetKind(static_cast<int32_t>(SafetyFloorFlag));
      break;
    case 10: {
      TGPNation* N = NationOf(K, 2);
      while (N != nullptr && N->NationObjects.Count() > 0) {
        TGPObject* First = N->NationObjects.First();
        // Each pass must shorten the list or the loop would not end. If the count falls from 3 to
        // 2, First has gone and is not touched again; if it stays 3, First is taken out by hand.
        const int32_t Before = N->NationObjects.Count();
        First->SetDead(true);
        // An object that refuses to go would hold the loop for ever.
        if (N->NationObjects.Count() >= Before) N->NationObjects.Remove(First);
      }
      break;
    }
    case 11: {
      TGPNation* N = NationOf(K, 0);
      if (N == nullptr) break;
      // The damage may kill bricks and change the nation's list during the walk, hence the copy.
      // Liveness is asked before the hit and again after it, since only a surviving brick is given
      // a hitter.
      const std::vector<TGPObject*> Copy(N->NationObjects.begin(), N->NationObjects.end());
      for (TGPObject* B : Copy) {
        if (!B->IsLive()) continue;
        B->SetParam(100, 1);
        // The hitter is held as a handle: once the capsule is released it reads as none.
        if (B->IsLive()) B->SetHitter(Capsule);
      }
      break;
    }
    case 15: {
      TGPNation* N = NationOf(K, 2);
      if (N != nullptr)
        if (TGPObject* First = N->NationObjects.First()) First->SetDead(true);
      break;
    }
    case 16: Catcher->SetAnimationRow(Catcher->AnimationRow - 1); break;
    case 17: Catcher->SetKind(+0x10); break;
    case 19:
      Catcher->SetKind(+0x20);
      RestartTimer(Catcher);
      break;
    case 20:
      Catcher->SetKind(+0x40);
      RestartTimer(Catcher);
      break;
    case 21:
      // Opposite speed prizes cancel before they reverse: a slow paddle catching this code returns
      // to normal, and a second catch makes it fast. Code 23 mirrors this.
      if (Has(Catcher, PaddleSlow)) {
        Catcher->SetKind(-0x200);
      } else {
        Catcher->SetKind(+0x400);
      }
      break;
    case 22:
      ForEachBall(K, [](TGPObject* B) {
        B->SetKind(static_cast<int32_t>(Reversed));
        RestartTimer(B);
      });
      break;
    case 23:
      if (Has(Catcher, PaddleFast)) {
        Catcher->SetKind(-0x400);
      } else {
        Catcher->SetKind(+0x200);
        Catcher->SetKind(-8);
        Catcher->SetKind(-0x400);
      }
      break;
    case 24:
      if (K->Map != nullptr) K->Map->SetParam(100, 1);
      break;
    case 25: {
      // Without a range table there is no class to draw, so the effect ends early: the capsule is
      // neither scored nor released by ApplyPrize.
      if (SpecialRanges.empty()) return false;
      const int32_t C = FindRangeValue(plat::Random(1000));
      // X falls in -150 to 425 and Y in -150 to 361, so the object may start partly or wholly
      // outside the left or top edge.
      if (TGPObject* S = SpawnSpecial(K, C, plat::Random(576) - 150, plat::Random(512) - 150)) {
        S->SetSlideIndex(1);
        S->SetParam(100, 0);
      }
      break;
    }
    case 26:
      // The capsule is scored like any other after the life ends.
      Capsule->SetDead(true);
      K->EndLife();
      break;
    case 27:
      // Only the first catch clears the nations. With FlipFlag already set nothing is cleared, and
      // ApplyPrize releases the capsule in the usual way.
      if (!FlipFlag) {
        for (int32_t Key : {2, 1, 5}) {
          TGPNation* N = NationOf(K, Key);
          if (N != nullptr) N->Clear();
        }
        // The capsule went with its nation.
        Consumed = true;
        if (Paddle != nullptr) Paddle->SetKind(ClearAll);
        if (K->Map != nullptr) K->Map->SetKind(-static_cast<int32_t>(SafetyFloorFlag));
      }
      FlipFlag = 1;
      break;
    case 28: {
      TGPNation* Balls = NationOf(K, 4);
      // At most one exit exists at a time, so another catch while it is there adds none. It shares
      // the nation of the balls, which is why ChangeClassKeepingRow has to tell it apart.
      if (Balls != nullptr && Balls->FindObject(69) == nullptr) {
        if (auto* B = dynamic_cast<TGPObject*>(K->AllocStructure(2, Balls, 69, true, nullptr)))
          if (K->Map != nullptr) K->Map->PlaceObject(nullptr, B);
      }
      break;
    }
    case 29: {
      TGPNation* N = NationOf(K, 1);
      // The limit is tested once, before the loop: with 9 objects present all six capsules are
      // still made, giving up to 15. Code 34 makes its six without a limit.
      if (N != nullptr && N->NationObjects.Count() < 10)
        for (int32_t I = 0; I < 6; ++I) MakeDriftingCapsule(K, N, 46, 30 + plat::Random(400), 30 + plat::Random(300));
      break;
    }
    case 30:
      ForEachBall(K, [](TGPObject* B) {
        const double Limit = B->GetDGCMinSpeed() * WorldTuning.LevelSpeedFactor;
        // The speed is only ever lowered. With a minimum of 4 and a level factor of 1.5 the limit
        // is 6: a ball at 9 drops to 6, one at 5 keeps its speed.
        if (B->GetDGCSpeed() > Limit) B->SetDGCSpeed(Limit);
        B->SetKind(static_cast<int32_t>(Slow));
        RestartTimer(B);
      });
      break;
    case 31:
      ForEachBall(K, [](TGPObject* B) {
        ChangeClassKeepingRow(B, 65);
        RestartTimer(B);
        B->SetKind(static_cast<int32_t>(SuperSpeed));
        B->SetKind(static_cast<int32_t>(Steady));
        B->Accelerate();
        B->Accelerate();
      });
      break;
    case 32: {
      TGPNation* N = NationOf(K, 1);
      if (N == nullptr || N->NationObjects.Count() >= 10) break;
      int32_t Made = 0;
      // Draws that are no capsule or repeat the caught class are thrown away, so the tries are
      // capped at 11 and fewer than four capsules may appear.
      for (int32_t Try = 0; Try < 11 && Made < 4; ++Try) {
        const int32_t V = Capsule->ChooseBonus(plat::Random(1000), true);
        if (!IsCapsuleClass(V) || V == Capsule->IDClass) continue;
        MakeDriftingCapsule(K, N, V, 50 + plat::Random(400), 50 + plat::Random(250));
        ++Made;
      }
      break;
    }
    case 33: {
      // Classes 124 to 130 map to letters 0 to 6, so class 127 is letter 3. The local set Held
      // hides the object flag of the same name within this case.
      const int32_t G = Capsule->IDClass - 124;
      if (G < 0 || G > 6 || FieldPrizes == nullptr) break;
      std::bitset<256> Held;
      GetFieldValueSet(FieldPrizes, Held);
      if (!Held.test(static_cast<size_t>(G))) {
        SetFieldValue(FieldPrizes, G);
        GetFieldValueSet(FieldPrizes, Held);
        int32_t Members = 0;
        // The set is read again after storing, so the new letter counts. The seventh distinct
        // letter pays the lives and empties the set for a new round; a letter already held changes
        // nothing but still scores.
        for (int32_t L = 0; L <= 6; ++L) Members += Held.test(static_cast<size_t>(L)) ? 1 : 0;
        if (Members == 7) {
          SetFieldValue(FieldLife, GetFieldValue(FieldLife) + kLettersBonusLives);
          ExtraLivesCounter += kLettersBonusLives;
          ClearFieldArray(FieldPrizes);
        }
      }
      break;
    }
    case 34: {
      TGPNation* N = NationOf(K, 1);
      if (N != nullptr)
        for (int32_t I = 0; I < 6; ++I) MakeDriftingCapsule(K, N, 61, 30 + plat::Random(400), 30 + plat::Random(300));
      break;
    }
    case 35:
      if (TGPObject* S = SpawnSpecial(K, 3, 100 + plat::Random(376), 150 + plat::Random(212))) {
        // Draws 0 to 9 truncate to 0 and 10 to 29 to 1 or 2, so one object in three heads right
        // (0) and two in three left (128).
        const int32_t N = static_cast<int32_t>(plat::Trunc(plat::Random(30) / 10.0));
        S->SetDGCDirection(N == 0 ? 0 : 128);
        S->SetSlideIndex(1);
        S->SetParam(100, 0);
      }
      break;
    case 36: {
      TGPObject* B = DrawDestructibleBrick(K);
      // With no destructible brick left there is no row to sweep, so the effect ends early and the
      // capsule stays in play.
      if (B == nullptr) return false;
      if (TGPObject* S = SpawnSpecial(K, 68, 0, 40 + plat::Random(392))) {
        // Lines up the bottom edges and replaces the random height of the spawn: a brick at 100
        // with height 20 and a sweeper of height 48 give 72, both ending at 120.
        S->SetY(B->GetY() + B->PatternHeight - S->PatternHeight);
        const bool Right = plat::Random(2) == 0;
        S->SetDGCDirection(Right ? 0 : 128);
        // The sweeper starts with two pixels inside the field on the side it comes from: one 60
        // wide heading right starts at -58.
        if (Right) {
          S->SetX(2 - S->PatternWidth);
        } else {
          S->SetX((K->Map != nullptr ? K->Map->PixelWidth : kFieldRight) - 2);
        }
        S->SetSlideIndex(1);
        S->SetParam(100, 0);
      }
      break;
    }
    case 50: ForEachBall(K, [](TGPObject* B) { B->SetKind(static_cast<int32_t>(Drift)); }); break;
    case 52: Catcher->SetKind(-2); break;
    case 53: Catcher->SetKind(-4); break;
    case 54: Catcher->SetKind(-8); break;
    // A code without a case does nothing but still counts as completed, so the capsule is
    // reported, scored and released.
    default: break;
  }
  return true;
}

void BounceCapsuleOffEdges(TGPObject* C) {
  TGPMap* M = C->Kernel != nullptr ? C->Kernel->Map : nullptr;
  if (M == nullptr) return;
  const TRect R = C->Bounds;
  const int32_t X = C->GetX();
  const int32_t Y = C->GetY();
  // One edge is handled per step, sides before top and bottom, so a capsule in a corner meets the
  // second edge on a later step. Bounds.Left serves as the inset on both sides: with inset 3,
  // width 40 and a map 576 wide, X is held between -3 and 539.
  if (X + R.Left < 0) {
    C->SetX(-R.Left);
    C->Angle = 0;
    C->ReflectX();
    PlayCapsuleSound(C, 1);
  } else if (X + C->PatternWidth - R.Left > M->PixelWidth) {
    C->SetX(M->PixelWidth + R.Left - C->PatternWidth);
    C->ReflectX();
    PlayCapsuleSound(C, 1);
  } else if (Y + R.Top < 0) {
    C->ReflectY();
    C->SetY(-R.Top);
    PlayCapsuleSound(C, 0);
  } else if (FlipFlag && Y + C->PatternHeight - R.Top > M->PixelHeight) {
    C->ReflectY();
    PlayCapsuleSound(C, 0);
  } else if ((M->KindFlags & SafetyFloorFlag) != 0 && !FlipFlag && Y + C->PatternHeight > BaseLineY + 15) {
    // The capsule's bottom is put 16 pixels above the base line, clear of the test that led here.
    // The heading is mirrored, so 64 (down) becomes 192 (up), plus a random spread; the next step
    // masks any value outside 0 to 255.
    C->SetY(BaseLineY - C->PatternHeight - 16);
    C->SetDGCDirection(((256 - C->DGCDirection) & 255) + static_cast<int32_t>(plat::Trunc(RandomSpread(16, 1))));
  }
}

const bool kRegistered = (InstallPrizeCapsuleBehaviour(), true);

}  // namespace

void InstallPrizeCapsuleBehaviour() { SetOrderStep(5, &MovePrizeCapsule); }

void PlayCapsuleSound(TGPObject* Capsule, int32_t Index) {
  if (Capsule == nullptr || Capsule->Kernel == nullptr) return;
  Capsule->Kernel->Commands.PutSound(Index, Capsule, Capsule->GetX() + Capsule->PatternWidth / 2,
                                     Capsule->GetY() + Capsule->PatternHeight / 2, 1, 0, 1);
}

void MovePrizeCapsule(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  (void)kRegistered;
  if (Obj == nullptr || Obj->Kernel == nullptr) return;
  TGPMap* M = Obj->Kernel->Map;
  // The capsule leaves the map before its coordinates change and is placed again after the bounce,
  // so the map does not keep it at its old position.
  if (M != nullptr) M->RemoveObject(Obj);
  Obj->Accelerate();
  Obj->StepX();
  Obj->StepY();

  const int32_t D = Obj->DGCDirection & 255;
  // Turns the heading the short way toward 64, straight down, by 2 a step, or by the whole
  // remainder once that is 4 or less. 200 goes to 202 and on through 0, 100 goes to 98, and 61
  // goes straight to 64. Exactly 192 turns by way of 128.
  int32_t V = 64 - D;
  V = (D > 192 || D < 64) ? std::abs(V) : -std::abs(V);
  if (std::abs(V) > 4) V = V > 0 ? 2 : -2;
  Obj->SetDGCDirection(D + V);

  BounceCapsuleOffEdges(Obj);

  TListGPObject& List = ScratchList();
  // The list comes from outside and may hold earlier contents. It is emptied again at the end so
  // that no object pointers stay in it after this step.
  List.Clear();
  if (M != nullptr) M->PlaceObject(&List, Obj);
  if (!ApplyPrize(&List, nullptr, Obj)) {
    const int32_t X = Obj->GetX();
    const int32_t Y = Obj->GetY();
    // A capsule is dropped once it is wholly past the left or top, or its corner reaches the right
    // limit or the base line. A width of 40 survives at X -40 but not at -41.
    if (Obj->IsLive() && !(X >= -Obj->PatternWidth && X < kFieldRight && Y >= -Obj->PatternHeight && Y < BaseLineY))
      Obj->SetDead(true);
  }
  List.Clear();
}

bool ApplyPrize(TListGPObject* List, TGPObject* Catcher, TGPObject* Capsule) {
  if (Capsule == nullptr || Capsule->Kernel == nullptr || !IsCapsuleClass(Capsule->IDClass)) return false;
  if (Catcher == nullptr && (List == nullptr || List->IsEmpty())) return false;
  // A catcher given by the caller is accepted without an overlap test; only the search through
  // List compares bounds.
  if (Catcher == nullptr) {
    const TRect CB = WorldBounds(Capsule);
    for (TGPObject* O : *List)
      if (O->IsLive() && O->IDClass == 1 && RectsOverlap(WorldBounds(O), CB)) Catcher = O;
    if (Catcher == nullptr) return false;
  }
  TGPKernel* K = Capsule->Kernel;
  if (auto* Paddle = dynamic_cast<TGPObject*>(K->Selection)) Paddle->SetKind(-static_cast<int32_t>(Carrying));
  DoCollision(Capsule, Capsule);

  const int32_t Code = LookupCodeFlag(Capsule->IDClass);
  // Read first: an effect may release the capsule with its nation.
  const int32_t Price = Capsule->ClassDescription != nullptr ? Capsule->ClassDescription->PriceForDeath : 0;
  bool Consumed = false;
  const bool Completed = RunEffect(Code, Catcher, Capsule, Consumed);
  // The hook runs before scoring and the usual release, but after the effect, so with codes 26 and
  // 27 the capsule may already be dead when it is called.
  if (OnPrizeApplied && (Completed || Consumed)) OnPrizeApplied(Capsule, Code);
  if (!Completed) return Consumed;
  // The sum is made in 64 bits and then wrapped, which avoids signed overflow when the score is
  // near the 32-bit limit.
  SetFieldValue(FieldScore, plat::Wrap32(static_cast<int64_t>(GetFieldValue(FieldScore)) + Price));
  // Effects that already released the capsule must not have it cancelled and released a second
  // time.
  if (Capsule->IsLive()) {
    Capsule->CancelOrder();
    Capsule->SetDead(true);
  }
  return true;
}
