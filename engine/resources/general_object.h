// Class descriptions: the values shared by every game object of one class (speeds, hit
// points, score, weapons, script), read as one component from "GeneralObject_Unit" of the
// class archive or from ResourceDir + name + ".go", and the per-nation cache of them.
//
// Owns: TGPGeneralObjects owns its descriptions; objects refer to them without owning.
// Units: speeds as stored (objects divide them by 1.5); toughness 256 = indestructible.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/published.h"
#include "engine/resources/utils.h"

class TGPResource;

constexpr int32_t kMaxWeaponNumbers = 256;

class TGPGeneralObject : public TPublished {
 public:
  explicit TGPGeneralObject(int32_t idClass = 0) : IDClass(idClass) {}

  int32_t IDClass = 0;  // not streamed
  uint8_t Media = 0;
  uint8_t CPBMoving = 0;
  uint8_t TicksPerRotate = 0;
  bool ProcessingEvents = false;
  std::string MDName;
  int32_t MinSpeed = 0;
  int32_t MaxSpeed = 0;
  double MaxSpeedUp = 0;
  int32_t Toughness = 0;
  int32_t PriceForDeath = 0;
  uint8_t DefaultSlide = 0;
  int32_t MinDamage = 0;
  int32_t MaxDamage = 0;
  bool ConnectWeapon = false;
  int32_t CurrentWeapon = 0;
  int32_t SizeWeapon = 0;
  std::string IDWeapon;  // weapon numbers 1..8, one per line
  uint8_t Rotate = 0;
  int32_t RangeOfReview = 0;
  int32_t AddParamInt1 = 0;
  int32_t AddParamInt2 = 0;
  int32_t AddParamInt3 = 0;
  int32_t AddParamInt4 = 0;

  std::array<int32_t, kMaxWeaponNumbers> WeaponList{};

  // SizeWeapon and WeaponList from the lines of IDWeapon. A line that is not an integer
  // raises plat::EConvertError "'%s' is not a valid integer value"; more than 256 lines keep the
  // first 256 numbers (SizeWeapon 256).
  void ParseWeaponList();
  // The weapon number at CurrentWeapon, or 0 when the index is outside the list.
  int32_t WeaponAt(int32_t index) const;

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

// Reads the description of class idClass (1..166), named by the unit class list. nullptr
// for a class outside 1..166, a nameless class, or a missing group or entry in the class
// archive. Without an archive a missing loose file raises plat::EFOpenError; a damaged component
// raises plat::EReadError.
std::unique_ptr<TGPGeneralObject> LoadGeneralObject(TGPResource* classArchive, int32_t idClass);

class TGPGeneralObjects {
 public:
  // Cached or loaded; a missing description is not cached (looked for again next time).
  TGPGeneralObject* ByIDClass(TGPResource* classArchive, int32_t idClass);
  TGPGeneralObject& GetItem(int32_t index) const;  // "List index out of bounds (%d)"
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear() { items_.clear(); }
  // Adds a description made elsewhere (tests, editors); the cache owns it.
  TGPGeneralObject& Add(std::unique_ptr<TGPGeneralObject> description);

 private:
  std::vector<std::unique_ptr<TGPGeneralObject>> items_;
};
