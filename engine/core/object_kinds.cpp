// Game objects: carrying (attach, detach, launch) and the kind flags the object interprets.
#include <algorithm>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/core/object_tuning.h"
#include "engine/resources/general_object.h"
#include "platform/delphi.h"

namespace {

// Prefers the map of the object's own kernel and falls back to CurrentMap; the result can still be
// null, so the caller tests it.
TGPMap* MapOf(const TGPObject* O) {
  if (O->Kernel != nullptr && O->Kernel->Map != nullptr) return O->Kernel->Map;
  return CurrentMap;
}

}  // namespace

// ---- carrying ----

void TGPObject::AttachObject(TGPObject* Obj) {
  // Self-attachment and a second attachment are ignored, so an object appears at most once in the
  // carrier's list and is launched once.
  if (Obj == nullptr || Obj == this) return;
  if (AttachedObjects && AttachedObjects->Contains(Obj)) return;
  Obj->AttachOffsetX = Obj->GetX() - (GetX() + Bounds.Left);
  Obj->AttachOffsetY = Obj->GetY() - GetY();
  Obj->SetX(GetX() + static_cast<int32_t>(plat::Round(Obj->AttachOffsetX)));
  Obj->SetY(GetY() + static_cast<int32_t>(plat::Round(Obj->AttachOffsetY)));
  Obj->KindFlags |= ObjectKind::Held;
  Obj->Parent = this;
  // Only a top order in state 2 or 3 is dropped here; an order in another state keeps running
  // while the object is carried.
  Obj->CancelOrder();
  if (!AttachedObjects) AttachedObjects = std::make_unique<TListGPObject>();
  AttachedObjects->Add(Obj);
  KindFlags |= ObjectKind::Carrying;
}

// Clears Held even when Obj was not in the list, and leaves Obj->Parent alone. Carrying goes only
// with the last carried object.
void TGPObject::DetachObject(TGPObject* Obj) {
  if (AttachedObjects) AttachedObjects->Remove(Obj);
  if (Obj != nullptr) Obj->KindFlags &= ~ObjectKind::Held;
  if (!AttachedObjects || AttachedObjects->IsEmpty()) KindFlags &= ~ObjectKind::Carrying;
}

// The launch direction depends on where the object sits on its carrier, while the speed is its
// minimum speed times the level factor. With W 64 and F 1, an object 16 pixels left of centre gets
// DX = -Min * (1 + 48/64) = -1.75 Min against DY = -Min; 16 pixels right gives +1.75 Min. Dead
// centre goes right with DX = Min. A larger F steepens the path, since only DY is scaled.
void TGPObject::LaunchOne(TGPObject* O) {
  const TRect P = GetBoundsRect();
  const double C = P.Left + (P.Right - P.Left) / 2;
  const double OC = O->GetX() + O->PatternWidth / 2;
  const double F = WorldTuning.LevelSpeedFactor;
  const double Min = O->GetDGCMinSpeed();
  const double W = PatternWidth != 0 ? PatternWidth : 1;
  const double DY = -Min * F;
  const double DX = C > OC ? -Min * (1.0 + 3.0 * (C - OC) / W) : Min * (1.0 - 3.0 * (C - OC) / W);
  O->BehaviourState = 5;
  // The row is kept across SetOrder and SetKind, because starting an order or returning to the
  // default slide can change it.
  const int32_t Row = O->AnimationRow;
  O->SetOrder(O->GetOrdDefault(), -1, -1, -1, -1);
  O->SetKind(-static_cast<int32_t>(ObjectKind::Held));
  O->AnimationRow = Row;
  O->SetDGCSpeed(Min * F);
  O->SetDGCDirection(VectorToAngle256(DX, DY));
}

void TGPObject::LaunchAttached(bool Fire) {
  if (SlideCondition() != 4) return;
  if (Fire && Weapon != nullptr && FireWeapon != nullptr) FireWeapon(this);
  if (IDClass != 1 || !AttachedObjects) return;
  // Iterates over a copy: LaunchOne clears Held, which makes SetKind detach the object from the
  // very list being walked.
  const std::vector<TGPObject*> Carried(AttachedObjects->begin(), AttachedObjects->end());
  for (TGPObject* O : Carried) LaunchOne(O);
}

// ---- kind flags ----

void TGPObject::ApplyStickKind(int32_t Kind) {
  auto* Carrier = dynamic_cast<TGPObject*>(Parent);
  if (Carrier == nullptr) return;
  if (TGPMap* M = MapOf(this)) M->RemoveObject(this);
  if ((Kind & static_cast<int32_t>(ObjectKind::Held)) != 0) {
    SetY(Carrier->GetY() - PatternHeight + Bounds.Top);
  } else {
    const TRect P = Carrier->GetBoundsRect();
    const int32_t CX = P.Left + (P.Right - P.Left) / 2;
    const int32_t Half = (P.Right - P.Left - 16) / 2;
    // For bounds 64 wide Half is 24. Bounds narrower than 16 make it negative, and without the
    // clamp the unsigned cast would turn that into a huge spread.
    SetX(CX + static_cast<int32_t>(plat::Round(RandomSpread(static_cast<uint32_t>(std::max(Half, 0)), 1))));
    if (FlipFlag) {
      SetY(Carrier->GetY() + Carrier->PatternHeight - Bounds.Top);
    } else {
      SetY(Carrier->GetY() - PatternHeight + Bounds.Top);
    }
  }
  Carrier->AttachObject(this);
}

// A positive Kind sets flags, a negative one clears the flags of its absolute value, and 0 does
// nothing. When setting, only the first matching branch acts, so Held together with a paddle flag
// skips the paddle work, yet every bit given is still stored.
void TGPObject::SetKind(int32_t Kind) {
  if (Kind > 0) {
    const uint32_t V = static_cast<uint32_t>(Kind);
    if ((V & ObjectKind::Held) != 0) {
      ApplyStickKind(static_cast<int32_t>(ObjectKind::Held));
    } else if ((V & ObjectKind::HeldRandom) != 0) {
      ApplyStickKind(static_cast<int32_t>(ObjectKind::HeldRandom));
    } else if ((V & ObjectKind::SuperSpeed) != 0) {
      SetDGCSpeed(GetDGCSpeed() * SpeedupFactor());
    } else if (IDClass == 1) {
      if ((V & ObjectKind::PaddleWeapon) != 0 && ClassDescription != nullptr && ClassDescription->SizeWeapon > 0) {
        const auto& L = ClassDescription->WeaponList;
        const int32_t Size = std::min<int32_t>(ClassDescription->SizeWeapon, static_cast<int32_t>(L.size()));
        const int32_t Mounted = Weapon != nullptr ? Weapon->IDClass : -1;
        int32_t Next = Mounted;
        if (Weapon == nullptr) {
          Next = L[0];
        } else {
          // Steps to the entry after the mounted weapon: with {20, 21, 22} and 21 mounted, Next is
          // 22. The last entry, or a weapon not in the list, leaves Next unchanged and nothing is
          // mounted.
          for (int32_t I = 0; I + 1 < Size; ++I) {
            if (L[static_cast<size_t>(I)] == Mounted) {
              Next = L[static_cast<size_t>(I + 1)];
              break;
            }
          }
        }
        if (Next != Mounted && Next != 8) MountWeapon(Next);
      }
      // Adds an effect only when the flag goes from clear to set, so it must run before KindFlags
      // is updated; repeating a bonus adds no second effect.
      auto AddEffect = [&](uint32_t Flag, int32_t EffectClass, int32_t Mode) {
        if ((V & Flag) == 0 || (KindFlags & Flag) != 0 || Kernel == nullptr) return;
        auto* E = dynamic_cast<TGPSprite*>(Kernel->AllocStructure(1, this, EffectClass, false, nullptr));
        if (E == nullptr) return;
        E->SetAttachMode(this, Mode);
        E->Visible = true;
      };
      AddEffect(ObjectKind::PaddleRaised, 4, 3);
      AddEffect(ObjectKind::PaddleCatch, 8, 5);
      AddEffect(ObjectKind::PaddleSlow, 9, 5);
      if ((V & ObjectKind::PaddleFrozen) != 0 && (KindFlags & ObjectKind::PaddleFrozen) == 0) FreezeCounter = 0;
    }
    KindFlags |= V;
    return;
  }
  if (Kind == 0) return;
  const bool All = Kind == ObjectKind::ClearAll;
  // Negating in 64 bits keeps the lowest 32-bit value from overflowing. ClearAll skips the launch
  // and detach steps below but still removes the paddle's weapon and effects.
  const uint32_t V = All ? 0xFFFFFFFFu : static_cast<uint32_t>(-static_cast<int64_t>(Kind));
  if (!All && (V & ObjectKind::Carrying) != 0 && AttachedObjects) {
    const std::vector<TGPObject*> Carried(AttachedObjects->begin(), AttachedObjects->end());
    for (TGPObject* O : Carried) LaunchOne(O);
  }
  if (!All && (V & (ObjectKind::Held | ObjectKind::HeldRandom)) != 0) {
    if (auto* Carrier = dynamic_cast<TGPObject*>(Parent)) {
      Carrier->DetachObject(this);
      // Slide first, placement second, so that the level's own record has the last word over the
      // class default.
      if (ClassDescription != nullptr) SetSlideIndex(ClassDescription->DefaultSlide);
      if (PlacedRecord && ApplyPlacement != nullptr) ApplyPlacement(this);
      KindFlags &= ~(ObjectKind::Held | ObjectKind::HeldRandom);
    }
  }
  if (IDClass == 1) {
    if ((V & ObjectKind::PaddleWeapon) != 0) UnmountWeapon();
    if ((V & ObjectKind::PaddleRaised) != 0) RemoveEffects(4);
    if ((V & ObjectKind::PaddleCatch) != 0) RemoveEffects(8);
    if ((V & ObjectKind::PaddleSlow) != 0) RemoveEffects(9);
  }
  KindFlags = All ? 0 : (KindFlags & ~V);
}
