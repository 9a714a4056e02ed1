// The program's own version block (company, product, version), compiled in by CMake.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct VersionInfo {
  std::string company;
  std::string product;
  std::string version;
};

const VersionInfo& ProgramVersion();

// A library's version as four parts (major, minor, release, build); all -1 when unknown.
struct LibraryVersion {
  int32_t major = -1;
  int32_t minor = -1;
  int32_t release = -1;
  int32_t build = -1;
};
// The libraries that stand in for DirectDraw and DirectInput (SDL2, as linked) and for
// DirectSound (OpenAL Soft, as built against).
LibraryVersion VideoLibraryVersion();
LibraryVersion SoundLibraryVersion();
// "1.22.2" -> 1, 22, 2, 0; text that does not start with a number gives all -1.
LibraryVersion ParseLibraryVersion(const std::string& text);
// The OpenAL Soft version the build found ("" when unknown).
const char* BuiltSoundLibraryVersion();

}  // namespace plat
