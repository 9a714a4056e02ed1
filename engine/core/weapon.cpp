/*
 * Creates, fires and recycles weapons. The structure pool of kind 3 hands requests to the single
 * weapon pool, which reuses an idle weapon of the wanted class or builds one whose description is
 * read from a stream. An object fires through a function pointer that leads to the weapon's Fire,
 * which checks the delay against the carrier's age and then takes shots (pool kind 2) and effects
 * (pool kind 1) from the kernel. InstallWeapons has to run before either route works. Parent is
 * the carrier, while Owner is the nation the weapon serves.
 */
#include "engine/core/weapon.h"

#include <algorithm>
#include <array>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/phantom.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

namespace {

constexpr std::array<const char*, WeaponCount> Names = {"Missile_noway", "Fire_Bal",   "Fire_Bal_1",
                                                        "Fire_Bal_2",    "Fire_Bal_3", "Fire_Bal_4",
                                                        "Fire_Bal_5",    "Fire_Alt"};

// The nation whose shots a volley fires.
constexpr int32_t ShotNationKey = 5;

// Joins the structure pool interface to WeaponPool. It holds no state of its own, so the weapons
// do not depend on which adapter object is registered.
class TWeaponPoolAdapter : public TGPStructurePool {
 public:
  TGPStructure* Take(TGPStructure* Owner, int32_t IDClass, bool, TGPStructure*) override {
    return WeaponPool().TakeWeapon(Owner, IDClass);
  }
  // A structure that is not a weapon, or a null pointer, fails the cast and is ignored.
  void Recycle(TGPStructure* S) override {
    if (auto* W = dynamic_cast<TGPWeapon*>(S)) WeaponPool().PutWeapon(W);
  }
  void Clear() override { WeaponPool().Clear(); }
};

// The cast also covers an object without a weapon: a null pointer casts to null and nothing is
// fired.
void FireMounted(TGPObject* Obj) {
  if (auto* W = dynamic_cast<TGPWeapon*>(Obj->Weapon)) W->Fire();
}

// Prefers the structure's own kernel and falls back to the active one. The result can still be
// null when neither exists, so callers test it before use.
TGPKernel* KernelOf(const TGPStructure* S) {
  return S != nullptr && S->Kernel != nullptr ? S->Kernel : ActiveKernel;
}

// Accepts the same two types as TakeOwnerFrom, which throws for others; a new kind of carrier has
// to be added to both.
bool CanCarry(const TGPStructure* Owner) {
  return dynamic_cast<const TGPObject*>(Owner) != nullptr ||
         dynamic_cast<const TGPNation*>(Owner) != nullptr;
}

bool InstalledWeapons = false;

}  // namespace

// Repeated calls do nothing until UninstallWeapons resets the flag. The adapter is static because
// its address is handed out and must stay valid after this function returns.
void InstallWeapons() {
  if (InstalledWeapons) return;
  InstalledWeapons = true;
  static TWeaponPoolAdapter Adapter;
  SetStructurePool(3, &Adapter);
  TGPObject::FireWeapon = &FireMounted;
  // Weapons show their flashes and skins through the phantoms.
  InstallEffects();
}

// Withdraws only the pool registration and the fire hook. Idle weapons stay in WeaponPool, and the
// effects installed along with the weapons are left installed.
void UninstallWeapons() {
  if (!InstalledWeapons) return;
  InstalledWeapons = false;
  SetStructurePool(3, nullptr);
  TGPObject::FireWeapon = nullptr;
}

// Numbers count from 1, so 2 reads Names[1] and gives "Fire_Bal". A number outside the range gives
// an empty name, which LoadWeaponStructure takes as no description.
std::string WeaponDescriptionName(int32_t Number) {
  if (Number < 1 || Number > WeaponCount) return {};
  return Names[static_cast<size_t>(Number - 1)];
}

// The table is built once, on the first call, and shared afterwards. The strings are published
// names independent of the C++ members, so renaming a member must not change its string.
const TPublishedClass& TGPWeaponStructure::Table() {
  using W = TGPWeaponStructure;
  static const TPublishedClass T = TPublishedTable<W>("TGPWeaponStructure")
                                       .Ordinal("MinDamage", &W::MinDamage)
                                       .Ordinal("MaxDamage", &W::MaxDamage)
                                       .Bool("RamdomDamage", &W::RamdomDamage)
                                       .Ordinal("SoundID", &W::SoundID)
                                       .Ordinal("IDFlyType", &W::IDFlyType)
                                       .Ordinal("IDFlyClass", &W::IDFlyClass)
                                       .Ordinal("FlyTimeLifes", &W::FlyTimeLifes)
                                       .Ordinal("IDActionType", &W::IDActionType)
                                       .Ordinal("IDActionClass", &W::IDActionClass)
                                       .Ordinal("IDEffectsClass", &W::IDEffectsClass)
                                       .Bool("FlagEffectClass", &W::FlagEffectClass)
                                       .Ordinal("ActionTimeLifes", &W::ActionTimeLifes)
                                       .Ordinal("Direction", &W::Direction)
                                       .Ordinal("OffX", &W::OffX)
                                       .Ordinal("OffY", &W::OffY)
                                       .Ordinal("VelX", &W::VelX)
                                       .Ordinal("VelY", &W::VelY)
                                       .Ordinal("TimeOfDelays", &W::TimeOfDelays)
                                       .Bool("Recoil", &W::Recoil)
                                       .Ordinal("ShareOfRecoil", &W::ShareOfRecoil)
                                       .Ordinal("NumberOfStems", &W::NumberOfStems)
                                       .Ordinal("AreaForStem", &W::AreaForStem)
                                       .Ordinal("IDSkinType", &W::IDSkinType)
                                       .Ordinal("IDSkinClass", &W::IDSkinClass)
                                       .Ordinal("SkinOffX", &W::SkinOffX)
                                       .Ordinal("SkinOffY", &W::SkinOffY)
                                       .Ordinal("Distance", &W::Distance)
                                       .Bool("Corky", &W::Corky)
                                       .Build();
  return T;
}

// Fills Description in place and returns its address, or null when the number has no name, no
// stream is found or reading throws. The caller keeps ownership in every case.
TGPWeaponStructure* LoadWeaponStructure(TGPKernel* Kernel, TGPWeaponStructure& Description,
                                        int32_t Number) {
  const std::string Name = WeaponDescriptionName(Number);
  if (Name.empty()) return nullptr;
  try {
    // Declared outside the reader's statement so that a stream it holds stays open until the read
    // has finished.
    std::unique_ptr<plat::TStream> Owned;
    TGPResource* Archive = Kernel != nullptr ? Kernel->ClassArchive : nullptr;
    plat::TStream* S = OpenDescription(Archive, "Classes_Weapons", Name, ".wp", Owned);
    if (S == nullptr) return nullptr;
    TComponentReader(*S).ReadComponent(Description);
    return &Description;
  } catch (const std::exception&) {
    // A description that cannot be read leaves the weapon with its defaults.
    return nullptr;
  }
}

// ---- the weapon ----

TGPWeapon::TGPWeapon(TGPStructure* AOwner, int32_t Number) : TGPStructure(AOwner, Number) {
  LastShot = 0;
  Description = std::make_unique<TGPWeaponStructure>();
  LoadWeaponStructure(KernelOf(this), *Description, Number);
  TakeOwnerFrom(AOwner);
  CreateSkin();
}

TGPWeapon::~TGPWeapon() { Description.reset(); }

// An object passes on its own owner, so the weapon serves the carrier's nation and not the carrier
// itself; a nation becomes the owner directly.
void TGPWeapon::TakeOwnerFrom(TGPStructure* O) {
  if (auto* Obj = dynamic_cast<TGPObject*>(O))
    Owner = Obj->GetOwner();
  else if (dynamic_cast<TGPNation*>(O) != nullptr)
    Owner = O;
  else
    throw EGPWeaponError("A weapon can be mounted only on a game object or a nation");
}

TGPObject* TGPWeapon::Carrier() const { return dynamic_cast<TGPObject*>(Parent); }

// The skin is kept as a handle, so one that was released in the meantime reads as null instead of
// as a phantom now in use elsewhere.
TGPPhantom* TGPWeapon::GetSkin() const { return ResolvePhantom(SkinHandle); }

void TGPWeapon::SetSkin(TGPPhantom* P) { SkinHandle = P != nullptr ? P->Handle() : 0; }

// Does nothing for a weapon mounted on a nation, because Carrier is then null and there is no
// object to attach the skin to.
void TGPWeapon::CreateSkin() {
  if (Description->IDSkinType != 1) return;
  TGPObject* C = Carrier();
  TGPKernel* K = KernelOf(this);
  if (C == nullptr || K == nullptr) return;
  auto* Skin =
      dynamic_cast<TGPPhantom*>(K->AllocStructure(1, C, Description->IDSkinClass, true, nullptr));
  if (Skin == nullptr) return;
  Skin->SetAttachMode(C, 5);
  Skin->Visible = true;
  SetSkin(Skin);
}

// Returns null when there is no kernel, no effect description or no phantom, and callers then go
// on without the effect. The caller sets the parameters and marks the phantom alive.
TGPPhantom* TGPWeapon::TakeActionEffect(TGPObject* C) {
  TGPKernel* K = KernelOf(C);
  if (K == nullptr) return nullptr;
  // A class without an effect description would make a phantom that never draws and never
  // ends: it would stay on the carrier for the rest of the level, one more each shot.
  if (AnimateEffects().GetEffects(K->ClassArchive, Description->IDActionClass) == nullptr)
    return nullptr;
  return dynamic_cast<TGPPhantom*>(
      K->AllocStructure(1, C, Description->IDActionClass, true, nullptr));
}

void TGPWeapon::Fire() {
  TGPObject* C = Carrier();
  if (C == nullptr) return;
  const TGPWeaponStructure& D = *Description;
  const int64_t Elapsed = static_cast<int64_t>(C->Age) - LastShot;
  // With a delay of 50 and a last shot at age 200, age 249 is refused and 250 fires. Any delay
  // above 1000 is cut short, since an elapsed time of 1001 always passes. An age below LastShot is
  // refused.
  if (Elapsed < 0 || (Elapsed < D.TimeOfDelays && Elapsed <= 1000)) return;
  LastShot = static_cast<int32_t>(C->Age);
  try {
    // Only a weapon with at most one stem shows its effect here; FireVolley makes one for each
    // shot it fires.
    if (D.IDActionType == 1 && D.NumberOfStems <= 1) {
      if (TGPPhantom* A = TakeActionEffect(C)) {
        A->SetParam(1, D.Direction);
        A->SetParam(4, D.OffX);
        A->SetParam(5, D.OffY);
        A->SetParam(6, 1);
        A->SetParam(7, D.ActionTimeLifes);
        A->Alive = true;
      }
    }
    // Any other fly type launches no shot, so such a weapon ends with its effect.
    if (D.IDFlyType != 0) return;
    if (D.NumberOfStems <= 1)
      FireSingle(C);
    else
      FireVolley(C);
  } catch (const plat::Exception& E) {
    // A failed shot is abandoned (its delay is spent), but not silently.
    if (TGPKernel* K = KernelOf(C))
      K->EventLog("TGPWeapon", std::string(E.ClassName()) + ": " + E.Message());
  } catch (const std::exception& E) {
    if (TGPKernel* K = KernelOf(C)) K->EventLog("TGPWeapon", E.what());
  }
}

void TGPWeapon::FireSingle(TGPObject* C) {
  const TGPWeaponStructure& D = *Description;
  TGPKernel* K = KernelOf(C);
  if (K == nullptr) return;
  auto* P = dynamic_cast<TGPObject*>(K->AllocStructure(2, C, D.IDFlyClass, true, nullptr));
  if (P == nullptr) return;
  P->Weapon = this;
  P->Parent = C;
  // The mask wraps the angle to 0 to 255. With a direction step of 32, row 1 gives 32 and row 9
  // gives 288, which wraps to 32 as well; the velocity is then rotated by 32 less, here 0.
  P->Angle = (C->AnimationRow * C->DirectionStep) & 255;
  const TPoint R = RotatePoint(0, 0, D.VelX, D.VelY, 0, 0, P->Angle - 32);
  // The shot inherits the carrier's drift. A rotated X of 600 with a carrier drift of 0.5 gives
  // 600 / 300.0 + 0.5 = 2.5.
  P->DriftX = R.X / 300.0 + C->DriftX;
  P->DriftY = R.Y / 300.0 + C->DriftY;
  // The carrier loses a fraction of the shot's whole drift, inherited part included: 2.5 with a
  // share of 5 takes off 0.5. A share of 0 would divide by zero, so it means no recoil.
  if (D.Recoil && D.ShareOfRecoil != 0) {
    C->DriftX -= P->DriftX / D.ShareOfRecoil;
    C->DriftY -= P->DriftY / D.ShareOfRecoil;
  }
  const TPoint At =
      RotatePoint(C->GetX(), C->GetY(), D.OffX, D.OffY, C->PatternWidth / 2 - P->PatternWidth / 2,
                  C->PatternHeight / 2 - P->PatternHeight / 2, C->Angle + D.Direction - 32);
  P->SetX(plat::Wrap16(At.X));
  P->SetY(plat::Wrap16(At.Y));
  P->DoBirth();
  // Without a map the shot has been made and born but is not placed.
  if (TGPMap* M = K->Map != nullptr ? K->Map : CurrentMap) M->PlaceObject(nullptr, P);
}

void TGPWeapon::FireVolley(TGPObject* C) {
  const TGPWeaponStructure& D = *Description;
  TGPKernel* K = KernelOf(C);
  if (K == nullptr) return;
  const int32_t Width = C->Bounds.Right - C->Bounds.Left;
  int32_t Spacing = Width / (D.NumberOfStems + 1);
  int32_t Barrels = D.NumberOfStems;
  // Stems that would stand closer than AreaForStem are reduced in number and spread again. For a
  // width of 100, 4 stems and an area of 30, the spacing 100 / 5 = 20 is too small, so 100 / 30
  // leaves 3 barrels, spaced 100 / 4 = 25 apart.
  if (D.AreaForStem > Spacing) {
    Spacing = D.AreaForStem;
    Barrels = Width / Spacing;
    // No barrel fits (a carrier narrower than one spacing, or bounds of no width).
    if (Barrels <= 0) return;
    Spacing = Width / (Barrels + 1);
  }
  TGPNation* Shots = K->NationByKey(ShotNationKey);
  TGPMap* M = K->Map != nullptr ? K->Map : CurrentMap;
  // Barrels are numbered from 1, so slot 0 stays unused and the extra element keeps the last
  // barrel in range.
  std::vector<bool> Used(static_cast<size_t>(std::max(Barrels, 0)) + 1, false);
  bool LastFired = false;
  for (int32_t Round = 0; Round < Barrels; ++Round) {
    auto* P = dynamic_cast<TGPObject*>(K->AllocStructure(2, Shots, D.IDFlyClass, true, nullptr));
    LastFired = P != nullptr;
    if (P == nullptr) continue;
    P->Weapon = this;
    P->Parent = C;
    P->SetDGCDirection(192);
    P->SetDGCSpeed(plat::Random(
        static_cast<int32_t>(plat::Round(P->GetDGCMinSpeed()) + plat::Round(P->GetDGCMaxSpeed()))));
    int32_t Barrel = 0;
    // Draws until an unused barrel comes up, which gives the shots a random order with no barrel
    // used twice. It can end because each round marks at most one barrel, so fewer than Barrels
    // are taken at this point.
    do {
      Barrel = plat::Random(Barrels) + 1;
    } while (Used[static_cast<size_t>(Barrel)]);
    Used[static_cast<size_t>(Barrel)] = true;
    // Centres the shot on its barrel: a carrier at 200 with a left bound of 0, spacing 25, barrel
    // 2 and a shot 10 wide gives 200 + 50 - 5 = 245.
    P->SetX(plat::Wrap16(C->GetX() + C->Bounds.Left + Spacing * Barrel - P->PatternWidth / 2));
    P->SetY(plat::Wrap16(C->GetY() - P->PatternHeight / 2));
    P->DoBirth();
    if (TGPPhantom* A = TakeActionEffect(C)) {
      A->SetParam(6, 1);
      A->SetParam(7, D.ActionTimeLifes);
      A->Alive = true;
      A->OffX = Spacing * Barrel - A->PatternWidth / 2;
      A->OffY = -(A->PatternHeight / 2);
    }
    if (M != nullptr) M->PlaceObject(nullptr, P);
  }
  if (LastFired && D.SoundID != -1)
    K->Commands.PutSound(6, C, C->GetX() + C->PatternWidth / 2, C->GetY() + C->PatternHeight / 2, 1,
                         0, 1);
}

// ---- the pool ----

TStackWeapon& WeaponPool() {
  // The handle table must outlive the pool, whose weapons give their handles back.
  (void)ResolveHandle(1);
  // Created on first use, after the call above has set up the handle table; statics are destroyed
  // in reverse order, so the pool goes first.
  static TStackWeapon Pool;
  return Pool;
}

TStackWeapon::~TStackWeapon() { Clear(); }

TGPWeapon* TStackWeapon::GetItem(int32_t I) const {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  return Items[static_cast<size_t>(I)];
}

bool TStackWeapon::Contains(const TGPWeapon* W) const {
  return std::find(Items.begin(), Items.end(), W) != Items.end();
}

TGPWeapon* TStackWeapon::TakeWeapon(TGPStructure* Owner, int32_t Number) {
  // Checked before the search, so a wrong owner throws while the pool is still intact and no
  // weapon has been taken out of it.
  if (!CanCarry(Owner))
    throw EGPWeaponError("A weapon can be mounted only on a game object or a nation");
  for (size_t I = 0; I < Items.size(); ++I) {
    TGPWeapon* W = Items[I];
    if (W->IDClass != Number) continue;
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(I));
    W->Pooled = false;
    // LastShot is measured on the carrier's age. If 5000 were kept from an old carrier, a new one
    // at age 100 would get an elapsed time of -4900 and could not fire until it passed 5000.
    W->LastShot = 0;
    auto* O = dynamic_cast<TGPObject*>(Owner);
    if (O != nullptr) O->Weapon = W;
    W->SetParent(Owner);
    // The nation it served last may be gone: it belongs to its new carrier's nation.
    W->TakeOwnerFrom(Owner);
    if (W->Description->IDSkinType == 1 && O != nullptr) {
      TGPKernel* K = KernelOf(O);
      auto* Skin = K != nullptr ? dynamic_cast<TGPPhantom*>(K->AllocStructure(
                                      1, O, W->Description->IDSkinClass, true, nullptr))
                                : nullptr;
      if (Skin != nullptr) {
        Skin->SetParam(6, 1);
        Skin->Alive = true;
        Skin->OffX = W->Description->SkinOffX;
        Skin->OffY = W->Description->SkinOffY;
      }
      // Also stores null when no phantom was available, so the weapon then simply has no skin.
      W->SetSkin(Skin);
    }
    return W;
  }
  auto* W = new TGPWeapon(Owner, Number);
  if (auto* O = dynamic_cast<TGPObject*>(Owner))
    if (TGPStructure* N = O->GetOwner()) ApplyEventBindings(N, 3, W);
  return W;
}

void TStackWeapon::PutWeapon(TGPWeapon* W) {
  // The flag keeps a weapon from being listed twice, which would hand it to two carriers or delete
  // it twice in Clear.
  if (W == nullptr || W->Pooled) return;
  Items.push_back(W);
  W->Pooled = true;
  // The carrier may have mounted another weapon since, and that reference must survive.
  if (TGPObject* C = W->Carrier())
    if (C->Weapon == W) C->Weapon = nullptr;
  if (TGPPhantom* Skin = W->GetSkin()) {
    if (TGPKernel* K = KernelOf(Skin))
      K->ReleaseStructure(1, Skin);
    else
      PhantomPool().Recycle(Skin);
  }
  // The skin is the phantom pool's again: the pooled weapon keeps no reference to it.
  W->SetSkin(nullptr);
  // References taken while the weapon was in use now resolve to null, even after it is handed out
  // again.
  W->RenewHandle();
}

// Deletes only idle weapons; those handed out are not in Items. The list is emptied before the
// first delete, so it never holds a freed pointer while destructors run.
void TStackWeapon::Clear() {
  std::vector<TGPWeapon*> Doomed;
  Doomed.swap(Items);
  for (TGPWeapon* W : Doomed) delete W;
}
