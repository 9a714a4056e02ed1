// What the system checks ask of the machine: memory (bytes, 64-bit), processors, the
// operating system, its language, and the desktop's screen mode. Read from /proc, sysconf,
// uname and SDL's desktop display mode; tests inject fixed values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

struct SystemInfo {
  uint64_t physicalTotal = 0;  // bytes
  uint64_t physicalFree = 0;   // bytes available to programs
  int32_t memoryLoad = 0;      // percent in use
  uint64_t swapTotal = 0;
  uint64_t swapFree = 0;
  int32_t processorCount = 0;
  // The processor type number of the original's system information: 586 for the Pentium
  // class and 8664 for x86-64 (both pass its "older than a 586" test).
  int32_t processorType = 0;
  std::string processorName;  // "model name" of /proc/cpuinfo
  double processorMHz = 0;    // 0 when unknown
  std::string osName;         // uname: "Linux"
  std::string osVersion;      // uname release
  // The language as a Windows language id in hex without the leading 0 ("419" Russian,
  // "409" English), from $LC_ALL / $LC_MESSAGES / $LANG; "409" when unknown.
  std::string osLanguageCode;
};

SystemInfo QuerySystemInfo();

struct ScreenInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;
};

// The desktop's mode on the first display; needs Application::Initialize. False when SDL
// cannot tell.
bool QueryDesktopScreen(ScreenInfo& out);

// The pointer's speed-up settings in the form the game keeps them: two thresholds and the
// acceleration (the Windows defaults 6, 10, 1 where the desktop does not tell).
struct MouseParams {
  int32_t threshold1 = 6;
  int32_t threshold2 = 10;
  int32_t acceleration = 1;
};
// From the X server's pointer control when SDL drives X11 (needs Application::Initialize).
MouseParams QueryMouseParams();

// Test hooks: fixed answers (nullopt restores the real ones).
void SetSystemInfoOverride(std::optional<SystemInfo> info);
void SetScreenOverride(std::optional<ScreenInfo> info);

// The language id of a locale name ("ru_RU.UTF-8" -> "419"); "" when unknown.
std::string LanguageCodeOfLocale(const std::string& locale);

}  // namespace plat
