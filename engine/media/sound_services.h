// The sound and music half of the kernel's services: what the command executor and the
// kernel's music calls reach through TGPKernelServices, answered by the sound registry, the
// sound device and the MIDI player. The program's own services derive from this class and
// add the display and widget slots (calling these CreateRegistries / FreeRegistries too).
//
// Owns nothing: the kernel owns the registry and the player it creates here; the sound
// device belongs to the main form and must outlive the kernel.
#pragma once

#include "engine/core/kernel_services.h"
#include "platform/midi.h"

class TDirectSound;

class TSoundKernelServices : public TGPKernelServices {
 public:
  // poster and output are for headless runs (tests); the defaults post to the application
  // loop and play through a sound driver when there is one.
  explicit TSoundKernelServices(
      TDirectSound* sound, plat::MainPoster poster = {},
      plat::MidiSequencer::Output output = plat::MidiSequencer::Output::Auto)
      : sound_(sound), poster_(std::move(poster)), output_(output) {}

  // The sound registry on the sound device (none without a device).
  void CreateRegistries(TGPKernel& K) override;
  void FreeRegistries(TGPKernel& K) override;

  TGPMidi* CreateMusic(TMusicNotify OnNotify) override;
  void FreeMusic(TGPMidi* M) override;
  void StopMusic(TGPMidi* M) override;
  int32_t MidiOutputDevices() override;
  void InitVolume(TGPMidi* M) override;
  void ProcessMusicQueue(TGPMidi* M) override;
  bool PlayMusic(TGPMidi* M, const std::string& Path, bool Loop, bool Resume) override;
  void SetMusicRepeat(TGPMidi* M, bool B) override;
  void SetMusicAutoPlay(TGPMidi* M, bool B) override;

  TWaveCollectionItem* FindWave(TGPKernel& K, int32_t IDClass, int32_t Index) override;
  TWaveCollectionItem* FindObjectWave(TGPKernel& K, int32_t IDClass,
                                      TGPStructure* SoundSource) override;
  void SetLooped(TWaveCollectionItem* W, bool Loop) override;
  void StopWave(TWaveCollectionItem* W) override;
  void PlayWave(TWaveCollectionItem* W, bool Loop, int32_t X, int32_t Y) override;
  bool Use3D() override;
  void SetUse3D(bool B) override;

 private:
  TDirectSound* sound_;
  plat::MainPoster poster_;
  plat::MidiSequencer::Output output_;
};
