#include "engine/media/volume.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/midi.h"

namespace {

// About 40 % of full scale on both channels.
constexpr uint32_t kInitialMidiVolume = 1717921381u;

int32_t Mean(uint32_t leftRight) {
  return static_cast<int32_t>(((leftRight & 0xFFFF) + (leftRight >> 16)) / 2);
}

}  // namespace

void TVolumeControl::Init() {
  AuxDevice = WaveDevice = MidiDevice = -1;
  // Our synthesizer is the only MIDI output, and it has volume control.
  for (int32_t device = 0; device < plat::MidiOutputDeviceCount(); ++device) {
    MidiDevice = device;
    if (SetLeftRight(vcMidi, kInitialMidiVolume)) break;
  }
}

int32_t TVolumeControl::GetVolume(int32_t index) const {
  switch (index) {
    case vcMidi:
      return MidiDevice < 0 ? 0 : Mean(plat::MidiOutputVolume());
    // The wave output always exists once a sound device is open; its level is the process's.
    case vcWave:
      return Mean(plat::WaveOutputVolume());
    default:
      return 0;
  }
}

bool TVolumeControl::SetVolume(int32_t index, int32_t volume) {
  const auto level = static_cast<uint32_t>(std::clamp(volume, 0, 0xFFFF));
  return SetLeftRight(index, level | level << 16);
}

bool TVolumeControl::SetLeftRight(int32_t index, uint32_t leftRight) {
  switch (index) {
    case vcMidi:
      if (MidiDevice < 0) return false;
      plat::SetMidiOutputVolume(leftRight);
      return true;
    case vcWave:
      plat::SetWaveOutputVolume(leftRight);
      return true;
    default:
      return false;  // no auxiliary device
  }
}
