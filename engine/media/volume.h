// Output volumes of the game: the MIDI output (the music synthesizer's gain), the wave output
// (the sound effects' device gain) and an auxiliary device, which this system does not have.
//
// Owns nothing; the volumes themselves belong to the platform's audio and MIDI layers.
// Units: 16-bit levels per channel (0 silent .. 65535 full); a 32-bit value holds the left
// channel in its low word and the right channel in its high word.
#pragma once

#include <cstdint>

class TVolumeControl {
 public:
  enum : int32_t { vcAux = 0, vcWave = 1, vcMidi = 2 };

  TVolumeControl() = default;
  virtual ~TVolumeControl() = default;

  // Chooses the MIDI output device with volume control and sets it to about 40 %.
  void Init();
  // The mean of the left and right level of the device of that index; 0 when none is chosen.
  int32_t GetVolume(int32_t index) const;
  // The same 16-bit level for both channels. False when the device cannot take it.
  bool SetVolume(int32_t index, int32_t volume);

  int32_t AuxDevice = -1;
  int32_t WaveDevice = -1;
  int32_t MidiDevice = -1;

 private:
  bool SetLeftRight(int32_t index, uint32_t leftRight);
};
