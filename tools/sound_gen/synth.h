// Sound synthesiser: builds the game's sound effects from oscillators, noise and envelopes
// and encodes them as PCM WAVE (16-bit, mono for positioned effects). Recipes are named by
// the "synth" key of a sound source line. Owns nothing. Units: none.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sfx {

constexpr int kSampleRate = 22050;

struct Sound {
  int channels = 1;
  std::vector<float> samples;  // interleaved, -1..1
};

class SoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Renders a recipe ("hit", "bounce", "explosion", "pickup", "laser", "lifelost",
// "cleared", "click", "silence", ...) with its parameters (pitch, length, seed as text values).
Sound Render(const std::string& recipe, const std::map<std::string, std::string>& params);

// RIFF/WAVE with a PCM format chunk at 16 bits.
std::vector<uint8_t> EncodeWave(const Sound& sound);

}  // namespace sfx
