// The small world of the effects, phantom, mouse and weapon tests: the world tests' kernel and
// map, the phantom and weapon pools installed, a resource folder of its own for loose effect,
// cursor and weapon descriptions, and pictures made in code (one solid colour per pattern) so
// that what was drawn where can be read back from the back surface.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/phantom.h"
#include "engine/core/weapon.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/slides.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "tests/engine/core/support/test_world.h"
#include "tests/platform/support/temp_dir.h"

namespace effects_test {

inline std::string ComponentBytes(const TPublished& Description) {
  plat::TMemoryStream S;
  WriteComponent(S, Description, "D");
  return S.Data();
}

// Pattern I of a made picture is filled with PatternPixel(I).
inline uint16_t PatternPixel(int32_t I) { return static_cast<uint16_t>(0x1000 + I + 1); }

// A picture of Count patterns of W x H in one row.
inline TPictureCollectionItem* MakePicture(TPictureCollection& C, const std::string& Name,
                                           int32_t W, int32_t H, int32_t Count) {
  TPictureCollectionItem* P = C.Add();
  P->SetName(Name);
  P->Surface = std::make_unique<TDirectDrawSurface>(nullptr);
  P->Surface->SetSize(W * Count, H);
  for (int32_t I = 0; I < Count; ++I)
    P->Surface->GetISurface()->FillRect(I * W, 0, (I + 1) * W, H, PatternPixel(I));
  P->PatternWidth = W;
  P->PatternHeight = H;
  P->BuildPatterns();
  return P;
}

class EffectsWorld : public test_world::TTestWorld {
 public:
  EffectsWorld() : SavedExeDir(ResourceDirs().ExeDir) {
    InstallEffects();
    InstallWeapons();
    PhantomPool().Clear();
    WeaponPool().Clear();
    AnimateCursors().Clear();
    ClassNames(TClassListKind::Effect).Clear();
    ClassNames(TClassListKind::Cursor).Clear();
    InitResourceDirs(Dir.Path() + "/");
    std::filesystem::create_directories(Dir / "Resource");
    Back.SetSize(800, 600);
    Back.GetISurface()->Fill(0);
    K->BackSurface = &Back;
    Map->ScrollX = Map->ScrollY = 0;
  }
  ~EffectsWorld() {
    K->BackSurface = nullptr;
    K->EffectsRegistry = nullptr;
    K->ClearLevel();
    PhantomPool().Clear();
    WeaponPool().Clear();
    UninstallWeapons();
    UninstallEffects();
    AnimateCursors().Clear();
    ClassNames(TClassListKind::Effect).Clear();
    ClassNames(TClassListKind::Cursor).Clear();
    InitResourceDirs(SavedExeDir);
  }

  void WriteResource(const std::string& FileName, const TPublished& Description) {
    plat::WriteFile(Dir / ("Resource/" + FileName), ComponentBytes(Description));
  }
  // Effect class N, described by E, from a loose file.
  void DefineEffect(int32_t N, const TOneEffects& E) {
    const std::string Name = "Effect" + std::to_string(N);
    ClassNames(TClassListKind::Effect).SetName(N, Name);
    WriteResource(Name + ".ef", E);
  }
  void DefineCursor(int32_t N, const TOneCursor& C) {
    const std::string Name = "Cursor" + std::to_string(N);
    ClassNames(TClassListKind::Cursor).SetName(N, Name);
    WriteResource(Name + ".cr", C);
  }
  TGPPhantom* Take(TGPStructure* Owner, int32_t EffectClass, TPhantomClass* Class = nullptr) {
    return dynamic_cast<TGPPhantom*>(K->AllocStructure(1, Owner, EffectClass, true, Class));
  }
  uint16_t PixelAt(int32_t X, int32_t Y) const { return Back.GetISurface()->Pixel(X, Y); }
  void ClearBack() { Back.GetISurface()->Fill(0); }

  zvtest::TempDir Dir;
  std::string SavedExeDir;
  TDirectDrawSurface Back{nullptr};
};

// An effect description: W x H patterns, Lines across, the style and a life.
inline TOneEffects Effect(int32_t W, int32_t H, int32_t Lines, TStyleImposition Style,
                          uint8_t TimeLifes = 0, uint8_t HTicks = 0) {
  TOneEffects E;
  E.IDClasse = "Pic";
  E.PatternWidth = W;
  E.PatternHeight = H;
  E.LinesWidth = Lines;
  E.LinesHeight = 1;
  E.StyleImposition = Style;
  E.TimeLifes = TimeLifes;
  E.HTicksPerChange = HTicks;
  return E;
}

}  // namespace effects_test
