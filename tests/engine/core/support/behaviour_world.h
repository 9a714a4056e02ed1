// The test world with the cast of the other behaviours: shots (key 5), roaming specials and
// guards (key 2), builders (key 2), bricks and walls (key 0) and balls (key 4) that stand still
// unless a test gives them their order. Shots get a stand-in weapon, taken back before the
// world goes, so that the pools never see it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/object_orders.h"
#include "engine/core/orders.h"
#include "tests/engine/core/support/test_world.h"

namespace test_world {

class TBehaviourWorld {
 public:
  TBehaviourWorld() {
    W.DefineStandardClasses();
    W.Play();
  }
  ~TBehaviourWorld() {
    for (TGPObject* S : Armed)
      if (S->Weapon == &StandInWeapon) S->Weapon = nullptr;
  }
  TBehaviourWorld(const TBehaviourWorld&) = delete;
  TBehaviourWorld& operator=(const TBehaviourWorld&) = delete;

  // A class of Key with a pattern of W x H (bounds the whole pattern), speeds in pixels per
  // tick, and the description values the behaviours read.
  TGPGeneralObject* Define(int32_t Key, int32_t IDClass, int32_t Wd, int32_t Ht, double MinSpeed = 4.0,
                           double MaxSpeed = 8.0, int32_t Toughness = 1, int32_t Param1 = 0, int32_t Param2 = 0,
                           double SpeedUp = 0.0) {
    TClassShape S;
    S.IDClass = IDClass;
    S.Width = Wd;
    S.Height = Ht;
    S.Bounds = Rect(0, 0, Wd, Ht);
    S.Rows = 3;
    S.Lines = 3;
    S.Condition = 1;
    S.MinSpeed = static_cast<int32_t>(MinSpeed * 1.5);
    S.MaxSpeed = static_cast<int32_t>(MaxSpeed * 1.5);
    S.SpeedUp = SpeedUp * 1.5;
    S.Toughness = Toughness;
    S.Price = 50;
    S.StartSpeed = 0;
    S.AddParamInt2 = Param2;
    W.DefineClass(Key, S);
    TGPGeneralObject* D = Description(Key, IDClass);
    D->AddParamInt1 = Param1;
    return D;
  }
  TGPGeneralObject* Description(int32_t Key, int32_t IDClass) {
    return W.Nation(Key)->Classes.ByIDClass(nullptr, IDClass);
  }
  // Spawns an object of a class and gives it the order Kind, heading and speed.
  TGPObject* With(int32_t Key, int32_t IDClass, int32_t X, int32_t Y, int32_t Kind, int32_t Heading = 0,
                  double Speed = -1.0) {
    TGPObject* O = W.Spawn(Key, IDClass, X, Y);
    if (O == nullptr) return nullptr;
    O->SetOrder(Kind, -1, -1, -1, -1);
    O->SetDGCDirection(Heading);
    if (Speed >= 0) O->SetDGCSpeed(Speed);
    return O;
  }
  TGPObject* Shot(int32_t IDClass, int32_t X, int32_t Y, int32_t Heading = 192) {
    TGPObject* S = With(5, IDClass, X, Y, 6, Heading);
    if (S != nullptr) {
      S->Weapon = &StandInWeapon;
      Armed.push_back(S);
    }
    return S;
  }
  // A ball that stands still (no order) at X, Y.
  TGPObject* StillBall(int32_t X, int32_t Y) {
    TGPObject* B = W.Spawn(4, 62, X, Y);
    if (B != nullptr) B->ClearOrders();
    return B;
  }
  TGPObject* Brick(int32_t X, int32_t Y, int32_t IDClass = 12) { return W.Spawn(0, IDClass, X, Y); }
  // What the level-end test counts: bricks of nation 0 that can be destroyed.
  int32_t DestructibleBricks() {
    int32_t N = 0;
    for (TGPObject* O : W.Nation(0)->NationObjects)
      if (IsBrickClass(O->IDClass) && O->Toughness < 256) ++N;
    return N;
  }
  std::vector<TGPObject*> Objects(int32_t Key, int32_t IDClass) {
    std::vector<TGPObject*> R;
    for (TGPObject* O : W.Nation(Key)->NationObjects)
      if (O->IDClass == IDClass) R.push_back(O);
    return R;
  }

  TTestWorld W;

 private:
  TGPStructure StandInWeapon{nullptr, 3};
  std::vector<TGPObject*> Armed;
};

}  // namespace test_world
