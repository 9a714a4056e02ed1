/*
 * Applies the game's rules to one object at a time, handed over as a bare structure that is cast
 * and tested before use. A hit works through the target's toughness and animation row, a held ball
 * is placed from an offset kept in the ball, and a split builds new balls from the old one's
 * place, row and speed. Nothing is remembered here between calls: state sits in the objects, in
 * the caller's SwitchCount and in the shared WorldTuning counters.
 */
#include "game/object_handlers.h"

#include <cmath>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/core/object_list.h"
#include "engine/core/object_tuning.h"
#include "engine/core/orders.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

namespace ObjectHandlers {

namespace {

using namespace ObjectKind;

bool Has(const TGPObject* O, uint32_t Flag) { return (O->KindFlags & Flag) != 0; }
int32_t RoundI(double V) { return static_cast<int32_t>(plat::Round(V)); }

}  // namespace

void BallSplinter(TGPStructure* Sender, TGPStructure* Dest, const std::vector<int32_t>& IDKinds,
                  const std::vector<int32_t>& IDClasses) {
  auto* B = dynamic_cast<TGPObject*>(Dest);
  if (B == nullptr || B->Kernel == nullptr || IDClasses.empty() || IDKinds.empty()) return;
  TGPKernel* K = B->Kernel;
  // PlaceObject gets this list for each new ball and it is cleared at the end of the pass; without
  // a map it stays empty and the overlap test is skipped.
  TListGPObject Touched;

  if (K->Map != nullptr) {
    if (TGPStructure* Flash = K->AllocStructure(1, K->Map, 3, true, nullptr)) {
      Flash->SetParam(2, B->GetX() - B->PatternWidth / 2);
      Flash->SetParam(3, B->GetY() - B->PatternHeight);
      Flash->SetParam(6, 1);
      Flash->SetParam(7, 16);
    }
  }

  // One entry has no spread to share out; it leaves at the first heading.
  const int32_t Last = static_cast<int32_t>(IDClasses.size()) - 1;
  // Three entries give Last 2 and Step 50, so the headings set below are 140, 190 and 240.
  const int32_t Step = Last > 0 ? 100 / Last : 0;
  for (int32_t I = 0; I <= Last; ++I) {
    if (IDClasses[static_cast<size_t>(I)] == -1) continue;
    if (static_cast<size_t>(I) >= IDKinds.size() || IDKinds[static_cast<size_t>(I)] != 2) continue;
    // An entry only decides whether its heading gets a ball; kind and class are taken from entry
    // 0.
    auto* N = dynamic_cast<TGPObject*>(K->AllocStructure(IDKinds[0], Sender, IDClasses[0], true, nullptr));
    if (N == nullptr) continue;
    N->SetAnimationRow(B->AnimationRow);
    // Centres the new ball on the old one: at x 100 with widths 20 and 10 it lands at 100 + 10 - 5
    // = 105.
    N->SetX(B->GetX() + (B->Bounds.Right - B->Bounds.Left) / 2 - (N->Bounds.Right - N->Bounds.Left) / 2);
    N->SetY(B->GetY() + (B->Bounds.Bottom - B->Bounds.Top) + 2);
    N->SetKind(static_cast<int32_t>(Steady));
    N->SetDGCDirection(Step * I + 140);
    N->BehaviourLimit = 50;
    N->BehaviourCounter = 0;
    N->SetDGCSpeed(B->GetDGCSpeed() - RandomSpread(5, 10));
    if (K->Map != nullptr) K->Map->PlaceObject(&Touched, N);
    const TRect NB = N->GetBoundsRect();
    for (TGPObject* E : Touched) {
      // Overlapping a ball or a wall does not cost the new ball its life; only other objects are
      // tested.
      if (IsBallClass(E->IDClass) || IsWallClass(E->IDClass)) continue;
      TRect Overlap;
      if (!IntersectRect(Overlap, E->GetBoundsRect(), NB)) continue;
      if (GetTargetAngle(Overlap, NB) == -1) {
        // Born inside a brick: it could never get out.
        N->SetDead(true);
        break;
      }
    }
    Touched.Clear();
  }
}

void BallMove(TGPStructure* Sender) {
  auto* B = AsObject(Sender);
  if (B == nullptr || !IsBallClass(B->IDClass) || B->SlideCondition() == 1) return;
  if (!Has(B, Held) && !Has(B, HeldRandom)) return;
  auto* C = AsObject(B->Parent);
  if (C == nullptr) return;
  double O = B->AttachOffsetX;
  const double VX = C->GetDGCVelocityX();
  const bool Catch = Has(C, PaddleCatch);
  if (VX != 0.0 && !Catch) {
    // While the paddle moves, the ball slides along it towards the leading edge by a 35th of the
    // paddle's width per call, so 2 pixels on a width of 70. The branches below pin the offset at
    // the edge once a full step no longer fits.
    const double S = (C->Bounds.Right - C->Bounds.Left) / 35.0;
    if (VX < 0) {
      if (C->GetX() + C->Bounds.Left < C->GetX() + O - S) {
        O -= S;
      } else {
        O = C->Bounds.Left;
      }
    } else {
      if (C->GetX() + C->Bounds.Right > C->GetX() + O + S + B->PatternWidth) {
        O += S;
      } else {
        O = C->Bounds.Right - B->PatternWidth;
      }
    }
    B->AttachOffsetX = O;
    B->SetX(RoundI(C->GetX() + O));
  } else if (Catch) {
    // With PaddleCatch the offset counts from the paddle's left bound instead of its X, and it
    // stays as it is while the paddle moves.
    B->SetX(RoundI(C->GetX() + C->Bounds.Left + O));
  } else {
    B->SetX(RoundI(C->GetX() + O));
  }
  B->SetY(RoundI(C->GetY() + B->AttachOffsetY));
}

void BrickHit(TGPStructure* Sender) {
  auto* T = AsObject(Sender);
  if (T == nullptr || T->IsPooled()) return;
  // The hitter as it was at the hit: a shot or a capsule is released long before this.
  const THitterFacts F = T->HitterFacts();
  const int32_t HClass = F.Set ? F.IDClass : -1;

  int32_t D = F.Set ? F.MaxDamage : 1;

  // The roll comes before the damage, so a brick that survives the hit can drop a prize too.
  // Toughness 256 marks a brick that neither drops one nor wears down.
  if (HClass != 57 && T->Toughness != 256 && IsBrickClass(T->IDClass) && !FlipFlag &&
      plat::Random(ChanceScale) <= PrizeChance) {
    const int32_t V = T->ChooseBonus(plat::Random(ChanceScale), false);
    T->DropBonus({V}, {2});
  }

  // A ball hits harder the higher its animation row: damage 1 on row 2 becomes 3.
  if (F.Set && IsBallClass(HClass)) D *= F.AnimationRow + 1;

  const int32_t C = T->IDClass;
  if (IsBrickClass(C)) {
    if (T->Toughness != 256) {
      if (T->Toughness - D <= 0) {
        T->SetDead(true);
        return;
      }
      T->Toughness -= D;
      const bool KeepRow = T->ClassDescription != nullptr && (T->ClassDescription->AddParamInt3 & 1) != 0;
      if (!KeepRow && T->Slide != nullptr) {
        // The row falls along with the toughness. From row 1 a damage of 2 gives -1, which wraps
        // to the slide's last row.
        const int32_t Row = T->AnimationRow - D;
        T->SetAnimationRow(Row < 0 ? T->Slide->LinesWidth - 1 : Row);
      }
    }
    // Hitter class 10 destroys the brick whatever is left of its toughness, even at 256.
    if (HClass == 10) T->SetDead(true);
  } else if (C == 3) {
    if (T->SlideCondition() != 3) T->SetSlideIndex(3);
  } else if (IsSpecialBlockClass(C)) {
    // These two ball classes empty the toughness first, so the test below fails for any damage of
    // zero or more and the block dies at once.
    if (F.Set && (HClass == BallClasses[1] || HClass == BallClasses[2])) T->Toughness = 0;
    if (T->Toughness - D > 0) {
      T->Toughness -= D;
    } else {
      T->SetDead(true);
      if (F.Set && IsBallClass(HClass)) {
        ++WorldTuning.SpecialsByBall1;
        ++WorldTuning.SpecialsByBall2;
      } else {
        ++WorldTuning.SpecialsOther;
      }
    }
  }
}

void StuckCheck(TGPStructure* Sender, bool WasActive, int32_t NewValue, int32_t& SwitchCount) {
  // Only the low byte counts as the switch: 0x100 reads as off and resets the count.
  const bool On = (NewValue & 0xFF) != 0;
  if (!On) SwitchCount = 0;
  if (WasActive && On) ++SwitchCount;
  auto* T = dynamic_cast<TGPObject*>(Sender);
  if (SwitchCount > 10 && T != nullptr && !IsWallClass(T->IDClass) && !T->IsPooled()) T->SetDead(true);
}

void Nothing(TGPStructure* /*Sender*/) {}

void KernelCheckVelocity(double& Value, TGPStructure* Sender, uint8_t XY) {
  auto* O = AsObject(Sender);
  if (O == nullptr) return;
  double L;
  if (IsPaddleClass(O->IDClass)) {
    // A paddle steered by the mouse keeps its X velocity uncapped under such an order; its other
    // values are still limited.
    if (O->CurrentOrder != nullptr && O->CurrentOrder->Param3 == 2 && MouseControl && XY == 0) return;
    L = PaddleSpeedLimit;
    // The flags are ranked, not combined: SuperSpeed wins over PaddleSlow, and that over
    // PaddleFast. With a maximum speed of 6, slow gives 4 and fast gives 12.
    if (Has(O, SuperSpeed)) {
      L = O->GetDGCMaxSpeed() * SpeedupFactor();
    } else if (Has(O, PaddleSlow)) {
      L = O->GetDGCMaxSpeed() / 1.5;
    } else if (Has(O, PaddleFast)) {
      L = O->GetDGCMaxSpeed() * 2.0;
    }
  } else if (IsBallClass(O->IDClass)) {
    L = BallSpeedLimit;
    if (Has(O, SuperSpeed)) L = SpeedupFactor() * BallSpeedLimit;
  } else {
    L = O->GetDGCMaxSpeed();
    if (Has(O, SuperSpeed)) L = SpeedupFactor() * O->GetDGCMaxSpeed();
  }
  // Scaling by |Value| keeps the sign: -12 under a limit of 8 becomes -8. With a limit of zero or
  // more, a Value of 0 never gets to the division.
  if (std::fabs(Value) > L) Value = Value * L / std::fabs(Value);
}

}  // namespace ObjectHandlers
