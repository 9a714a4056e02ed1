/*
 * Connects the kernel to the display and manages the registries it draws from. Display calls are
 * passed on to the TGPDraw given at construction, with neutral answers when there is none. The
 * panel, effects and forms registries are made on the kernel's draw device and stored in the
 * kernel, while the base class handles its own share of creating and freeing.
 */
#include "engine/core/program_services.h"

#include "engine/core/kernel.h"
#include "engine/media/draw.h"
#include "engine/resources/archive.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/picture_registry.h"
#include "engine/resources/slides.h"

TGPProgramServices::TGPProgramServices(TGPDraw* Draw, TDirectSound* Sound,
                                       plat::MainPoster Poster,
                                       plat::MidiSequencer::Output Output)
    : TSoundKernelServices(Sound, std::move(Poster), Output), Draw_(Draw) {}

// Without a display there is nothing to restore, so the answer is true.
bool TGPProgramServices::RestoreSurfaces() { return Draw_ == nullptr || Draw_->RestoreSurfaces(); }

void TGPProgramServices::Flip() {
  // A lost surface shows nothing this frame; the next tick restores it.
  if (Draw_ != nullptr) Draw_->Flip();
}

int32_t TGPProgramServices::ViewWidth() { return Draw_ ? Draw_->GetViewWidth() : 800; }
int32_t TGPProgramServices::ViewHeight() { return Draw_ ? Draw_->GetViewHeight() : 600; }

TDirectDrawSurface* TGPProgramServices::BackSurface() {
  return Draw_ != nullptr ? Draw_->Back.get() : nullptr;
}

void TGPProgramServices::CreateRegistries(TGPKernel& K) {
  K.PanelRegistry = new TDXRegisterPanel(K.DrawDevice);
  K.EffectsRegistry = new TDXRegisterEffects(K.DrawDevice);
  K.FormsRegistry = new TDXRegisterForms(K.DrawDevice);
  TSoundKernelServices::CreateRegistries(K);
}

void TGPProgramServices::RecreateLevelRegistries(TGPKernel& K) {
  // Only the panel and effects registries are renewed; forms and whatever the base class created
  // stay as they are.
  delete K.PanelRegistry;
  K.PanelRegistry = new TDXRegisterPanel(K.DrawDevice);
  delete K.EffectsRegistry;
  K.EffectsRegistry = new TDXRegisterEffects(K.DrawDevice);
}

void TGPProgramServices::FreeRegistries(TGPKernel& K) {
  TSoundKernelServices::FreeRegistries(K);
  delete K.FormsRegistry;
  // Cleared pointers make a repeated delete of these registries harmless.
  K.FormsRegistry = nullptr;
  delete K.PanelRegistry;
  K.PanelRegistry = nullptr;
  delete K.EffectsRegistry;
  K.EffectsRegistry = nullptr;
}

void TGPProgramServices::ClearClassCaches() { ClearAnimationLists(); }

void TGPProgramServices::FreeArchive(TGPResource* A) { delete A; }

void TGPProgramServices::FreeLevelStream(TLevelStream* S) { delete S; }
