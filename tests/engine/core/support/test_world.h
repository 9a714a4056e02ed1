// A small world built in code for the world tests: a kernel without display or sound, the
// game's 9 x 9 map of 64-pixel cells, the score, difficulty and prize fields, and class
// descriptions and slide sets made in code for the paddle, balls, bricks, walls and capsules.
// Objects are spawned through their nations and moved with real kernel ticks.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"

namespace test_world {

// The shape of one class: pattern size, bounds inside it, rows, slide condition and default
// order of the slides, and the description values the tests care about.
struct TClassShape {
  int32_t IDClass = 0;
  int32_t Width = 32;
  int32_t Height = 16;
  TRect Bounds{0, 0, 32, 16};
  int32_t Rows = 1;             // LinesWidth
  int32_t Lines = 1;            // LinesHeight
  int32_t Condition = 1;        // IDCondition of every slide is its index; this one is the default
  int32_t DefaultOrder = 0;     // Type_Ord_Default of the default slide (0: none)
  TStyleAniSprite Style = swNo;
  int32_t MinSpeed = 0;
  int32_t MaxSpeed = 0;
  double SpeedUp = 0;
  int32_t StartSpeed = 0;       // AddParamInt1
  int32_t Toughness = 1;
  int32_t Price = 0;
  int32_t MaxDamage = 1;
  int32_t Lifetime = -1;        // AddParamInt4
  int32_t AddParamInt2 = 0;
  int32_t AddParamInt3 = 0;
};

TClassShape PaddleShape();
TClassShape BallShape(int32_t IDClass = 62);
TClassShape BrickShape(int32_t IDClass = 12);
TClassShape CapsuleShape(int32_t IDClass = 42);

// The slide set of a shape, registered in the animation lists once per run and class: six
// slides (IDCondition 1..6), the default one with its order.
void RegisterSlides(const TClassShape& Shape);
// The class description of a shape.
std::unique_ptr<TGPGeneralObject> MakeDescription(const TClassShape& Shape);

// The worlds' globals as a fresh game has them: kernel guard, object pool, animation lists,
// random seed, prize and special ranges, flip flag, base line (with the mirror) and tuning.
void ResetWorldGlobals();
// The game's 9 x 9 map of 64-pixel cells (owned by K) and the score, difficulty and prize
// fields, score 0 at difficulty 1.
TGPMap* FurnishKernel(TGPKernel* K);
// Gives the level's objects back to the pool while their kernel lives, frees the kernel and
// resets the globals a world changed.
void TearDownWorld(std::unique_ptr<TGPKernel>& Kernel);

class TTestWorld {
 public:
  TTestWorld();
  ~TTestWorld();
  TTestWorld(const TTestWorld&) = delete;
  TTestWorld& operator=(const TTestWorld&) = delete;

  // Registers the slides (once per run and class) and the description in the nation of Key.
  void DefineClass(int32_t Key, const TClassShape& Shape);
  TGPNation* Nation(int32_t Key) { return K->NationByKey(Key); }
  TGPObject* Spawn(int32_t Key, int32_t IDClass, int32_t X, int32_t Y);
  // The standard cast: paddle (key 3), ball 62 (key 4), brick 12 (key 0), wall 112 (key 0),
  // capsule 42 (key 1), with their descriptions.
  void DefineStandardClasses();
  void Play() { K->SetCondition(TConditionKernel::Playing); }
  void Tick(int32_t N = 1);
  int32_t Score() { return GetFieldValue(FieldScore); }

  std::unique_ptr<TGPKernel> Kernel;
  TGPKernel* K = nullptr;
  TGPMap* Map = nullptr;
};

}  // namespace test_world
