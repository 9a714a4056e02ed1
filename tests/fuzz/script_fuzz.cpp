// Compiled scripts from outside input: a "_CPC" file loads or is refused with an exception,
// and every section it holds runs on a brick of a small world (phantoms, objects, splinters,
// sounds) or stops with an exception; nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/phantom.h"
#include "engine/core/script.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"

namespace {

void DefineClass(TGPKernel& K, int32_t Key, int32_t IDClass) {
  if (AnimateObjects().GetSlides(nullptr, IDClass) == nullptr) {
    auto Set = std::make_unique<TStructureSlide>();
    Set->IDClass = IDClass;
    Set->Loaded = 1;
    for (int32_t I = 1; I <= 6; ++I) {
      TOneSlide& S = Set->Slides.Add();
      S.IDName = IDClass;
      S.IDCondition = I;
      S.PatternWidth = 32;
      S.PatternHeight = 16;
      S.BaseRight = 32;
      S.BaseBottom = 16;
    }
    AnimateObjects().Add(std::move(Set));
  }
  auto D = std::make_unique<TGPGeneralObject>(IDClass);
  D->Toughness = 1;
  D->DefaultSlide = 2;
  D->AddParamInt4 = -1;
  TGPNation* N = K.NationByKey(Key);
  N->MaxObjects = 32;  // what a run can make stays small
  N->Classes.Add(std::move(D));
}

struct TWorld {
  TWorld() {
    InstallEffects();
    InstallScripts();
    K = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr);
    Map = new TGPMap(K.get(), false, 34, 48, 9, 9, 9, 9, 64);
    K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldScore);
    K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldDifficulty);
    for (int32_t Key : {0, 6}) DefineClass(*K, Key, 12);
    DefineClass(*K, 6, 157);
    Brick = K->NationByKey(0)->SpawnObject(200, 100, 12, false, false);
  }
  // Gives back everything the last input made, so every input meets the same world.
  void Tidy() {
    for (int32_t Key : {0, 6}) {
      TGPNation* N = K->NationByKey(Key);
      std::vector<TGPObject*> Made;
      for (int32_t I = 0; I < N->NationObjects.Count(); ++I)
        if (N->NationObjects[I] != Brick) Made.push_back(N->NationObjects[I]);
      for (TGPObject* O : Made) K->ReleaseStructure(2, O);
    }
    Map->AttachedEffects->ReleaseAll();
    // An input may have released the brick itself (a parameter that hides it).
    if (Brick->IsPooled()) Brick = K->NationByKey(0)->SpawnObject(200, 100, 12, false, false);
    if (Brick != nullptr) Brick->RemoveAllEffects();
    K->Commands.Clear();
  }
  std::unique_ptr<TGPKernel> K;
  TGPMap* Map = nullptr;
  TGPObject* Brick = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TWorld W;
  if (W.Brick == nullptr) return 0;
  TGPCode Code(W.Brick, W.K.get());
  try {
    Code.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const plat::Exception&) {
    return 0;
  }
  try {
    Code.RunStartup();
  } catch (const plat::Exception&) {
  }
  for (int32_t S = 3; S <= ScriptSectionCount; ++S) {
    try {
      Code.ExecuteCodeLine(Code.GetSection(S));
    } catch (const plat::Exception&) {
    }
  }
  W.Tidy();
  return 0;
}
