/*
 * Builds a playable world from TClassShape values: each shape becomes a slide set in the global
 * animation lists and a class description in a nation, and both must exist before Spawn is asked
 * for that class. The TTestWorld constructor resets the globals first, then creates the kernel and
 * furnishes it with map and fields. The destructor runs the other way and keeps the kernel alive
 * until its objects are gone. Since pools, lists and fields are global, two worlds alive at once
 * would disturb each other.
 */
#include "tests/engine/core/support/test_world.h"

#include <set>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/object_tuning.h"
#include "platform/delphi.h"

namespace test_world {

TClassShape PaddleShape() {
  TClassShape S;
  S.IDClass = 1;
  S.Width = 80;
  S.Height = 16;
  S.Bounds = Rect(0, 0, 80, 16);
  S.Condition = 4;
  S.DefaultOrder = 0;
  S.MinSpeed = 0;
  S.MaxSpeed = 30;
  S.SpeedUp = 3.0;
  S.Toughness = 256;
  return S;
}

TClassShape BallShape(int32_t IDClass) {
  TClassShape S;
  S.IDClass = IDClass;
  S.Width = 16;
  S.Height = 16;
  S.Bounds = Rect(0, 0, 16, 16);
  S.Rows = 3;
  S.Condition = 4;
  S.DefaultOrder = 4;
  // Description speeds are 1.5 times the pixels per tick: 6 / 1.5 = 4.0 and 12 / 1.5 = 8.0.
  S.MinSpeed = 6;    // 4.0 pixels per tick
  S.MaxSpeed = 12;   // 8.0
  S.SpeedUp = 0;
  S.StartSpeed = 6;
  S.MaxDamage = 1;
  return S;
}

TClassShape BrickShape(int32_t IDClass) {
  TClassShape S;
  S.IDClass = IDClass;
  S.Width = 32;
  S.Height = 16;
  S.Bounds = Rect(0, 0, 32, 16);
  S.Rows = 3;
  S.Condition = 2;
  S.Toughness = 1;
  S.Price = 50;
  return S;
}

TClassShape CapsuleShape(int32_t IDClass) {
  TClassShape S;
  S.IDClass = IDClass;
  S.Width = 24;
  S.Height = 12;
  S.Bounds = Rect(0, 0, 24, 12);
  S.Condition = 2;
  S.MinSpeed = 3;
  S.MaxSpeed = 6;
  return S;
}

namespace {

std::unique_ptr<TStructureSlide> MakeSlides(const TClassShape& Shape) {
  auto Set = std::make_unique<TStructureSlide>();
  Set->IDClass = Shape.IDClass;
  Set->Loaded = 1;
  for (int32_t I = 1; I <= 6; ++I) {
    TOneSlide& S = Set->Slides.Add();
    S.IDSlide = "No";
    S.IDName = Shape.IDClass;
    S.IDCondition = I;
    S.PatternWidth = Shape.Width;
    S.PatternHeight = Shape.Height;
    S.LinesWidth = Shape.Rows;
    S.LinesHeight = Shape.Lines;
    S.BaseLeft = Shape.Bounds.Left;
    S.BaseTop = Shape.Bounds.Top;
    S.BaseRight = Shape.Bounds.Right;
    S.BaseBottom = Shape.Bounds.Bottom;
    S.StyleAniSprite = Shape.Style;
    // One slide carries the default order. For a ball, condition 4 with order 4 marks the fourth
    // slide; a DefaultOrder of 0 marks none.
    if (I == Shape.Condition && Shape.DefaultOrder != 0) {
      S.Ord_Default = 1;
      S.Type_Ord_Default = Shape.DefaultOrder;
    }
  }
  return Set;
}

}  // namespace

void RegisterSlides(const TClassShape& Shape) {
  // The first shape registered for a class wins: a later one with the same IDClass but another
  // size keeps the earlier slides.
  if (AnimateObjects().GetSlides(nullptr, Shape.IDClass) == nullptr)
    AnimateObjects().Add(MakeSlides(Shape));
}

std::unique_ptr<TGPGeneralObject> MakeDescription(const TClassShape& Shape) {
  auto D = std::make_unique<TGPGeneralObject>(Shape.IDClass);
  D->MinSpeed = Shape.MinSpeed;
  D->MaxSpeed = Shape.MaxSpeed;
  D->MaxSpeedUp = Shape.SpeedUp;
  D->AddParamInt1 = Shape.StartSpeed;
  D->Toughness = Shape.Toughness;
  D->PriceForDeath = Shape.Price;
  D->MaxDamage = Shape.MaxDamage;
  // The condition is narrowed to a byte, so it has to stay within 0 to 255; MakeSlides makes
  // slides for 1 to 6.
  D->DefaultSlide = static_cast<uint8_t>(Shape.Condition);
  D->AddParamInt2 = Shape.AddParamInt2;
  D->AddParamInt3 = Shape.AddParamInt3;
  D->AddParamInt4 = Shape.Lifetime;
  return D;
}

void ResetWorldGlobals() {
  ResetKernelGuard();
  ObjectPool().Clear();
  ClearAnimationLists();
  // A fixed seed gives each world the same random sequence.
  plat::Randomize(12345);
  PrizeRanges.clear();
  SpecialRanges.clear();
  FlipFlag = 0;
  SetBaseLine(490);
  WorldTuning = TWorldTuning{};
}

TGPMap* FurnishKernel(TGPKernel* K) {
  auto* Map = new TGPMap(K, false, 34, 48, 9, 9, 9, 9, 64);
  K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldScore);
  K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldDifficulty);
  K->Data.AddField(nullptr, TGPFieldType::ftArray, FieldPrizes);
  // Fields are set by name without a kernel argument, so they must have been added above.
  SetFieldValue(FieldScore, 0);
  SetFieldValue(FieldDifficulty, 1);
  return Map;
}

void TearDownWorld(std::unique_ptr<TGPKernel>& Kernel) {
  // Objects go back to the pool while their kernel lives; then the pool frees them.
  Kernel->ClearLevel();
  ObjectPool().Clear();
  Kernel.reset();
  ClearAnimationLists();
  ResetGameFields();
  PrizeRanges.clear();
  FlipFlag = 0;
}

TTestWorld::TTestWorld() {
  ResetWorldGlobals();
  // ResetWorldGlobals leaves the freeze values alone, so they are set here.
  FreezeTicks = 100;
  FreezeCounter = 0;
  Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr);
  K = Kernel.get();
  Map = FurnishKernel(K);
}

TTestWorld::~TTestWorld() { TearDownWorld(Kernel); }

void TTestWorld::DefineClass(int32_t Key, const TClassShape& Shape) {
  RegisterSlides(Shape);
  Nation(Key)->Classes.Add(MakeDescription(Shape));
}

void TTestWorld::DefineStandardClasses() {
  DefineClass(3, PaddleShape());
  DefineClass(4, BallShape(62));
  DefineClass(0, BrickShape(12));
  TClassShape Wall = BrickShape(112);
  // 256 puts the wall outside the bricks counted as destructible, which need a toughness below
  // 256.
  Wall.Toughness = 256;
  DefineClass(0, Wall);
  DefineClass(1, CapsuleShape(42));
  DefineClass(1, CapsuleShape(126));
}

TGPObject* TTestWorld::Spawn(int32_t Key, int32_t IDClass, int32_t X, int32_t Y) {
  // The argument order changes here: position comes first in SpawnObject, the class after it.
  // Callers should be ready for a null result.
  return Nation(Key)->SpawnObject(X, Y, IDClass, false, false);
}

void TTestWorld::Tick(int32_t N) {
  for (int32_t I = 0; I < N; ++I) K->Tick();
}

}  // namespace test_world
