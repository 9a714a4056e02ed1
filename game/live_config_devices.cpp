/*
 * Passes the configuration's keyboard, mouse and joystick settings on to the input object behind
 * Input, and gives fixed or remembered answers for sound and music. The setters of the three
 * devices throw when Input is null, while the getters then report off, absent or no value. The
 * sound switch and the command filter are kept in members, so what was set can be read back; the
 * setters for music, volume and voices keep nothing.
 */
#include "game/live_config_devices.h"

#include "game/main_form_errors.h"
#include "platform/input.h"

namespace {

// As a device that cannot be reached: the configuration logs it and goes on.
[[noreturn]] void NoInput() { throw plat::EDXInputError("TDXInput cannot be made"); }

}  // namespace

void TLiveConfigDevices::SetKeyboardEnabled(bool on) {
  if (!Input) NoInput();
  Input->Keyboard.SetEnabled(on);
}

bool TLiveConfigDevices::KeyboardEnabled() const { return Input && Input->Keyboard.Enabled(); }

void TLiveConfigDevices::SetKeyAssignments(const TKeyAssignList& keys) {
  if (!Input) NoInput();
  Input->Keyboard.KeyAssigns = keys;
}

// An empty optional says there is no keyboard to ask, so the caller cannot take a default list for
// real assignments.
std::optional<TKeyAssignList> TLiveConfigDevices::KeyAssignments() const {
  if (!Input) return std::nullopt;
  return Input->Keyboard.KeyAssigns;
}

void TLiveConfigDevices::SetMouseEnabled(bool on) {
  if (!Input) NoInput();
  Input->Mouse.SetEnabled(on);
}

bool TLiveConfigDevices::HasJoystick() const { return Input && Input->Joystick.Exists(); }

void TLiveConfigDevices::SetJoystickEnabled(bool on) {
  if (!Input) NoInput();
  Input->Joystick.SetEnabled(on);
}

bool TLiveConfigDevices::JoystickEnabled() const { return Input && Input->Joystick.Enabled(); }

bool TLiveConfigDevices::MusicAvailable() const { return false; }
void TLiveConfigDevices::SetMusicEnabled(bool) {}
bool TLiveConfigDevices::MusicEnabled() const { return false; }
void TLiveConfigDevices::SetMusicVolume(int32_t) {}
int32_t TLiveConfigDevices::MusicVolume() const { return kDefaultMusicVolume; }
bool TLiveConfigDevices::SoundDeviceOpen() const { return false; }
// The value is dropped, so EffectsVolume answers kDefaultEffectsVolume whatever was set here.
void TLiveConfigDevices::SetEffectsVolume(int32_t) {}
int32_t TLiveConfigDevices::EffectsVolume() const { return kDefaultEffectsVolume; }
void TLiveConfigDevices::SetSoundEnabled(bool on) { soundEnabled_ = on; }
bool TLiveConfigDevices::SoundEnabled() const { return soundEnabled_; }
void TLiveConfigDevices::SetVoiceCount(int32_t) {}
uint32_t TLiveConfigDevices::CommandFilter() const { return filter_; }
void TLiveConfigDevices::SetCommandFilter(uint32_t bits) { filter_ = bits; }
void TLiveConfigDevices::EventLog(const std::string&, const std::string&) {}
