// Music composer: writes original Standard MIDI Files (format 1) for the level themes, the
// menu theme and the short jingles, from a small description (key, tempo, chord
// progression, instruments, style) composed deterministically from a seed. Owns nothing.
// Units: none.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace music {

class MusicError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parameters (text values): tempo (BPM), key (MIDI note of the tonic), mode (major|minor),
// chords (scale degrees 1-7 separated by spaces, one per bar), repeat (times the
// progression is played), lead, pad, bass (General MIDI programs), drums (none|rock|
// dance|soft), style (theme|jingle), seed.
std::vector<uint8_t> Compose(const std::map<std::string, std::string>& params);

}  // namespace music
