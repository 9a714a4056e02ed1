/*
 * Moves shots, wanderers, hunters, missiles and floor guards by one step per call and lets them
 * strike or meet other objects. A step takes the object out of the map cells, changes its place or
 * heading, and registers it again, since neighbours are found through those cells. Touching
 * objects are gathered in the shared ScratchList, which the next search overwrites, so results
 * must be used or copied before other code runs. Floor guards count their lifetime in the class
 * description, not in the object.
 */
#include "engine/core/other_behaviours.h"

#include <cstdlib>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "engine/media/tool_unit.h"
#include "engine/resources/general_object.h"
#include "platform/delphi.h"

namespace {

using namespace ObjectKind;

int32_t Rnd(double V) { return static_cast<int32_t>(plat::Round(V)); }
int32_t TruncI(double V) { return static_cast<int32_t>(plat::Trunc(V)); }

void Turn(TGPObject* Obj, int32_t By) { Obj->SetDGCDirection(Obj->DGCDirection + By); }

// Ends an object that struck or was struck: released, marked dying, its order dropped.
void Destroy(TGPObject* Obj) {
  Obj->SetDead(true);
  Obj->BehaviourState = 5;
  Obj->CancelOrder();
}

TGPNation* BallNation(const TGPObject* Obj) {
  return FindNation(Obj->Kernel, NationKeys[4]);
}

// The wanderers' common tail: step, bounce in the upper field (with a small random turn when
// Jitter), register.
void WanderStep(TGPObject* Obj, bool Jitter) {
  // StepObject leaves the object out of the map cells; the RegisterInMap call at the end puts it
  // back, so no return may be added between them.
  StepObject(Obj);
  if (BounceInField(Obj, UpperFieldBottom())) {
    Obj->Accelerate();
    if (Jitter) Turn(Obj, Rnd(RandomSpread(5, 1)));
  }
  RegisterInMap(Obj);
}

// The locked target of a missile while it is still the same live game object; a target that
// went back to the pool (or was reused since) unlocks the missile.
TGPObject* LockedTarget(TGPObject* Missile) {
  auto* T = dynamic_cast<TGPObject*>(ResolveHandle(Missile->HomingTarget));
  if (T == nullptr || T->IsPooled()) {
    // With the lock cleared, the caller searches for a new target in the same call.
    Missile->HomingTarget = 0;
    return nullptr;
  }
  return T;
}

// The touch tests of the balls on an object: any ball that overlaps it, and one that
// overlaps it and is not held on the paddle.
bool IsBallInRect(const TRect& Rect, TGPObject* /*Obj*/, TGPObject* Other) {
  // The intersection itself is not used, only whether there is one.
  TRect I;
  return IsBallClass(Other->IDClass) && IntersectRect(I, Other->GetBoundsRect(), Rect);
}

bool IsLooseBallInRect(const TRect& Rect, TGPObject* Obj, TGPObject* Other) {
  return (Other->KindFlags & Held) == 0 && IsBallInRect(Rect, Obj, Other);
}

// The class time is checked before Pass, so collision answers advance the count as well as
// ordinary steps, and guards that point to the same description share one count.
void FloorGuardStep(TGPObject* Obj, uint8_t Pass, bool Settling) {
  if (Obj == nullptr) return;
  if (TGPGeneralObject* D = Obj->ClassDescription; D != nullptr && ClassTimeUp(D)) {
    if (Settling) {
      // The timer is left full: the guard keeps its settled state on every later tick.
      SettleObject(Obj, 6, false);
    } else {
      Obj->CancelOrder();
      // Reset first: the description outlives the guard, and the next guard of the class
      // gets a full lifetime of its own.
      ResetClassTimer(D);
      Obj->SetDead(true);
    }
    return;
  }
  if (Pass == 1) return;
  // A guard touched by a loose ball stays where it is for this step and only queues the requests.
  if (QueueBallTouches(Obj)) return;
  TGPMap* M = BehaviourMap(Obj);
  if (M != nullptr) M->RemoveObject(Obj);
  // Height is set afresh on each step: a pattern 40 high gives 40 / 4 + 10, so the guard's Y is 20
  // above the base line.
  Obj->SetY(BaseLineY - Obj->PatternHeight / 4 - 10);
  TGPObject* Nearest = nullptr;
  if (TGPNation* N = BallNation(Obj)) {
    int32_t Best = 2000;
    const int32_t Y = Obj->GetY();
    for (TGPObject* B : N->NationObjects) {
      const int32_t Gap = std::abs(B->GetY() - Y);
      // The nearest ball is chosen by vertical distance alone; on a tie the earlier one in the
      // list stays, and a gap of 2000 or more is ignored.
      if (Gap < Best) {
        Best = Gap;
        Nearest = B;
      }
    }
  }
  if (Nearest != nullptr) {
    // The velocity is the distance between the two centres. A ball at X 100 with width 20 has its
    // centre at 110, a guard at 60 with width 80 has it at 100, so the velocity is 10.
    Obj->SetDGCVelocityX((Nearest->GetX() + Nearest->PatternWidth / 2) - (Obj->GetX() + Obj->PatternWidth / 2));
    Obj->StepX();
  }
  RegisterInMap(Obj);
}

}  // namespace

// ---- shared pieces ----

TGPNation* FindNation(TGPKernel* K, int32_t Key) {
  if (K == nullptr) return nullptr;
  for (TGPNation* N : *K->Nations)
    if (N->Key == Key) return N;
  return nullptr;
}

TGPMap* BehaviourMap(const TGPObject* Obj) {
  if (Obj->Kernel != nullptr && Obj->Kernel->Map != nullptr) return Obj->Kernel->Map;
  return CurrentMap;
}

void RegisterInMap(TGPObject* Obj) {
  // An object released during its own step has already been removed from the cells by the pool;
  // placing it again would let others find a pooled object.
  if (Obj->IsPooled()) return;
  if (TGPMap* M = BehaviourMap(Obj)) M->PlaceObject(nullptr, Obj);
}

void StepObject(TGPObject* Obj) {
  if (TGPMap* M = BehaviourMap(Obj)) M->RemoveObject(Obj);
  // The minimum is applied before the move, so it already counts for this step.
  if (Obj->FixedSpeed < Obj->FixedMinSpeed) Obj->SetDGCSpeed(Obj->GetDGCMinSpeed());
  Obj->StepX();
  Obj->StepY();
}

int32_t UpperFieldBottom() { return BaseLineY - 110; }

// The edges are tested in a fixed order and only the first match is handled, so an object in a
// corner is put back from one edge per call.
bool BounceInField(TGPObject* Obj, int32_t Bottom) {
  TGPMap* M = BehaviourMap(Obj);
  const int32_t F = M != nullptr ? M->PixelWidth : 0;
  const TRect R = Obj->Bounds;
  const int32_t X = Obj->GetX();
  const int32_t Y = Obj->GetY();
  const int32_t W = Obj->PatternWidth;
  const int32_t H = Obj->PatternHeight;
  enum { None, Left, Right, Top, Floor } Edge = None;
  if (X + R.Left < 0) {
    Edge = Left;
  } else if (X + W - R.Left > F) {
    Edge = Right;
  } else if (Y + R.Top < 0) {
    Edge = Top;
  } else if (Y + H > Bottom) {
    Edge = Floor;
  }
  if (Edge == None) return false;
  // Moving an object that is still listed in its cells would leave it listed where it was.
  if (M != nullptr) M->RemoveObject(Obj);
  switch (Edge) {
    case Left:
      Obj->SetX(-R.Left);
      Obj->ReflectX();
      break;
    case Right:
      // Puts the object exactly on the limit, where the test no longer matches: with a field of
      // 640, a width of 40 and R.Left of 4, X becomes 604, and 604 + 40 - 4 is not above 640.
      Obj->SetX(F - W + R.Left);
      Obj->ReflectX();
      break;
    case Top:
      Obj->SetY(-R.Top);
      Obj->ReflectY();
      break;
    default:
      Obj->ReflectY();
      Obj->SetY(Bottom - H);
      break;
  }
  return true;
}

bool ClassTimeUp(TGPGeneralObject* D) {
  if (D == nullptr) return false;
  const uint32_t V = static_cast<uint32_t>(D->AddParamInt1);
  const int32_t L = static_cast<int16_t>(V & 0xFFFFu);
  const int32_t H = static_cast<int32_t>(V >> 16);
  // With a low half of 300 and a factor of 1.5 the limit is 200: counts 0 to 199 are raised and
  // answer false, and 200 answers true without changing the count. With a positive factor, a low
  // half of zero or less is up at once.
  if (H < L / SpeedupFactor()) {
    D->AddParamInt1 = static_cast<int32_t>((static_cast<uint32_t>((H + 1) & 0xFFFF) << 16) | (V & 0xFFFFu));
    return false;
  }
  return true;
}

void ResetClassTimer(TGPGeneralObject* D) {
  // Clears the count and keeps the time: 0x0005012C becomes 0x0000012C, still 300.
  if (D != nullptr) D->AddParamInt1 = static_cast<int32_t>(static_cast<uint32_t>(D->AddParamInt1) & 0xFFFFu);
}

bool BallsTouching(TGPObject* Obj) {
  return CollectTouching(Obj, BehaviourMap(Obj), &IsBallInRect);
}

void SettleObject(TGPObject* Obj, int32_t Standing, bool KeepWhileBallsTouch) {
  if (Obj->PlacedRecord && TGPObject::ApplyPlacement != nullptr) TGPObject::ApplyPlacement(Obj);
  // Applying the placement record can release the object, and a pooled object must not get a slide
  // or a flag change.
  if (Obj->IsPooled()) return;
  if ((Obj->KindFlags & (HeldRandom | Held)) != 0) {
    Obj->SetSlideIndex(2);
  } else if (!KeepWhileBallsTouch || !BallsTouching(Obj)) {
    Obj->SetSlideIndex(Standing);
  }
  Obj->SetKind(-static_cast<int32_t>(Hidden));
}

bool IsShotTargetClass(int32_t C) {
  // Both ends of each range belong to it: 41 and 71 match, while 42 and 70 do not, and 68 stands
  // alone between them.
  return C == 3 || (C >= 12 && C <= 41) || C == 68 || (C >= 71 && C <= 90) || (C >= 100 && C <= 119) ||
         (C >= 131 && C <= 156);
}

bool QueueBallTouches(TGPObject* Obj) {
  if (!CollectTouching(Obj, BehaviourMap(Obj), &IsLooseBallInRect)) return false;
  // Taken once before the loop, so that all requests carry the same rectangle for Obj.
  const TRect R = Obj->GetBoundsRect();
  for (TGPObject* E : ScratchList()) Obj->AskMove(E, E->GetBoundsRect(), R);
  return true;
}

// ---- the behaviours ----

void MoveShot(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TGPMap* M = BehaviourMap(Obj);
  if (M != nullptr) M->RemoveObject(Obj);
  Obj->Accelerate();
  Obj->StepX();
  Obj->StepY();
  const int32_t Y = Obj->GetY();
  if (Y >= 512 || Y <= 0) {
    // The shot has left the map cells by now and is not placed again, so nothing can find it
    // there.
    Obj->SetDead(true);
    return;
  }
  TListGPObject& L = ScratchList();
  L.Clear();
  if (M != nullptr) M->PlaceObject(&L, Obj);
  if (L.IsEmpty() || Obj->Weapon == nullptr) {
    L.Clear();
    return;
  }
  const TRect B = Obj->GetBoundsRect();
  const int32_t Reach = Obj->ClassDescription != nullptr ? Obj->ClassDescription->Toughness : 0;
  // B decides whether the shot hits at all, while A, grown by Reach on each side, decides who else
  // is caught. A Reach of 20 makes A 40 wider and 40 higher than B.
  TRect A = B;
  if (Reach > 0) InflateRect(A, Reach, Reach);
  bool Hit = false;
  int32_t I = 0;
  while (I < L.Count()) {
    TGPObject* E = L[I];
    bool Keep = false;
    if (IsShotTargetClass(E->IDClass)) {
      const TRect EB = E->GetBoundsRect();
      if (RectsOverlap(EB, B)) {
        Keep = true;
        Hit = true;
      } else {
        // A neighbour within reach is kept even before a direct hit is found, but it suffers only
        // if Hit is set by the end of the loop.
        Keep = Reach > 0 && RectsOverlap(EB, A);
      }
    }
    if (Keep) {
      ++I;
    } else {
      L.Delete(I);
    }
  }
  if (Hit) {
    // Collision scripts and released objects may touch the shared list: work on a copy.
    const std::vector<TGPObject*> Struck(L.begin(), L.end());
    L.Clear();
    const bool Breaker = Obj->IDClass == 10;
    bool ShotGone = false;
    for (TGPObject* E : Struck) {
      // The collision script of an earlier entry may have released this one.
      if (E->IsPooled()) continue;
      if (Breaker) {
        // A shot of class 10 ends only at a wall; other targets are destroyed outright, without
        // DoCollision, and the shot flies on.
        if (IsWallClass(E->IDClass)) {
          if (!ShotGone) {
            ShotGone = true;
            Destroy(Obj);
          }
        } else {
          Destroy(E);
        }
      } else {
        E->AnimationColumn = 0;
        DoCollision(E, Obj);
        // The shot is ended once, after its first collision, but the remaining entries still take
        // their hits.
        if (!ShotGone) {
          ShotGone = true;
          Destroy(Obj);
        }
      }
    }
  }
  L.Clear();
}

void MoveWanderer(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  // Counting from 0, sixty calls only raise the counter and the next one turns the wanderer and
  // starts over.
  if (Obj->BehaviourTicks < 60) {
    ++Obj->BehaviourTicks;
  } else {
    Turn(Obj, Rnd(RandomSpread(13, 1)));
    Obj->BehaviourTicks = 0;
  }
  WanderStep(Obj, true);
}

void MoveTurningWanderer(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  const int32_t P = Obj->SlideBehaviourParam();
  const uint32_t B2 = ParamByte2(P);
  const uint32_t B3 = ParamByte3(P);
  // An Angle of 0 means that no turn has been drawn yet.
  if (Obj->Angle == 0) Obj->Angle = TruncI(RandomSpread(B2, 1));
  if (B3 > Obj->BehaviourCounter) {
    ++Obj->BehaviourCounter;
  } else {
    Obj->Angle = TruncI(RandomSpread(B2, 1));
    Obj->BehaviourTicks = 0;
  }
  if (Obj->BehaviourLimit > static_cast<int32_t>(Obj->BehaviourCounter)) {
    ++Obj->BehaviourCounter;
  } else {
    Obj->SetKind(-static_cast<int32_t>(Steady));
  }
  Turn(Obj, Obj->Angle);
  // No jitter here, because the heading already changes by Angle on each call.
  WanderStep(Obj, false);
}

void MoveHunter(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  // The counter is not reset here, so once it reaches 150 the hunter corrects its heading on each
  // later call.
  if (Obj->BehaviourTicks < 150) {
    ++Obj->BehaviourTicks;
  } else if (TGPNation* N = BallNation(Obj); N != nullptr && !N->NationObjects.IsEmpty()) {
    TGPObject* B = N->NationObjects[0];
    if (B != nullptr && (B->KindFlags & HeldRandom) == 0 && B->GetY() < UpperFieldBottom()) {
      // Aims 40 of 256 heading units, about 56 degrees, beside the direct line to the first ball,
      // so the hunter approaches in a curve.
      Obj->SetDGCDirection(VectorToAngle256(B->GetX() - Obj->GetX(), B->GetY() - Obj->GetY()) + 40);
    } else {
      Turn(Obj, Rnd(RandomSpread(3, 1)));
    }
  }
  WanderStep(Obj, true);
}

void MoveHomingMissile(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  // On the first step of the order an old handle is dropped, so the missile does not start out
  // locked to a former target.
  if (TOrder* O = Obj->CurrentOrder; O != nullptr && O->Started == 0) {
    O->Started = 1;
    Obj->HomingTarget = 0;
  }
  const int32_t P = Obj->SlideBehaviourParam();
  // A parameter of 0x28140000 gives 20 for byte 2 and 40 for byte 3.
  const uint32_t B2 = ParamByte2(P);
  const uint32_t B3 = ParamByte3(P);
  TGPObject* Target = LockedTarget(Obj);
  if (Target != nullptr) {
    SteerToward(Obj, Target->GetX() - Obj->GetX(), Target->GetY() - Obj->GetY(), 30);
  } else {
    if (Obj->Angle == 0) Obj->Angle = TruncI(RandomSpread(2 * B2, 1));
    if (B3 > Obj->BehaviourCounter) {
      ++Obj->BehaviourCounter;
    } else {
      // A byte 2 of 0 or 1 gives a divisor of 0; the spread is 0 then, and so is the turn.
      const int32_t Divisor = static_cast<int32_t>(B2 / 2);
      Obj->Angle = Divisor > 0 ? TruncI(RandomSpread(B2, Divisor)) : 0;
      Obj->BehaviourTicks = 0;
    }
    Turn(Obj, Obj->Angle);
  }
  StepObject(Obj);
  TListGPObject& L = ScratchList();
  L.Clear();
  TGPMap* M = BehaviourMap(Obj);
  if (M != nullptr) M->PlaceObject(&L, Obj);
  const TRect B = Obj->GetBoundsRect();
  TGPObject* Hit = nullptr;
  TGPObject* Candidate = nullptr;
  double Nearest = 600.0;
  for (TGPObject* E : L) {
    if (!IsShotTargetClass(E->IDClass)) continue;
    // If several targets overlap, the last one in the list is struck, and only that one.
    if (RectsOverlap(E->GetBoundsRect(), B)) Hit = E;
    if (Target == nullptr) {
      const double D = ObjectDistance(Obj, E);
      if (D < Nearest) {
        Nearest = D;
        Candidate = E;
      }
    }
  }
  // Emptied before DoCollision, whose scripts may use the same shared list.
  L.Clear();
  if (Hit != nullptr) {
    Hit->AnimationColumn = 0;
    DoCollision(Hit, Obj);
    Destroy(Obj);
    ScratchList().Clear();
    return;
  }
  // The new lock steers the missile from the next call on; the move of this call is already done.
  if (Target == nullptr && Candidate != nullptr) Obj->HomingTarget = Candidate->Handle();
  // The floor is the base line itself, so missiles fly 110 pixels lower than wanderers before they
  // turn back.
  if (BounceInField(Obj, BaseLineY)) Obj->Accelerate();
  RegisterInMap(Obj);
}

void MoveFloorGuard(TGPObject* Obj, uint8_t Pass, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  FloorGuardStep(Obj, Pass, false);
}

void MoveFloorGuardSettling(TGPObject* Obj, uint8_t Pass, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  FloorGuardStep(Obj, Pass, true);
}
