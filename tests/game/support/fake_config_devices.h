// A recording stand-in for the live input, sound and music objects the configuration
// records switch on.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/config_store.h"

// Keeps the state of all devices in public fields, which a test sets beforehand and reads
// afterwards. The setters store what they get without clamping it, and the getters return the same
// fields, so a value written by the code under test can be read back through either way. The
// devices are independent of each other, and only the keyboard and mouse calls can be made to
// fail.
class FakeConfigDevices : public TConfigDevices {
 public:
  bool kernel = true;
  bool keyboardEnabled = false;
  // When false, both keyboard setters throw and KeyAssignments returns nothing, but
  // KeyboardEnabled still answers from its field.
  bool keyboardPresent = true;
  TKeyAssignList keys{};
  // Tells a list of zeros that was assigned from one never assigned.
  bool keysGiven = false;
  bool mouseEnabled = false;
  bool mouseFails = false;
  // Only reported: SetJoystickEnabled stores its value even when this is false.
  bool joystickPresent = false;
  bool joystickEnabled = false;
  bool musicAvailable = true;
  bool musicEnabled = false;
  int32_t musicVolume = 0;
  bool soundOpen = true;
  int32_t effectsVolume = 0;
  // Tells a volume of 0 that was set from the initial 0.
  bool effectsVolumeSet = false;
  bool soundEnabled = false;
  int32_t voiceCount = 8;
  std::string soundVersion = "4.07.00.0700";
  uint32_t filter = 0;
  // Name and text of each logged event, in call order.
  std::vector<std::pair<std::string, std::string>> events;

  bool KernelExists() const override { return kernel; }
  void SetKeyboardEnabled(bool on) override {
    // Thrown before the store, so the field keeps its earlier value.
    if (!keyboardPresent) throw std::runtime_error("no input object");
    keyboardEnabled = on;
  }
  bool KeyboardEnabled() const override { return keyboardEnabled; }
  void SetKeyAssignments(const TKeyAssignList& k) override {
    if (!keyboardPresent) throw std::runtime_error("no input object");
    keys = k;
    keysGiven = true;
  }
  std::optional<TKeyAssignList> KeyAssignments() const override {
    if (!keyboardPresent) return std::nullopt;
    return keys;
  }
  void SetMouseEnabled(bool on) override {
    // Only switching on fails; switching off works even with mouseFails set.
    if (on && mouseFails) throw std::runtime_error("mouse cannot be acquired");
    mouseEnabled = on;
  }
  bool HasJoystick() const override { return joystickPresent; }
  void SetJoystickEnabled(bool on) override { joystickEnabled = on; }
  bool JoystickEnabled() const override { return joystickEnabled; }
  bool MusicAvailable() const override { return musicAvailable; }
  void SetMusicEnabled(bool on) override { musicEnabled = on; }
  bool MusicEnabled() const override { return musicEnabled; }
  void SetMusicVolume(int32_t v) override { musicVolume = v; }
  int32_t MusicVolume() const override { return musicVolume; }
  bool SoundDeviceOpen() const override { return soundOpen; }
  void SetEffectsVolume(int32_t v) override {
    effectsVolume = v;
    effectsVolumeSet = true;
  }
  int32_t EffectsVolume() const override { return effectsVolume; }
  void SetSoundEnabled(bool on) override { soundEnabled = on; }
  bool SoundEnabled() const override { return soundEnabled; }
  void SetVoiceCount(int32_t c) override { voiceCount = c; }
  std::string SoundLibraryVersion() const override { return soundVersion; }
  uint32_t CommandFilter() const override { return filter; }
  void SetCommandFilter(uint32_t bits) override { filter = bits; }
  void EventLog(const std::string& name, const std::string& text) override { events.emplace_back(name, text); }
};
