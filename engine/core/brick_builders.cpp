#include "engine/core/brick_builders.h"

#include <cmath>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_orders.h"
#include "engine/core/other_behaviours.h"
#include "engine/media/tool_unit.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

namespace {

using namespace ObjectKind;

int32_t TruncI(double V) { return static_cast<int32_t>(plat::Trunc(V)); }

TGPNation* BrickNation(TGPKernel* K) { return FindNation(K, NationKeys[0]); }

TRect FieldOf(const TGPMap* M) { return M != nullptr ? Rect(0, 0, M->PixelWidth, M->PixelHeight) : TRect{}; }

TRect PatternBox(const TGPObject* Obj) {
  const int32_t X = Obj->GetX();
  const int32_t Y = Obj->GetY();
  return Rect(X, Y, X + Obj->PatternWidth, Y + Obj->PatternHeight);
}

// The first tick of an order that has one (kinds 16, 18, 19, 21): marks it started.
bool FirstTick(TGPObject* Obj) {
  TOrder* O = Obj->CurrentOrder;
  if (O == nullptr || O->Started != 0) return false;
  O->Started = 1;
  return true;
}

// A heading from straight down, a little to either side: 34..78.
int32_t FallHeading() { return TruncI(RandomSpread(300, 10) + 64.0); }

// The class of an active brick of the brick nation, picked at random; -1 when there is none.
// The pick is random(n - 1), which never takes the last of several bricks; kept, as the
// builders only need some brick of the level.
int32_t RandomActiveBrickClass(TGPKernel* K, int32_t* Width = nullptr, int32_t* Height = nullptr) {
  TGPNation* N = BrickNation(K);
  if (N == nullptr) return -1;
  int32_t Count = 0;
  for (TGPObject* O : N->NationObjects)
    if (O->Active && IsBrickClass(O->IDClass)) ++Count;
  if (Count == 0) return -1;
  const int32_t Pick = plat::Random(Count - 1);
  int32_t I = 0;
  for (TGPObject* O : N->NationObjects) {
    if (!(O->Active && IsBrickClass(O->IDClass))) continue;
    if (I++ != Pick) continue;
    if (Width != nullptr) *Width = O->PatternWidth - 2;
    if (Height != nullptr) *Height = O->PatternHeight - 2;
    return O->IDClass;
  }
  return -1;
}

// Ends a swept brick: released without score, marked dying, its order dropped.
void Sweep(TGPObject* Obj) {
  Obj->SetDead(true);
  Obj->BehaviourState = 5;
  Obj->CancelOrder();
}

}  // namespace

bool PickBrickToLay(TGPKernel* K, int32_t& IDClass, int32_t& Width, int32_t& Height) {
  Width = 0;
  Height = 0;
  IDClass = RandomActiveBrickClass(K, &Width, &Height);
  return IDClass != -1;
}

bool FitsInField(const TRect& K, const TRect& Field) {
  TRect I;
  if (!IntersectRect(I, K, Field)) return false;
  return I.Right - I.Left == K.Right - K.Left && I.Bottom - I.Top == K.Bottom - K.Top;
}

bool IsBrickInRect(const TRect& Rect, TGPObject* /*Obj*/, TGPObject* Other) {
  TRect I;
  return Other != nullptr && IsBrickClass(Other->IDClass) && IntersectRect(I, Other->GetBoundsRect(), Rect);
}

void SettleAfterAnimation(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr || Obj->Slide == nullptr) return;
  if (Obj->AnimationColumn >= Obj->Slide->LinesWidth - 1) SettleObject(Obj, 4, true);
}

void SpawnBrickLine(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr || Obj->Slide == nullptr) return;
  if (Obj->AnimationColumn != Obj->Slide->LinesHeight - 1) return;
  // Everything the line needs is read before the builder goes back to the pool.
  TGPKernel* K = Obj->Kernel;
  const int32_t X = Obj->GetX();
  const int32_t Y = Obj->GetY();
  const TGPGeneralObject* D = Obj->ClassDescription;
  int32_t C = D != nullptr ? D->AddParamInt1 : 0;
  int32_t Dir = D != nullptr ? D->AddParamInt2 : 0;
  Obj->SetDead(true);
  if (C == 0) C = RandomActiveBrickClass(K);
  if (C == -1) return;
  if (Dir == 0) Dir = plat::Random(19) / 10 + 1;
  TGPNation* N = BrickNation(K);
  if (N == nullptr || K->Map == nullptr) return;
  TGPObject* B = N->SpawnObject(X, Y, C, true, true);
  if (B == nullptr || (Dir != 1 && Dir != 2)) return;
  const TRect Field = FieldOf(K->Map);
  int32_t Px = B->GetX();
  int32_t Py = B->GetY();
  for (;;) {
    const int32_t W = B->PatternWidth;
    const int32_t H = B->PatternHeight;
    if (Dir == 1) {
      Px += W;
    } else {
      Py -= H;
    }
    if (!RectInsideRect(Rect(Px, Py, Px + W, Py + H), Field)) break;
    B = N->SpawnObject(Px, Py, C, true, true);
    if (B == nullptr) break;
  }
}

void LiveForTime(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TGPGeneralObject* D = Obj->ClassDescription;
  if (D == nullptr || !ClassTimeUp(D)) return;
  Obj->CancelOrder();
  ResetClassTimer(D);
  Obj->SetDead(true);
}

void DieAtOnce(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj != nullptr) Obj->SetDead(true);
}

void AffectBallsInArea(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TListGPObject& L = ScratchList();
  L.Clear();
  if (TGPMap* M = BehaviourMap(Obj)) M->GetNeighbours(&L, Obj);
  if (L.IsEmpty()) return;
  const TGPGeneralObject* D = Obj->ClassDescription;
  const int32_t Mode = D != nullptr ? D->AddParamInt2 : 0;
  const int32_t Push = D != nullptr ? D->AddParamInt1 : 0;
  const int32_t X = Obj->GetX();
  const int32_t Y = Obj->GetY();
  // Any mode but 1 and 2 takes the object's own bounds, as mode 0 does.
  TRect Area = Obj->GetBoundsRect();
  if (Mode == 1) Area = Rect(X - Obj->PatternWidth / 2, Y - Obj->PatternHeight / 2, X + Obj->PatternWidth, Y + Obj->PatternHeight);
  const uint32_t P = static_cast<uint32_t>(Obj->SlideBehaviourParam());
  const uint32_t B2 = ParamByte2(static_cast<int32_t>(P));
  const uint32_t B3 = ParamByte3(static_cast<int32_t>(P));
  // Collision scripts may use the shared list: work on a copy.
  std::vector<TGPObject*> Balls;
  for (TGPObject* E : L)
    if (IsBallClass(E->IDClass)) Balls.push_back(E);
  L.Clear();
  for (TGPObject* B : Balls) {
    if (Obj->IsPooled()) break;
    if (B->IsPooled() || (B->KindFlags & Drift) != 0 || (B->KindFlags & Steady) != 0) continue;
    if (Mode != 2 && !RectsOverlap(B->GetBoundsRect(), Area)) continue;
    B->SetKind(-static_cast<int32_t>(Spin));
    B->SetKind(static_cast<int32_t>(Drift));
    const uint32_t Turn = static_cast<uint32_t>(TruncI(RandomSpread(B2, 1))) & 0xFFFFu;
    B->BehaviourCounter = 0;
    B->BehaviourLimit = static_cast<int16_t>(B3);
    B->SetSlideBehaviourParam(static_cast<int32_t>((P & 0xFFFF0000u) | Turn));
    if (Push == 0) {
      B->Accelerate();
    } else if (Push == 1) {
      B->SetKind(static_cast<int32_t>(SuperSpeed));
    } else if (Push == 2) {
      B->Decelerate();
    }
    DoCollision(Obj, B);
  }
  ScratchList().Clear();
}

void RiseFromBelow(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TGPMap* M = BehaviourMap(Obj);
  if (M == nullptr) return;
  if (FirstTick(Obj)) {
    const TRect B = Obj->GetBoundsRect();
    // An object wider than the field starts at its left edge.
    const int32_t Range = M->PixelWidth - (B.Right - B.Left);
    M->RemoveObject(Obj);
    Obj->SetX(Range > 0 ? plat::Random(Range) : 0);
    Obj->SetY(M->PixelHeight - 5);
    Obj->SetDGCSpeed(0);
    Obj->SetDGCDirection(FallHeading());
    RegisterInMap(Obj);
    return;
  }
  if (Obj->GetY() > BaseLineY - Obj->PatternHeight / 4 - 10) {
    // It leaves its cells while it moves, so balls meet it where it is.
    M->RemoveObject(Obj);
    Obj->StepBackX();
    Obj->StepBackY();
    Obj->Accelerate();
    RegisterInMap(Obj);
  } else {
    SettleObject(Obj, 4, false);
  }
}

void FallOff(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TGPMap* M = BehaviourMap(Obj);
  if (M == nullptr) return;
  if (FirstTick(Obj)) {
    Obj->SetDGCSpeed(0);
    Obj->SetDGCDirection(FallHeading());
    return;
  }
  if (Obj->GetY() < M->PixelHeight) {
    // What falls away meets nothing: it leaves the cells it was listed in (where it was made)
    // and is not listed again, so no cell keeps it once it is gone.
    M->RemoveObject(Obj);
    Obj->StepX();
    Obj->StepY();
    Obj->Accelerate();
  } else {
    Obj->CancelOrder();
    Obj->SetDead(true);
  }
}

void LayBricks(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TGPMap* M = BehaviourMap(Obj);
  if (M == nullptr) return;
  const TRect B = Obj->GetBoundsRect();
  const int32_t Heading = Obj->DGCDirection;
  const bool Up = Heading == 192;
  if (FirstTick(Obj)) {
    if (Heading == 0) {
      Obj->SetAnimationRow(0);
    } else if (Heading == 128) {
      Obj->SetAnimationRow(1);
    } else if (Up) {
      Obj->SetAnimationRow(2);
    }
    int32_t W = 0;
    int32_t H = 0;
    if (!PickBrickToLay(Obj->Kernel, Obj->LayClass, W, H)) Obj->LayClass = -1;
    // Compared with Y for a layer going up: kept, it only delays that layer's first brick.
    Obj->LayStart = Obj->GetX();
    Obj->SetDGCSpeed(Obj->GetDGCMinSpeed());
    Obj->LayStride = Up ? H : W;
    Obj->LayCross = Up ? W : H;
  }
  const int32_t Stride = Obj->LayStride;
  const int32_t Cross = Obj->LayCross;
  TRect K;
  if (Heading == 0) {
    K = Bounds(B.Left - Stride, B.Bottom - Cross / 2, Stride, Cross);
  } else if (Up) {
    K = Bounds(B.Left + (B.Right - B.Left) / 2 - Cross / 2, B.Bottom, Cross, Stride);
  } else {
    K = Bounds(B.Right, B.Bottom - Cross / 2, Stride, Cross);
  }
  const TRect Field = FieldOf(M);
  const double Along = Up ? Obj->GetY() : Obj->GetX();
  if (Obj->LayClass != -1 && std::abs(Obj->LayStart - Along) > Stride && FitsInField(K, Field)) {
    if (TGPNation* N = BrickNation(Obj->Kernel)) N->SpawnObject(K.Left, K.Top, Obj->LayClass, false, false);
    Obj->LayStart = Up ? Obj->GetY() : Obj->GetX();
  }
  M->RemoveObject(Obj);
  Obj->StepX();
  Obj->StepY();
  if (!RectsOverlap(PatternBox(Obj), Field)) {
    Obj->CancelOrder();
    Obj->SetDead(true);
    return;
  }
  RegisterInMap(Obj);
}

void SweepBricks(TGPObject* Obj, uint8_t /*Pass*/, const TRect& /*Rect*/, TListGPObject* /*List*/) {
  if (Obj == nullptr) return;
  TGPMap* M = BehaviourMap(Obj);
  if (M == nullptr) return;
  if (FirstTick(Obj)) {
    Obj->SetAnimationRow(Obj->DGCDirection == 0 ? 0 : 1);
    Obj->SetDGCSpeed(Obj->GetDGCMinSpeed());
  }
  M->RemoveObject(Obj);
  Obj->StepX();
  Obj->StepY();
  if (CollectTouching(Obj, M, &IsBrickInRect)) {
    // A released brick's carrion script may use the shared list: work on a copy.
    const std::vector<TGPObject*> Touched(ScratchList().begin(), ScratchList().end());
    ScratchList().Clear();
    for (TGPObject* E : Touched)
      if (!E->IsPooled()) Sweep(E);
  }
  if (!RectsOverlap(PatternBox(Obj), FieldOf(M))) {
    Obj->CancelOrder();
    Obj->SetDead(true);
    return;
  }
  RegisterInMap(Obj);
}
