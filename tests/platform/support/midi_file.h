// Builds small Standard MIDI Files for the music tests: one track, 480 ticks per quarter at
// 120 beats per minute (so 960 ticks last one second).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace testmidi {

inline void PutVarLen(std::string& out, uint32_t v) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>((v & 0x7F) | 0x80);
  while (n) out.push_back(bytes[--n]);
}

inline void PutBE(std::string& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// `notes` quarter notes in a row: 480 ticks each.
inline std::string Melody(int notes) {
  std::string track;
  PutVarLen(track, 0);
  track += "\xFF\x51\x03";
  PutBE(track, 500000, 3);
  for (int i = 0; i < notes; ++i) {
    const char key = static_cast<char>(60 + i % 12);
    PutVarLen(track, 0);
    track += '\x90';
    track += key;
    track += '\x64';
    PutVarLen(track, 480);
    track += '\x80';
    track += key;
    track += '\x00';
  }
  PutVarLen(track, 0);
  track += std::string("\xFF\x2F\x00", 3);
  std::string file = "MThd";
  PutBE(file, 6, 4);
  PutBE(file, 0, 2);
  PutBE(file, 1, 2);
  PutBE(file, 480, 2);
  file += "MTrk";
  PutBE(file, static_cast<uint32_t>(track.size()), 4);
  return file + track;
}

inline std::string WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

}  // namespace testmidi
