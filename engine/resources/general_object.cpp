/*
 * Publishes the fields of a unit class description by name, fills such a description from a
 * component stream and keeps the loaded ones in a list that owns them. ByIDClass scans that list
 * first and calls LoadGeneralObject on a miss, which picks the class archive or a loose file as
 * its source. Weapon numbers are a separate step: ParseWeaponList has to run after IDWeapon is set
 * before WeaponAt can return them.
 */
#include "engine/resources/general_object.h"

#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/slides.h"
#include "platform/format.h"
#include "platform/string_list.h"

const TPublishedClass& TGPGeneralObject::Table() {
  // Built once, on the first call. IDClass and WeaponList are left out: the constructor sets the
  // first and ParseWeaponList derives the second.
  static const TPublishedClass table =
      TPublishedTable<TGPGeneralObject>("TGPGeneralObject")
          .Ordinal("Media", &TGPGeneralObject::Media)
          .Ordinal("CPBMoving", &TGPGeneralObject::CPBMoving)
          .Ordinal("TicksPerRotate", &TGPGeneralObject::TicksPerRotate)
          .Bool("ProcessingEvents", &TGPGeneralObject::ProcessingEvents)
          .String("MDName", &TGPGeneralObject::MDName)
          .Ordinal("MinSpeed", &TGPGeneralObject::MinSpeed)
          .Ordinal("MaxSpeed", &TGPGeneralObject::MaxSpeed)
          .Float("MaxSpeedUp", &TGPGeneralObject::MaxSpeedUp)
          .Ordinal("Toughness", &TGPGeneralObject::Toughness)
          .Ordinal("PriceForDeath", &TGPGeneralObject::PriceForDeath)
          .Ordinal("DefaultSlide", &TGPGeneralObject::DefaultSlide)
          .Ordinal("MinDamage", &TGPGeneralObject::MinDamage)
          .Ordinal("MaxDamage", &TGPGeneralObject::MaxDamage)
          .Bool("ConnectWeapon", &TGPGeneralObject::ConnectWeapon)
          .Ordinal("CurrentWeapon", &TGPGeneralObject::CurrentWeapon)
          .Ordinal("SizeWeapon", &TGPGeneralObject::SizeWeapon)
          .String("IDWeapon", &TGPGeneralObject::IDWeapon)
          .Ordinal("Rotate", &TGPGeneralObject::Rotate)
          .Ordinal("RangeOfReview", &TGPGeneralObject::RangeOfReview)
          .Ordinal("AddParamInt1", &TGPGeneralObject::AddParamInt1)
          .Ordinal("AddParamInt2", &TGPGeneralObject::AddParamInt2)
          .Ordinal("AddParamInt3", &TGPGeneralObject::AddParamInt3)
          .Ordinal("AddParamInt4", &TGPGeneralObject::AddParamInt4)
          .Build();
  return table;
}

void TGPGeneralObject::ParseWeaponList() {
  plat::TStringList lines;
  lines.SetText(IDWeapon);
  // Cleared first, so a shorter list leaves no numbers from an earlier parse.
  WeaponList.fill(0);
  // The list holds 256 numbers; lines beyond that are not weapons of this class.
  const int32_t n = std::min(lines.Count(), kMaxWeaponNumbers);
  for (int32_t i = 0; i < n; ++i) WeaponList[static_cast<size_t>(i)] = plat::StrToInt(lines[i]);
  // Set last: a line that fails to convert throws before this and leaves the old SizeWeapon. Lines
  // "3" and "5" give a size of 2.
  SizeWeapon = n;
}

int32_t TGPGeneralObject::WeaponAt(int32_t index) const {
  // SizeWeapon is also a published value and can exceed the array, so the array bound is tested
  // separately.
  if (index < 0 || index >= SizeWeapon || index >= kMaxWeaponNumbers) return 0;
  return WeaponList[static_cast<size_t>(index)];
}

std::unique_ptr<TGPGeneralObject> LoadGeneralObject(TGPResource* classArchive, int32_t idClass) {
  if (idClass < 1 || idClass > kUnitClassCount) return nullptr;
  const std::string& name = UnitClassName(idClass);
  // Keeps an opened file stream alive until ReadComponent has finished with it.
  std::unique_ptr<plat::TStream> owned;
  plat::TStream* stream = nullptr;
  if (classArchive != nullptr) {
    stream = OpenDescription(classArchive, "GeneralObject_Unit", name, ".go", owned);
    if (stream == nullptr) return nullptr;
  } else {
    if (name.empty()) return nullptr;
    const std::string path = FindResourceFile(name, ".go");
    // A missing loose description is the caller's error to see, as the file open reports it.
    if (path.empty())
      throw plat::EFOpenError(
          plat::Format("Cannot open file \"%s\"", {ResourceDirs().ResourceDir + name + ".go"}));
    owned = std::make_unique<plat::TFileStream>(path, plat::fmOpenRead | plat::fmShareDenyNone);
    stream = owned.get();
  }
  auto description = std::make_unique<TGPGeneralObject>(idClass);
  TComponentReader(*stream).ReadComponent(*description);
  return description;
}

TGPGeneralObject* TGPGeneralObjects::ByIDClass(TGPResource* classArchive, int32_t idClass) {
  // The class number alone is the key: a cached description is returned even when another archive
  // is passed, until Clear is called.
  for (const auto& item : items_)
    if (item->IDClass == idClass) return item.get();
  auto loaded = LoadGeneralObject(classArchive, idClass);
  if (!loaded) return nullptr;
  return items_.emplace_back(std::move(loaded)).get();
}

TGPGeneralObject& TGPGeneralObjects::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return *items_[static_cast<size_t>(index)];
}

TGPGeneralObject& TGPGeneralObjects::Add(std::unique_ptr<TGPGeneralObject> description) {
  // Must not be null, as it is dereferenced here. Duplicates are not checked; ByIDClass returns
  // the first match.
  return *items_.emplace_back(std::move(description));
}
