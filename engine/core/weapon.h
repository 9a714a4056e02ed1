// Weapons: the paddle's guns. A TGPWeapon is mounted on its carrier (a game object) and fires
// after its delay: one projectile turned with the carrier, with drift and recoil, or a volley
// of projectiles spread along the carrier's width, with action effects (phantoms) and a
// sound. Its behaviour comes from a weapon description (TGPWeaponStructure), one of eight
// named components read from the class archive's "Classes_Weapons" group or from a loose
// ".wp" file. Weapons are pooled (TStackWeapon, the kernel's pool kind 3) like objects and
// phantoms.
//
// Ownership: a weapon owns its description; the pool owns the weapons it holds. A weapon's
// skin is a phantom of the phantom pool, kept as a handle (it may go back to that pool with
// its carrier's effects). Projectiles name the weapon that fired them (TGPObject::Weapon).
// Units: ticks of the carrier's age for delays; pixels and pixels per tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/structure.h"
#include "engine/resources/published.h"
#include "platform/exception.h"

class TGPKernel;
class TGPObject;
class TGPPhantom;

class EGPWeaponError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "EGPWeaponError"; }
};

// Weapon numbers 1..8.
constexpr int32_t WeaponCount = 8;
// "Missile_noway", "Fire_Bal", "Fire_Bal_1" .. "Fire_Bal_5", "Fire_Alt"; empty outside 1..8.
std::string WeaponDescriptionName(int32_t Number);

// A weapon description; the published properties in stream order.
class TGPWeaponStructure : public TPublished {
 public:
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  uint8_t MinDamage = 0;
  uint8_t MaxDamage = 0;
  bool RamdomDamage = false;
  int32_t SoundID = 0;     // -1: silent
  uint8_t IDFlyType = 0;   // 0: fires projectiles
  int32_t IDFlyClass = 0;  // class of the projectiles
  uint8_t FlyTimeLifes = 0;
  uint8_t IDActionType = 0;   // 1: a single-stem weapon shows an action effect
  int32_t IDActionClass = 0;  // effect class of the action effect
  int32_t IDEffectsClass = 0;
  bool FlagEffectClass = false;
  uint8_t ActionTimeLifes = 0;
  uint8_t Direction = 0;  // muzzle angle offset, 1/256 turns
  int32_t OffX = 0;
  int32_t OffY = 0;
  int32_t VelX = 0;
  int32_t VelY = 0;
  uint16_t TimeOfDelays = 0;  // ticks between shots
  bool Recoil = false;
  int32_t ShareOfRecoil = 0;  // divisor of the recoil; 0: none
  uint8_t NumberOfStems = 0;  // 2 or more: a volley along the carrier
  uint8_t AreaForStem = 0;    // least spacing of the barrels, pixels
  uint8_t IDSkinType = 0;     // 1: a skin effect on the carrier
  int32_t IDSkinClass = 0;
  int32_t SkinOffX = 0;
  int32_t SkinOffY = 0;
  int32_t Distance = 0;
  bool Corky = false;
};

// Reads the description of weapon Number into Description: from the kernel's class archive
// when it is open, else from ResourceDir + name + ".wp". Nil when Number is outside 1..8 or
// the description cannot be read; Description then keeps its values.
TGPWeaponStructure* LoadWeaponStructure(TGPKernel* Kernel, TGPWeaponStructure& Description,
                                        int32_t Number);

class TGPWeapon : public TGPStructure {
 public:
  // Owner: the carrier (a game object, whose nation becomes the weapon's owner) or a nation.
  // Any other owner raises EGPWeaponError.
  TGPWeapon(TGPStructure* Owner, int32_t Number);
  ~TGPWeapon() override;

  std::string_view ClassName() const override { return "TGPWeapon"; }
  int32_t PoolKind() const override { return 3; }

  // Shows the skin effect on the carrier (a new weapon).
  void CreateSkin();
  // Shoots when the delay since the last shot allows it.
  void Fire();

  TGPObject* Carrier() const;
  // The skin phantom while it is still the one this weapon showed; nil otherwise.
  TGPPhantom* GetSkin() const;
  void SetSkin(TGPPhantom* P);
  bool IsPooled() const { return Pooled; }

  std::unique_ptr<TGPWeaponStructure> Description;
  int32_t LastShot = 0;  // the carrier's age at the last shot
  int32_t Reserved = 0;

 private:
  friend class TStackWeapon;
  void FireSingle(TGPObject* C);
  void FireVolley(TGPObject* C);
  // An action effect of the description's class on C; nil when the class has no effect.
  TGPPhantom* TakeActionEffect(TGPObject* C);
  void TakeOwnerFrom(TGPStructure* O);
  TGPHandle SkinHandle = 0;
  bool Pooled = false;
};

class TStackWeapon {
 public:
  ~TStackWeapon();
  // A pooled weapon of Number mounted on Owner, or a new one.
  TGPWeapon* TakeWeapon(TGPStructure* Owner, int32_t Number);
  // Takes W back (nothing for nil or a pooled weapon), unmounts it from its carrier and
  // returns its skin to the phantom pool.
  void PutWeapon(TGPWeapon* W);
  // "List index out of bounds (%d)" outside 0 .. Count - 1.
  TGPWeapon* GetItem(int32_t I) const;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool Contains(const TGPWeapon* W) const;
  void Clear();

 private:
  std::vector<TGPWeapon*> Items;
};

TStackWeapon& WeaponPool();

// Installs the weapon pool as the kernel's pool kind 3 and the game objects' firing hook.
// Idempotent; the program calls it once at start-up.
void InstallWeapons();
// Takes them out again (tests leave the kernel's pools as they found them).
void UninstallWeapons();
