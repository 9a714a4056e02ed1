// The kernel's services in the program: the display it draws on (TGPDraw), the picture
// registries made on that display, the sound registry, music and positional sounds (from
// TSoundKernelServices), the class-description caches, and the archives and level stream the
// kernel frees. The mouse-sprite and widget slots keep their neutral answers here; the units
// of the mouse sprite and the window widgets extend this class.
//
// Owns nothing: the kernel owns the registries, archives and level stream it is given; the
// display and the sound device belong to the main form and must outlive the kernel.
#pragma once

#include "engine/media/sound_services.h"

class TGPDraw;

class TGPProgramServices : public TSoundKernelServices {
 public:
  TGPProgramServices(TGPDraw* Draw, TDirectSound* Sound, plat::MainPoster Poster = {},
                     plat::MidiSequencer::Output Output = plat::MidiSequencer::Output::Auto);

  bool RestoreSurfaces() override;
  void Flip() override;
  int32_t ViewWidth() override;
  int32_t ViewHeight() override;
  TDirectDrawSurface* BackSurface() override;

  void CreateRegistries(TGPKernel& K) override;
  void RecreateLevelRegistries(TGPKernel& K) override;
  void FreeRegistries(TGPKernel& K) override;
  void ClearClassCaches() override;
  void FreeArchive(TGPResource* A) override;
  void FreeLevelStream(TLevelStream* S) override;

 private:
  TGPDraw* Draw_;
};
