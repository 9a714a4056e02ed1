/*
 * Gives objects their behaviour through orders and turns hits into score and prizes. A table maps
 * each order kind to a step function; SetOrder takes an order from the kernel's pool, copies the
 * step into it, prepares the object's state and replaces the whole stack. CancelOrder instead pops
 * just the top order, so the one beneath takes over. DoCollision applies a hit and then runs the
 * target's collision script, while ChooseBonus picks a prize class from a roll and DropBonus
 * creates capsules in the prize nation.
 */
#include "engine/core/object_orders.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "engine/core/ball.h"
#include "engine/core/behaviour_helpers.h"
#include "engine/core/brick_builders.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/other_behaviours.h"
#include "engine/core/paddle.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

namespace {

// Built on first use, so it is ready even for a caller running during static initialisation. Kinds
// without an entry hold null.
std::array<TBehaviourFunction, OrderKindCount>& StepTable() {
  static std::array<TBehaviourFunction, OrderKindCount> Table = [] {
    std::array<TBehaviourFunction, OrderKindCount> T{};
    T[3] = &MovePaddle;
    T[4] = &MoveBall;
    // Named here rather than registered from their own units, so that a program linking the
    // engine library always gets them.
    T[6] = &MoveShot;
    T[7] = &MoveWanderer;
    T[8] = &MoveFloorGuard;
    T[9] = &MoveHunter;
    T[10] = &MoveTurningWanderer;
    T[11] = &SettleAfterAnimation;
    T[12] = &SpawnBrickLine;
    T[13] = &LiveForTime;
    T[14] = &AffectBallsInArea;
    T[15] = &MoveHomingMissile;
    T[16] = &RiseFromBelow;
    T[17] = &MoveFloorGuardSettling;
    T[18] = &FallOff;
    T[19] = &LayBricks;
    T[20] = &DieAtOnce;
    T[21] = &SweepBricks;
    return T;
  }();
  return Table;
}

TGPNation* PrizeNation(TGPKernel* K) { return K != nullptr ? K->NationByKey(NationKeys[1]) : nullptr; }

}  // namespace

TBehaviourFunction OrderStep(int32_t Kind) {
  if (Kind < 0 || Kind >= OrderKindCount) return nullptr;
  return StepTable()[static_cast<size_t>(Kind)];
}

// Affects only orders made afterwards, because SetOrder copies the pointer into each order.
void SetOrderStep(int32_t Kind, TBehaviourFunction Step) {
  if (Kind < 0 || Kind >= OrderKindCount) return;
  StepTable()[static_cast<size_t>(Kind)] = Step;
}

TOrder* TGPObject::NewOrder() { return Kernel != nullptr ? Kernel->Orders.AcquireOrder() : nullptr; }

void TGPObject::FreeOrder(TOrder* O) {
  if (Kernel != nullptr && O != nullptr) Kernel->Orders.ReleaseOrder(O);
}

void TGPObject::ClearOrders() {
  while (CurrentOrder != nullptr) {
    TOrder* O = CurrentOrder;
    // The link is read before the order is freed, since the pool may reuse it.
    CurrentOrder = O->Next;
    FreeOrder(O);
  }
}

// Orders that SetOrder starts in state 10 do not yield to this while they stay in that state;
// ClearOrders removes them regardless.
void TGPObject::CancelOrder() {
  TOrder* O = CurrentOrder;
  if (O == nullptr || (O->State != 2 && O->State != 3)) return;
  CurrentOrder = O->Next;
  FreeOrder(O);
}

void TGPObject::SetOrder(int32_t Kind, int32_t A, int32_t B, int32_t C, int32_t Code) {
  // A bad kind, or no order from the pool, returns before anything changes, so the current
  // behaviour goes on.
  if (Kind < 0 || Kind >= OrderKindCount) return;
  TOrder* O = NewOrder();
  if (O == nullptr) return;
  // The mask keeps seven bits: the usual -1 is stored as 127.
  O->Code = static_cast<uint8_t>(Code & 127);
  O->State = 3;
  O->Next = nullptr;
  O->Step = OrderStep(Kind);
  O->Started = 0;
  switch (Kind) {
    case 0:
      O->Param1 = B;
      O->Param2 = C;
      break;
    case 1:
      // Maps the heading to a row: Angle 64 with LinesWidth 16 gives 64 * 16 / 256 = row 4.
      if (Slide != nullptr) SetAnimationRow(Angle * Slide->LinesWidth / 256);
      break;
    case 3:
      O->Param1 = B;
      O->Param2 = C;
      O->Param3 = A;
      O->Phase = 2;
      BehaviourState = 0;
      break;
    case 4:
      O->Param1 = B;
      O->Param2 = C;
      BehaviourState = 0;
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 17:
      BehaviourState = 0;
      break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 16:
    case 18:
      SetAnimationRow(0);
      BehaviourState = 0;
      break;
    case 13:
    case 14:
    case 19:
    case 20:
    case 21:
      O->State = 10;
      O->Phase = 0;
      BehaviourState = 0;
      break;
    case 15:
      BehaviourLimit = 0;
      BehaviourCounter = 0;
      SetSlideBehaviourParam(static_cast<int32_t>((40u << 24) | (3u << 16)));
      SetAnimationRow(0);
      BehaviourState = 0;
      break;
    default:
      break;
  }
  // Taken before the old stack is cleared, so the pool cannot hand back an order still in use.
  ClearOrders();
  if (Kind == 5) SetDGCDirection(192 + static_cast<int32_t>(plat::Trunc(RandomSpread(38, 1))));
  CurrentOrder = O;
}

// Restarts the default behaviour if the slide has one, replacing the whole stack; otherwise only
// the top order is cancelled.
void TGPObject::ResetOrder() {
  Picture = nullptr;
  if (GetSlideOrdDefault() != 0) {
    SetOrder(GetOrdDefault(), -1, -1, -1, -1);
  } else {
    CancelOrder();
  }
}

void TGPObject::AskMove(TGPObject* Other, const TRect& OtherRect, const TRect& AskerRect) {
  if (Kernel != nullptr) Kernel->AskMoves.AddRequest(this, Other, OtherRect, AskerRect);
}

void DoCollision(TGPObject* Target, TGPObject* Hitter) {
  if (Target == nullptr) return;
  // The first hit on a hidden target only reveals it: no hit parameter and no score, though its
  // collision script still runs below.
  if ((Target->KindFlags & ObjectKind::Hidden) != 0) {
    Target->SetKind(-static_cast<int32_t>(ObjectKind::Hidden));
  } else {
    int32_t Factor = 1;
    if (Hitter != nullptr && IsBallClass(Hitter->IDClass)) Factor = Hitter->AnimationRow + 1;
    // A save or a level can carry any difficulty; the score counts with 1..3.
    const int32_t Multiplier = std::clamp(GetFieldValue(FieldDifficulty), 1, 3);
    Target->SetParam(100, 1);
    // Restarting a running shake ends it first, which may destroy the target (its damage).
    if (!Target->IsPooled()) Target->SetHitter(Hitter);
    const int32_t Price = Target->ClassDescription != nullptr ? Target->ClassDescription->PriceForDeath : 0;
    // A price of 10, hit by a ball on row 2 (factor 3) at difficulty 2, gives 60. Hitters that are
    // not balls count with factor 1.
    const int32_t Amount = plat::Wrap32(static_cast<int64_t>(Price) * Factor * Multiplier);
    const int32_t C = Target->IDClass;
    if (IsBrickClass(C)) {
      // Bricks of toughness 256 give no score and do not restart their animation.
      if (Target->Toughness != 256) {
        SetFieldValue(FieldScore, plat::Wrap32(static_cast<int64_t>(GetFieldValue(FieldScore)) + Amount));
        Target->AnimationColumn = 0;
      }
    } else if (IsSpecialBlockClass(C)) {
      if (Hitter != nullptr && IsBallClass(Hitter->IDClass))
        SetFieldValue(FieldScore, plat::Wrap32(static_cast<int64_t>(GetFieldValue(FieldScore)) + Amount));
      Target->AnimationColumn = 0;
    }
  }
  if (Target->IDClass != BallClasses[2] && !Target->IsPooled()) Target->DoCollisionScript();
}

// Returns a prize class or -1. Bounds are exclusive, so a range 10 to 20 takes rolls 11 to 19.
// When a range's prize is refused the search goes on, and a later range holding the same roll can
// still supply one.
int32_t TGPObject::ChooseBonus(int32_t Roll, bool CheckLive) {
  if (ClassDescription != nullptr && ClassDescription->Toughness == 256) return -1;
  if (IsSpecialBlockClass(IDClass)) return -1;
  const TGPMap* M = Kernel != nullptr ? Kernel->Map : CurrentMap;
  int32_t V = -1;
  for (const TPrizeRange& R : PrizeRanges) {
    if (!(R.Low < Roll && Roll < R.High)) continue;
    V = R.IDClass;
    if (M != nullptr && (M->KindFlags & SafetyFloorFlag) != 0 && V == 99) V = -1;
    if (IsLetterCapsuleClass(V)) {
      std::bitset<256> Collected;
      GetFieldValueSet(FieldPrizes, Collected);
      V = -1;
      // Replaces the letter drawn by the first one not yet collected: with 0 and 1 collected the
      // result is 124 + 2 = 126. With all seven collected, V stays -1.
      for (int32_t L = 0; L <= 6; ++L) {
        if (!Collected.test(static_cast<size_t>(L))) {
          V = 124 + L;
          break;
        }
      }
    }
    if (V != -1) break;
  }
  if (V != -1 && CheckLive) {
    TGPNation* N = PrizeNation(Kernel);
    if (N != nullptr && N->FindObject(V) != nullptr) V = -1;
  }
  return V;
}

void TGPObject::DropBonus(const std::vector<int32_t>& IDClasses, const std::vector<int32_t>& Kinds) {
  TGPNation* N = PrizeNation(Kernel);
  if (N == nullptr) return;
  // The lists are read in pairs, and surplus entries of the longer one are ignored.
  const size_t Count = std::min(IDClasses.size(), Kinds.size());
  for (size_t I = 0; I < Count; ++I) {
    const int32_t C = IDClasses[I];
    if (C == -1 || Kinds[I] != 2 || !IsCapsuleClass(C) || N->FindObject(C) != nullptr) continue;
    auto* Obj = dynamic_cast<TGPObject*>(Kernel->AllocStructure(2, N, C, true, nullptr));
    if (Obj == nullptr) continue;
    // Centres the capsule below this object: at X 100, bounds 40 wide and a capsule 20 wide give
    // 100 + 20 - 10 = 110.
    Obj->SetX(GetX() + (Bounds.Right - Bounds.Left) / 2 - (Obj->Bounds.Right - Obj->Bounds.Left) / 2);
    Obj->SetY(GetY() + (Bounds.Bottom - Bounds.Top) + 2);
    Obj->DoBirth();
    // Set after the birth script, so these drift values replace any it assigned.
    Obj->DriftX = 0;
    // A minimum speed of 3.7 truncates to 3, giving a drift from 0.0 to 2.9 in tenths.
    Obj->DriftY = plat::Random(static_cast<int32_t>(plat::Trunc(Obj->GetDGCMinSpeed())) * 10) / 10.0;
    if (Kernel->Map != nullptr) Kernel->Map->PlaceObject(nullptr, Obj);
  }
}

// Both ends are inclusive here, unlike in ChooseBonus; the first matching range wins, and -1 means
// none.
int32_t FindRangeValue(int32_t N) {
  for (const TPrizeRange& R : SpecialRanges)
    if (R.Low <= N && N <= R.High) return R.IDClass;
  return -1;
}
