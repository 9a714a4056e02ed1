// Writing a level's placed-object record into a game object. Lives apart from the level
// stream so the stream reads and writes without the world's classes.
#include "engine/core/object.h"
#include "engine/resources/general_object.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/slides.h"
#include "platform/format.h"

void TGPGObj::Attach(TGPObject& object) {
  Link = &object;
  object.PlacedRecord = shared_from_this();
}

void TGPGObj::ApplyToObject(TGPStructure& target) {
  auto* object = dynamic_cast<TGPObject*>(&target);
  if (object == nullptr)
    throw plat::Exception(plat::Format("Cannot assign a %s to a %s", {"TGPGObj", "TGPObject"}));

  // The description is shared by every object of the class: the values written last hold
  // for all of them.
  if (TGPGeneralObject* d = object->ClassDescription) {
    d->Media = Media;
    d->CPBMoving = CPBMoving;
    d->TicksPerRotate = TicksPerRotate;
    d->MinSpeed = MinSpeed;
    d->MaxSpeed = MaxSpeed;
    d->MaxSpeedUp = MaxSpeedUp;
    d->ConnectWeapon = ConnectWeapon != 0;
    d->CurrentWeapon = CurrentWeapon;
    d->SizeWeapon = SizeWeapon;
    d->IDWeapon = IDWeapon;
    d->DefaultSlide = DefaultSlide;
    d->Toughness = Toughness;
    d->Rotate = Rotate;
    d->PriceForDeath = PriceForDeath;
    d->MinDamage = MinDamage;
    d->MaxDamage = MaxDamage;
    d->AddParamInt1 = AddParamInt1;
    d->AddParamInt2 = AddParamInt2;
    d->AddParamInt3 = AddParamInt3;
    d->ParseWeaponList();
  }
  object->SetAnimationRow(AnimationRow);
  object->Toughness = Toughness;
  object->SetKind(AddParamInt2);
  object->SetDGCMinSpeed(MinSpeed / 1.5);
  object->SetDGCMaxSpeed(MaxSpeed / 1.5);
  object->SetAcceleration(MaxSpeedUp / 1.5);
  object->SetDGCSpeed(MinSpeed / 1.5);
  if (DefaultOrder != 0) {
    object->SetSlideIndex(DefaultSlide);
    if (object->Slide != nullptr) {
      object->Slide->Ord_Default = 1;
      object->Slide->Type_Ord_Default = DefaultOrder;
    }
    object->ResetOrder();
  } else if (object->Slide != nullptr) {
    object->Slide->Ord_Default = 0;
  }
  object->SetSlideBehaviourParam(BehaviourParam);
  // Kind flag 0x80000 hides the object: it is not drawn and its first hit only reveals it.
  object->SetKind(Visible != 0 ? -0x80000 : 0x80000);
}

void InstallPlacedObjectHook() {
  TGPObject::ApplyPlacement = [](TGPObject* object) {
    if (object == nullptr || !object->PlacedRecord) return false;
    object->PlacedRecord->ApplyToObject(*object);
    return true;
  };
}

namespace {
// Installed as soon as this unit is linked (the level start uses it).
const bool kHookInstalled = (InstallPlacedObjectHook(), true);
}  // namespace
