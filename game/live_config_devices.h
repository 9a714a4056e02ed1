// The configuration's view of the game's live objects. TLiveConfigDevices reaches the input
// object's keyboard, mouse and joystick and answers for the rest as a kernel without sound
// or music would. TKernelConfigDevices adds the kernel's side: its sound state, the music
// player's switch and volume, the sound registry's volume, the command-queue filter, the
// event log and the game-wide mouse-control switch.
//
// Owns nothing; every pointer may be null (no input object, no kernel yet).
#pragma once

#include "game/config_store.h"

namespace plat {
class TDXInput;
}
class TGPKernel;

class TLiveConfigDevices : public TConfigDevices {
 public:
  plat::TDXInput* Input = nullptr;
  // Version text of the sound library, as the system checks read it.
  std::string SoundVersion;

  bool KernelExists() const override { return false; }

  void SetKeyboardEnabled(bool on) override;
  bool KeyboardEnabled() const override;
  void SetKeyAssignments(const TKeyAssignList& keys) override;
  std::optional<TKeyAssignList> KeyAssignments() const override;
  void SetMouseEnabled(bool on) override;
  bool HasJoystick() const override;
  void SetJoystickEnabled(bool on) override;
  bool JoystickEnabled() const override;

  bool MusicAvailable() const override;
  void SetMusicEnabled(bool on) override;
  bool MusicEnabled() const override;
  void SetMusicVolume(int32_t volume) override;
  int32_t MusicVolume() const override;

  bool SoundDeviceOpen() const override;
  void SetEffectsVolume(int32_t volume) override;
  int32_t EffectsVolume() const override;
  void SetSoundEnabled(bool on) override;
  bool SoundEnabled() const override;
  void SetVoiceCount(int32_t count) override;
  std::string SoundLibraryVersion() const override { return SoundVersion; }

  uint32_t CommandFilter() const override;
  void SetCommandFilter(uint32_t bits) override;

  void EventLog(const std::string& name, const std::string& text) override;

 protected:
  uint32_t filter_ = 0;
  bool soundEnabled_ = false;
};

class TKernelConfigDevices : public TLiveConfigDevices {
 public:
  TGPKernel* Kernel = nullptr;

  bool KernelExists() const override { return Kernel != nullptr; }
  bool MusicAvailable() const override;
  void SetMusicEnabled(bool on) override;
  bool MusicEnabled() const override;
  void SetMusicVolume(int32_t volume) override;
  int32_t MusicVolume() const override;
  bool MusicVolumeAdjustable() const override;
  bool SoundDeviceOpen() const override;
  void SetEffectsVolume(int32_t volume) override;
  int32_t EffectsVolume() const override;
  void SetSoundEnabled(bool on) override;
  bool SoundEnabled() const override;
  void SetVoiceCount(int32_t count) override;
  uint32_t CommandFilter() const override;
  void SetCommandFilter(uint32_t bits) override;
  void EventLog(const std::string& name, const std::string& text) override;
  void SetMouseControl(bool on) override;
  bool MouseControl(bool fallback) const override;
};
