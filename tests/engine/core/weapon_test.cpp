/*
 * Follows a TGPWeapon from its description through mounting and firing to its return to the pool.
 * The fixture's Mount writes a description under the name belonging to a weapon number, then lets
 * the kernel allocate that number, which loads it. A test then sets the carrier's Age, the clock
 * that the firing delay is measured on, calls Fire and inspects the nations' object lists. Single
 * shots appear in the carrier's own nation, volleys in nation 5, so Shots takes the nation's key.
 */
#include "engine/core/weapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/phantom.h"
#include "engine/resources/archive.h"
#include "tests/engine/core/effects_fixture.h"

using namespace effects_test;

namespace {

constexpr int32_t ShotClass = 4;
constexpr int32_t CarrierClass = 13;

class Weapons : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    test_world::TClassShape Shot;
    Shot.IDClass = ShotClass;
    Shot.Width = 8;
    Shot.Height = 8;
    Shot.Bounds = Rect(0, 0, 8, 8);
    Shot.MinSpeed = 3;
    Shot.MaxSpeed = 6;
    for (int32_t Key : {0, 3, 5}) W.DefineClass(Key, Shot);
    test_world::TClassShape Carrier;
    Carrier.IDClass = CarrierClass;
    // A width of 100 makes barrel positions easy to read: three barrels stand at 25, 50 and 75.
    Carrier.Width = 100;
    Carrier.Height = 16;
    Carrier.Bounds = Rect(0, 0, 100, 16);
    W.DefineClass(0, Carrier);
    W.K->OnEventLog = [this](TGPKernel*, const std::string& Name, const std::string&) {
      Logged.push_back(Name);
    };
  }

  // Weapon Number described by D, mounted on C through the kernel's pool.
  TGPWeapon* Mount(TGPObject* C, int32_t Number, const TGPWeaponStructure& D) {
    // The description has to be written before the allocation below, which reads it.
    W.WriteResource(WeaponDescriptionName(Number) + ".wp", D);
    // As MountWeapon does: the weapon mounted before goes back to its pool first.
    if (C->Weapon != nullptr) W.K->ReleaseStructure(3, C->Weapon);
    auto* Wp = dynamic_cast<TGPWeapon*>(W.K->AllocStructure(3, C, Number, false, nullptr));
    C->Weapon = Wp;
    return Wp;
  }
  static TGPWeaponStructure Gun() {
    TGPWeaponStructure D;
    D.IDFlyClass = ShotClass;
    // No sound by default; the volley test sets a number where it expects a sound command.
    D.SoundID = -1;
    return D;
  }
  int32_t Shots(int32_t Key) {
    int32_t N = 0;
    // Carriers of nation 0 are in the same list as its shots, so the class has to be compared.
    for (TGPObject* O : W.Nation(Key)->NationObjects) N += O->IDClass == ShotClass ? 1 : 0;
    return N;
  }

  EffectsWorld W;
  std::vector<std::string> Logged;
};

TEST_F(Weapons, DescriptionsComeFromLooseFilesOrTheArchiveGroup) {
  const char* Expected[] = {"Missile_noway", "Fire_Bal",   "Fire_Bal_1", "Fire_Bal_2",
                            "Fire_Bal_3",    "Fire_Bal_4", "Fire_Bal_5", "Fire_Alt"};
  for (int32_t N = 1; N <= 8; ++N) EXPECT_EQ(WeaponDescriptionName(N), Expected[N - 1]);
  EXPECT_EQ(WeaponDescriptionName(0), "");
  EXPECT_EQ(WeaponDescriptionName(9), "");

  TGPWeaponStructure Loose;
  Loose.TimeOfDelays = 7;
  Loose.NumberOfStems = 3;
  Loose.Recoil = true;
  W.WriteResource("fire_bal_3.WP", Loose);  // names are found whatever their letter case
  TGPWeaponStructure D;
  // Number 5 stands for Fire_Bal_3. Loose files are found without a kernel, and success returns
  // the address of the structure passed in.
  EXPECT_EQ(LoadWeaponStructure(nullptr, D, 5), &D);
  EXPECT_EQ(D.TimeOfDelays, 7);
  EXPECT_EQ(D.NumberOfStems, 3);
  EXPECT_TRUE(D.Recoil);

  TGPWeaponStructure InArchive;
  InArchive.SkinOffX = -12;
  TGPResourceBuilder B;
  B.AddEntry("Classes_Weapons", "Fire_Alt", ComponentBytes(InArchive));
  // Fire_Bal, number 2, gets bytes that do not form a component, while number 3 has no entry at
  // all. Both must fail in the same way.
  B.AddEntry("Classes_Weapons", "Fire_Bal", "\x05junk");
  TGPResource Archive(std::make_unique<plat::TMemoryStream>(B.WriteToBytes()), plat::fmOpenRead,
                      "memory");
  W.K->ClassArchive = &Archive;
  TGPWeaponStructure A;
  EXPECT_EQ(LoadWeaponStructure(W.K, A, 8), &A);
  EXPECT_EQ(A.SkinOffX, -12);
  // A broken or missing description, or a number outside 1..8, leaves the defaults.
  TGPWeaponStructure Kept;
  Kept.TimeOfDelays = 99;
  EXPECT_EQ(LoadWeaponStructure(W.K, Kept, 2), nullptr);
  EXPECT_EQ(LoadWeaponStructure(W.K, Kept, 3), nullptr);
  EXPECT_EQ(LoadWeaponStructure(W.K, Kept, 0), nullptr);
  EXPECT_EQ(LoadWeaponStructure(W.K, Kept, 9), nullptr);
  EXPECT_EQ(Kept.TimeOfDelays, 99);
  // Archive is a local that dies before the fixture's world, so the kernel must let go of it here.
  W.K->ClassArchive = nullptr;
}

TEST_F(Weapons, DelayRule) {
  struct Case {
    uint16_t Delay;
    std::vector<uint32_t> Ages;
    std::vector<bool> Fired;
  };
  // A shot needs Age - LastShot to reach the delay. With delay 20: 100 - 0 fires, 110 - 100 = 10
  // does not, 120 - 100 = 20 does. With delay 5000: 2500 - 1500 = 1000 is not yet more than 1000,
  // but 2501 - 1500 = 1001 is.
  const std::vector<Case> Cases = {
      {20, {100, 110, 120}, {true, false, true}},
      {5000, {1500, 2500, 2501}, {true, false, true}},  // more than 1000 ticks always fire
      {0, {5, 5, 3}, {true, true, false}},              // the carrier's age going back never fires
  };
  TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
  int32_t Number = 1;
  for (const Case& Cs : Cases) {
    TGPWeaponStructure D = Gun();
    D.TimeOfDelays = Cs.Delay;
    // Each case takes a new number, so its weapon reads a description of its own.
    TGPWeapon* Wp = Mount(C, Number++, D);
    ASSERT_NE(Wp, nullptr);
    EXPECT_EQ(Wp->LastShot, 0);
    for (size_t I = 0; I < Cs.Ages.size(); ++I) {
      // Earlier shots stay in the nation, so the difference is what counts.
      const int32_t Before = Shots(0);
      C->Age = Cs.Ages[I];
      Wp->Fire();
      EXPECT_EQ(Shots(0) - Before, Cs.Fired[I] ? 1 : 0)
          << "delay " << Cs.Delay << " age " << Cs.Ages[I];
    }
  }
}

TEST_F(Weapons, SingleShotTurnsWithTheCarrierDriftsAndRecoils) {
  TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
  TGPWeaponStructure D = Gun();
  D.VelX = 300;
  D.VelY = 300;
  D.OffX = 10;
  D.OffY = 10;
  // 32 is an eighth of a full turn of 256. It carries the diagonal (300, 300) onto an axis, with
  // length 300 times the root of 2, about 424.
  D.Direction = 32;
  D.Recoil = true;
  D.ShareOfRecoil = 2;
  TGPWeapon* Wp = Mount(C, 2, D);
  C->DriftX = 0.6;
  C->Age = 50;
  Wp->Fire();
  ASSERT_EQ(Shots(0), 1);
  TGPObject* P = nullptr;
  for (TGPObject* O : W.Nation(0)->NationObjects)
    if (O->IDClass == ShotClass) P = O;
  EXPECT_EQ(P->Weapon, Wp);
  EXPECT_EQ(P->Parent, C);
  EXPECT_EQ(P->Angle, 0);
  // Velocity (300, 300) turned by -32: (-424, 0) pixels / 300 on top of the carrier's drift.
  EXPECT_NEAR(P->DriftX, -424 / 300.0 + 0.6, 1e-9);
  // The recoil takes the shot's whole drift, the carrier's share included, divided by
  // ShareOfRecoil: -424 / 300 + 0.6 is about -0.813, so the carrier goes from 0.6 to about 1.007.
  EXPECT_NEAR(C->DriftX, 0.6 - P->DriftX / 2, 1e-9);
  // Muzzle (10, 10) at angle 0 from the carrier's centre minus half the shot.
  EXPECT_EQ(P->GetX(), 200 + 46 - 10);
  EXPECT_EQ(P->GetY(), 400 + 4 - 10);
}

TEST_F(Weapons, VolleySpreadsAlongTheCarrierInTheShotNation) {
  struct Case {
    uint8_t Stems, Area;
    std::set<int32_t> Offsets;
  };
  // With Area 0 the three stems divide the width by 4, giving steps of 25. A nonzero Area sets the
  // number of barrels instead: 100 / 40 gives 2, in steps of 100 / 3 = 33. An area of 120 does not
  // fit once, so nothing is fired.
  const std::vector<Case> Cases = {{3, 0, {25, 50, 75}}, {3, 40, {33, 66}}, {2, 120, {}}};
  int32_t Number = 1;
  for (const Case& Cs : Cases) {
    SCOPED_TRACE(static_cast<int>(Cs.Area));
    // Shots and sound commands of the case before would otherwise be counted again.
    W.Nation(5)->Clear();
    W.K->Commands.Clear();
    TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
    TGPWeaponStructure D = Gun();
    D.NumberOfStems = Cs.Stems;
    D.AreaForStem = Cs.Area;
    D.SoundID = 3;
    TGPWeapon* Wp = Mount(C, Number++, D);
    C->Age = 10;
    Wp->Fire();
    std::set<int32_t> Offsets;
    for (TGPObject* O : W.Nation(5)->NationObjects) {
      EXPECT_EQ(O->Weapon, Wp);
      EXPECT_EQ(O->DGCDirection, 192);
      EXPECT_EQ(O->GetY(), 400 - 4);
      // Adding half the shot's width gives its centre, and taking away 200 makes it relative to
      // the carrier's left edge.
      Offsets.insert(O->GetX() + 4 - 200);
    }
    EXPECT_EQ(Offsets, Cs.Offsets);
    EXPECT_EQ(Shots(5), static_cast<int32_t>(Cs.Offsets.size()));
    EXPECT_EQ(Shots(0), 0);
    EXPECT_EQ(W.K->Commands.EndPos > 0, !Cs.Offsets.empty()) << "the volley's sound";
  }
}

// Shots name the weapon that fired them; clearing the shots at a level's end must not hand
// the carrier's mounted weapon back to the pool with them.
TEST_F(Weapons, ReleasedShotsLeaveTheCarriersWeaponMounted) {
  TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
  TGPWeaponStructure D = Gun();
  D.NumberOfStems = 3;
  TGPWeapon* Wp = Mount(C, 1, D);
  C->Age = 10;
  Wp->Fire();
  ASSERT_GT(Shots(5), 0);
  // One shot goes back through the kernel and the rest through the list, so both ways of release
  // are covered.
  W.K->ReleaseStructure(2, W.Nation(5)->NationObjects.First());
  W.Nation(5)->NationObjects.ReleaseAll();
  EXPECT_EQ(Shots(5), 0);
  EXPECT_EQ(C->Weapon, Wp);
  EXPECT_FALSE(WeaponPool().Contains(Wp));
}

TEST_F(Weapons, ActionEffectsShowWithTheShots) {
  W.DefineEffect(5, Effect(6, 6, 2, siOffset, 4));
  TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
  TGPWeaponStructure D = Gun();
  D.IDFlyType = 1;  // no projectile at all
  D.IDActionType = 1;
  D.IDActionClass = 5;
  D.ActionTimeLifes = 9;
  D.Direction = 17;
  TGPWeapon* Wp = Mount(C, 1, D);
  Wp->Fire();
  EXPECT_EQ(Shots(0), 0);
  ASSERT_EQ(C->AttachedEffects->Count(), 1);
  auto* A = dynamic_cast<TGPPhantom*>((*C->AttachedEffects)[0]);
  EXPECT_EQ(A->TimeLife, 9);
  EXPECT_EQ(A->OrbitAngle, 17);
  // A volley shows one at each barrel, offset to it.
  TGPWeaponStructure V = Gun();
  V.NumberOfStems = 3;
  V.IDActionClass = 5;
  V.ActionTimeLifes = 9;
  // A new carrier starts with no attached effects, so the phantom of the single shot does not mix
  // with these.
  TGPObject* C2 = W.Spawn(0, CarrierClass, 200, 300);
  Mount(C2, 2, V)->Fire();
  std::set<int32_t> Offs;
  for (TGPStructure* S : *C2->AttachedEffects) Offs.insert(dynamic_cast<TGPPhantom*>(S)->OffX);
  // Barrels at 25, 50 and 75, each less 3, half the width of the 6 pixel effect.
  EXPECT_EQ(Offs, (std::set<int32_t>{22, 47, 72}));
  // An action class without an effect description adds nothing that would never end.
  TGPWeaponStructure N = V;
  N.IDActionClass = 30;
  TGPObject* C3 = W.Spawn(0, CarrierClass, 200, 200);
  Mount(C3, 3, N)->Fire();
  EXPECT_EQ(C3->AttachedEffects->Count(), 0);
}

TEST_F(Weapons, PoolRemountsResetsAndReturnsTheSkin) {
  W.DefineEffect(6, Effect(6, 6, 1, siOffset));
  TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
  TGPWeaponStructure D = Gun();
  D.IDSkinType = 1;
  D.IDSkinClass = 6;
  D.SkinOffX = 3;
  D.SkinOffY = -2;
  TGPWeapon* Wp = Mount(C, 4, D);
  TGPPhantom* Skin = Wp->GetSkin();
  ASSERT_NE(Skin, nullptr);
  EXPECT_GE(C->AttachedEffects->IndexOf(Skin), 0);
  C->Age = 500;
  Wp->Fire();
  // A nonzero LastShot is needed here for the reset to 0 after remounting to mean anything.
  EXPECT_EQ(Wp->LastShot, 500);
  // Releasing the weapon also clears the carrier's pointer and sends the skin to its own pool, so
  // neither may be used through the old carrier afterwards.
  W.K->ReleaseStructure(3, Wp);
  EXPECT_TRUE(WeaponPool().Contains(Wp));
  EXPECT_EQ(C->Weapon, nullptr);
  EXPECT_TRUE(PhantomPool().Contains(Skin));
  EXPECT_EQ(Wp->GetSkin(), nullptr);
  // The next carrier asking for the same number gets it back, ready to fire.
  TGPObject* Next = W.Spawn(0, CarrierClass, 100, 100);
  // The allocation itself sets Next->Weapon; the test does not assign it.
  auto* Again = dynamic_cast<TGPWeapon*>(W.K->AllocStructure(3, Next, 4, false, nullptr));
  EXPECT_EQ(Again, Wp);
  EXPECT_EQ(Next->Weapon, Wp);
  EXPECT_EQ(Wp->Parent, Next);
  EXPECT_EQ(Wp->LastShot, 0);
  ASSERT_NE(Wp->GetSkin(), nullptr);
  EXPECT_EQ(Wp->GetSkin()->OffX, 3);
  EXPECT_EQ(Wp->GetSkin()->OffY, -2);
  // The weapon was the pool's one member and has been taken out again, so index 0 is out of range.
  EXPECT_THROW(WeaponPool().GetItem(0), plat::Exception);
}

TEST_F(Weapons, AWeaponNeedsAnObjectOrANationToCarryIt) {
  // A kernel or a map as parent is refused with an exception, while a nation is accepted although
  // it cannot fire.
  EXPECT_THROW(TGPWeapon(W.K, 1), EGPWeaponError);
  EXPECT_THROW(WeaponPool().TakeWeapon(W.Map, 1), EGPWeaponError);
  TGPWeapon OnNation(W.Nation(3), 1);
  EXPECT_EQ(OnNation.GetOwner(), W.Nation(3));
  OnNation.Fire();  // no carrier: nothing
}

TEST_F(Weapons, AFailedShotIsLoggedNotSwallowed) {
  // The shot's birth script fails.
  auto* const Saved = TGPObject::RunScriptSection;
  // RunScriptSection is a static pointer shared by all objects, so it is restored below before
  // later tests can run into the throwing version.
  TGPObject::RunScriptSection = [](TGPObject*, TScriptSection S) {
    if (S == TScriptSection::Birth) throw plat::Exception("script failed");
  };
  TGPObject* C = W.Spawn(0, CarrierClass, 200, 400);
  TGPWeaponStructure D = Gun();
  D.NumberOfStems = 2;
  TGPWeapon* Wp = Mount(C, 1, D);
  C->Age = 3;
  EXPECT_NO_THROW(Wp->Fire());
  TGPObject::RunScriptSection = Saved;
  // Two barrels but a single entry: the failure is logged once for the volley, not once for each
  // shot.
  EXPECT_EQ(std::count(Logged.begin(), Logged.end(), "TGPWeapon"), 1);
  EXPECT_EQ(Wp->LastShot, 3);  // the delay is spent all the same
}

TEST_F(Weapons, ThePaddleMountsAndFiresThroughItsKindFlag) {
  TGPObject* Paddle = W.Spawn(3, 1, 200, 480);
  // The list holds one weapon number per line. The first, 2, is the one mounted, and its
  // description name is Fire_Bal.
  Paddle->ClassDescription->IDWeapon = "2\n3";
  Paddle->ClassDescription->ParseWeaponList();
  W.WriteResource("Fire_Bal.wp", Gun());
  // Setting the flag mounts the weapon at once, so the parsed list and the description file must
  // be ready by now.
  Paddle->SetKind(ObjectKind::PaddleWeapon);
  auto* Wp = dynamic_cast<TGPWeapon*>(Paddle->Weapon);
  ASSERT_NE(Wp, nullptr);
  EXPECT_EQ(Wp->IDClass, 2);
  Paddle->Age = 10;
  Paddle->LaunchAttached(true);
  EXPECT_EQ(Shots(3), 1);
  // The negated flag clears the bit, which dismounts the weapon and returns it to its pool.
  Paddle->SetKind(-static_cast<int32_t>(ObjectKind::PaddleWeapon));
  EXPECT_EQ(Paddle->Weapon, nullptr);
  EXPECT_TRUE(WeaponPool().Contains(Wp));
}

}  // namespace
