// The small world of the widget tests: a kernel with the widget and mouse-sprite services, an
// 800 x 600 off-screen back surface, forms, panel and effects registries owned here (pictures
// are made in code, one solid colour per pattern, so what was drawn where can be read back),
// a mouse sprite, the phantom pool, a fake clock, and a resource folder of its own for loose
// effect and interface-element descriptions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/core/phantom.h"
#include "engine/interface/widget_services.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/picture_registry.h"
#include "engine/resources/slides.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/stream.h"
#include "tests/platform/support/temp_dir.h"

namespace widget_test {

// Pattern I of a made picture is filled with PatternPixel(I).
inline uint16_t PatternPixel(int32_t I) { return static_cast<uint16_t>(0x1000 + I + 1); }

// A picture of Count patterns of W x H in one row.
inline TPictureCollectionItem* MakePicture(TPictureCollection& C, const std::string& Name, int32_t W,
                                           int32_t H, int32_t Count, bool Transparent = false) {
  TPictureCollectionItem* P = C.Add();
  P->SetName(Name);
  P->Surface = std::make_unique<TDirectDrawSurface>(nullptr);
  P->Surface->SetSize(W * Count, H);
  for (int32_t I = 0; I < Count; ++I)
    P->Surface->GetISurface()->FillRect(I * W, 0, (I + 1) * W, H, PatternPixel(I));
  if (Transparent) P->Surface->SetTransparentColor(0);
  P->PatternWidth = W;
  P->PatternHeight = H;
  P->BuildPatterns();
  return P;
}

using TServices = TWidgetKernelServices<TMouseKernelServices<TGPKernelServices>>;

class TWidgetWorld {
 public:
  TWidgetWorld() : SavedExeDir(ResourceDirs().ExeDir) {
    ResetKernelGuard();
    InstallEffects();
    PhantomPool().Clear();
    ClearAnimationLists();
    ClassNames(TClassListKind::Effect).Clear();
    ClassNames(TClassListKind::Interface).Clear();
    InitResourceDirs(Dir.Path() + "/");
    std::filesystem::create_directories(Dir / "Resource");
    Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr, &Services);
    K = Kernel.get();
    Back.SetSize(800, 600);
    Back.GetISurface()->Fill(0);
    K->BackSurface = &Back;
    K->FormsRegistry = &Forms;
    K->PanelRegistry = &Panels;
    K->EffectsRegistry = &Effects;
    Mouse = new TGPMouse(K, 0);
    K->SetMouse(Mouse);
  }
  ~TWidgetWorld() {
    K->ClearLevel();
    Kernel.reset();
    PhantomPool().Clear();
    UninstallEffects();
    ClearAnimationLists();
    ClassNames(TClassListKind::Effect).Clear();
    ClassNames(TClassListKind::Interface).Clear();
    InitResourceDirs(SavedExeDir);
  }
  TWidgetWorld(const TWidgetWorld&) = delete;
  TWidgetWorld& operator=(const TWidgetWorld&) = delete;

  void MouseAt(int32_t X, int32_t Y) {
    K->SetMouseX(X);
    K->SetMouseY(Y);
  }
  void Press() { Mouse->MouseDown(0); }
  void Release() { Mouse->MouseUp(); }
  uint16_t PixelAt(int32_t X, int32_t Y) const { return Back.GetISurface()->Pixel(X, Y); }
  void ClearBack() { Back.GetISurface()->Fill(0); }

  void WriteResource(const std::string& FileName, const TPublished& Description) {
    plat::TMemoryStream S;
    WriteComponent(S, Description, "D");
    plat::WriteFile(Dir / ("Resource/" + FileName), S.Data());
  }
  // Effect class N: W x H patterns, Lines of them, picture "Pic<N>" made with them.
  void DefineEffect(int32_t N, int32_t W, int32_t H, int32_t Lines) {
    TOneEffects E;
    E.IDClasse = "Pic" + std::to_string(N);
    E.PatternWidth = W;
    E.PatternHeight = H;
    E.LinesWidth = Lines;
    E.LinesHeight = 1;
    const std::string Name = "Effect" + std::to_string(N);
    ClassNames(TClassListKind::Effect).SetName(N, Name);
    WriteResource(Name + ".ef", E);
    MakePicture(Effects, E.IDClasse, W, H, Lines, true);
  }
  // Interface element N at (Left, Top), W x H, picture "Panel<N>".
  void DefineElement(int32_t N, int32_t Left, int32_t Top, int32_t W, int32_t H) {
    TOneInterface E;
    E.IDClasse = "Panel" + std::to_string(N);
    E.PatternWidth = W;
    E.PatternHeight = H;
    E.LinesWidth = 1;
    E.LinesHeight = 1;
    E.Left = Left;
    E.Top = Top;
    const std::string Name = "Element" + std::to_string(N);
    ClassNames(TClassListKind::Interface).SetName(N, Name);
    WriteResource(Name + ".si", E);
    MakePicture(Panels, E.IDClasse, W, H, 1);
  }

  plat::FakeClock Clock{100000};
  plat::ScopedClock ClockScope{Clock};
  zvtest::TempDir Dir;
  std::string SavedExeDir;
  TServices Services;
  TDXRegisterForms Forms{nullptr};
  TDXRegisterPanel Panels{nullptr};
  TDXRegisterEffects Effects{nullptr};
  TDirectDrawSurface Back{nullptr};
  std::unique_ptr<TGPKernel> Kernel;
  TGPKernel* K = nullptr;
  TGPMouse* Mouse = nullptr;
};

}  // namespace widget_test
