// Kept apart from the input side so that what needs only the input layer links without the
// kernel.
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/media/music.h"
#include "engine/media/volume.h"
#include "engine/resources/sound_registry.h"
#include "game/live_config_devices.h"

// Passes the settings for music, effects, voices, commands and mouse on to the global Kernel and
// answers queries from it. Each access first tests the pointers it goes through, so while the
// kernel or one of its devices does not exist a setter does nothing and a getter answers false,
// zero or a default volume. The mouse switch is the exception: it is a global variable and works
// without a kernel.
bool TKernelConfigDevices::MusicAvailable() const {
  return Kernel && Kernel->SoundState.MusicAvailable && Kernel->Music;
}

void TKernelConfigDevices::SetMusicEnabled(bool on) {
  if (Kernel && Kernel->Music) Kernel->Music->SetEnabled(on);
}

bool TKernelConfigDevices::MusicEnabled() const { return Kernel && Kernel->Music && Kernel->Music->Enabled; }

void TKernelConfigDevices::SetMusicVolume(int32_t volume) {
  if (Kernel && Kernel->Music) Kernel->Music->SetVolume(volume);
}

int32_t TKernelConfigDevices::MusicVolume() const {
  return Kernel && Kernel->Music ? Kernel->Music->GetVolume() : kDefaultMusicVolume;
}

bool TKernelConfigDevices::MusicVolumeAdjustable() const {
  // MusicAvailable has already tested Kernel and Music, so only the volume control itself still
  // needs a test here.
  return MusicAvailable() && Kernel->Music->VolumeControl && Kernel->Music->VolumeControl->MidiDevice >= 0;
}

bool TKernelConfigDevices::SoundDeviceOpen() const { return Kernel && Kernel->Sound != nullptr; }

void TKernelConfigDevices::SetEffectsVolume(int32_t volume) {
  if (Kernel && Kernel->SoundRegistry) Kernel->SoundRegistry->SetVolume(volume);
}

int32_t TKernelConfigDevices::EffectsVolume() const {
  return Kernel && Kernel->SoundRegistry ? Kernel->SoundRegistry->GetVolume() : kDefaultEffectsVolume;
}

void TKernelConfigDevices::SetSoundEnabled(bool on) {
  if (Kernel) Kernel->SoundState.SoundEnabled = on;
}

bool TKernelConfigDevices::SoundEnabled() const { return Kernel && Kernel->SoundState.SoundEnabled; }

void TKernelConfigDevices::SetVoiceCount(int32_t count) {
  // Clamped before narrowing: -3 gives 0 and 70000 gives 65535, where a bare cast would turn 70000
  // into 4464.
  if (Kernel) Kernel->SoundState.Voices = static_cast<uint16_t>(count < 0 ? 0 : count > 0xFFFF ? 0xFFFF : count);
}

uint32_t TKernelConfigDevices::CommandFilter() const { return Kernel ? Kernel->Commands.Filter : 0; }

void TKernelConfigDevices::SetCommandFilter(uint32_t bits) {
  if (Kernel) Kernel->Commands.Filter = static_cast<uint16_t>(bits & 0xFFFF);
}

void TKernelConfigDevices::EventLog(const std::string& name, const std::string& text) {
  if (Kernel && Kernel->OnEventLog) Kernel->OnEventLog(Kernel, name, text);
}

// The leading :: picks the global variable; the bare name would mean this class's own method.
void TKernelConfigDevices::SetMouseControl(bool on) { ::MouseControl = on; }

bool TKernelConfigDevices::MouseControl(bool) const { return ::MouseControl; }
