/*
 * Gathers facts about the machine and the desktop by parsing the text of /proc and asking sysconf,
 * uname, the environment, SDL and, for the mouse, the X server. No reading is kept: a query goes
 * back to its sources when called. The only state is a pair of optional overrides behind one
 * mutex, and the two queries that have an override look there first and return it in place of a
 * real reading.
 */
#include "platform/sysinfo.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <fstream>
#include <mutex>
#include <sstream>

namespace plat {

namespace {

std::mutex g_lock;
std::optional<SystemInfo> g_infoOverride;
std::optional<ScreenInfo> g_screenOverride;

// "MemTotal:  16314512 kB" -> bytes.
uint64_t MemField(const std::string& text, const std::string& key) {
  // The colon belongs to the match, so a key cannot hit a longer name that begins with it. For the
  // line above, 16314512 times 1024 gives 16706060288. A missing key gives 0, which
  // QuerySystemInfo takes as its cue to try another source for total and free memory.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) != 0) continue;
    std::istringstream value(line.substr(key.size() + 1));
    uint64_t kb = 0;
    value >> kb;
    return kb * 1024;
  }
  return 0;
}

// Matches by prefix without the colon, because /proc/cpuinfo pads its names with tabs before it.
// The first match wins, so with several processors the value is the first one's.
std::string CpuField(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string v = line.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
    return v;
  }
  return {};
}

std::string Slurp(const char* path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

std::string LanguageCodeOfLocale(const std::string& locale) {
  const std::string lang = locale.substr(0, locale.find_first_of("_.@"));
  struct Entry {
    const char* lang;
    const char* code;
  };
  static const Entry kTable[] = {{"ru", "419"}, {"en", "409"}, {"de", "407"}, {"fr", "40C"}, {"uk", "422"},
                                 {"be", "423"}, {"es", "40A"}, {"it", "410"}, {"pl", "415"}, {"C", "409"},
                                 {"POSIX", "409"}};
  for (const auto& e : kTable)
    if (lang == e.lang) return e.code;
  return {};
}

SystemInfo QuerySystemInfo() {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_infoOverride) return *g_infoOverride;
  }
  SystemInfo s;
  const std::string mem = Slurp("/proc/meminfo");
  s.physicalTotal = MemField(mem, "MemTotal");
  s.physicalFree = MemField(mem, "MemAvailable");
  if (s.physicalFree == 0) s.physicalFree = MemField(mem, "MemFree");
  s.swapTotal = MemField(mem, "SwapTotal");
  s.swapFree = MemField(mem, "SwapFree");
  if (s.physicalTotal == 0) {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) s.physicalTotal = static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
  }
  // With 16 GB in total and 4 GB free this is 100 - 25 = 75. The division drops its fraction, so
  // the load rounds up.
  if (s.physicalTotal > 0)
    s.memoryLoad = static_cast<int32_t>(100 - (s.physicalFree * 100) / s.physicalTotal);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  s.processorCount = cpus > 0 ? static_cast<int32_t>(cpus) : 1;
  const std::string cpu = Slurp("/proc/cpuinfo");
  s.processorName = CpuField(cpu, "model name");
  const std::string mhz = CpuField(cpu, "cpu MHz");
  s.processorMHz = mhz.empty() ? 0.0 : std::strtod(mhz.c_str(), nullptr);
  utsname u{};
  if (uname(&u) == 0) {
    s.osName = u.sysname;
    s.osVersion = u.release;
    const std::string machine = u.machine;
    s.processorType = machine == "x86_64" ? 8664 : 586;
  } else {
    s.processorType = 586;
  }
  std::string code;
  // The first variable that is set and not empty decides, even when its language is not in the
  // table: the later ones are then not tried and the code falls back to "409".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      code = LanguageCodeOfLocale(v);
      break;
    }
  }
  s.osLanguageCode = code.empty() ? "409" : code;
  return s;
}

MouseParams QueryMouseParams() {
  MouseParams params;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return params;
  // RTLD_NOLOAD gives a handle only if the library is already in the process, as it is when SDL
  // runs on X11. The handle still counts as a reference, hence the dlclose at the end.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return params;
  using OpenFn = void* (*)(const char*);
  using ControlFn = int (*)(void*, int*, int*, int*);
  using CloseFn = int (*)(void*);
  auto openDisplay = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
  auto pointerControl = reinterpret_cast<ControlFn>(dlsym(x11, "XGetPointerControl"));
  auto closeDisplay = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
  if (openDisplay != nullptr && pointerControl != nullptr && closeDisplay != nullptr) {
    if (void* display = openDisplay(nullptr)) {
      int numerator = 0, denominator = 0, threshold = 0;
      pointerControl(display, &numerator, &denominator, &threshold);
      closeDisplay(display);
      // A ratio of 2/1 with threshold 4 gives thresholds 4 and 8 and acceleration 2; 3/2 divides
      // to 1 and gives 1; 1/1 gives 0.
      if (denominator > 0 && threshold > 0) {
        // X speeds the pointer up by numerator/denominator past one threshold; the game's
        // form has two, the second twice the first, and an acceleration of 0 (off) to 2.
        params.threshold1 = threshold;
        params.threshold2 = threshold * 2;
        const int ratio = numerator / denominator;
        params.acceleration = numerator <= denominator ? 0 : (ratio >= 2 ? 2 : 1);
      }
    }
  }
  dlclose(x11);
  return params;
}

bool QueryDesktopScreen(ScreenInfo& out) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_screenOverride) {
      out = *g_screenOverride;
      return true;
    }
  }
  SDL_DisplayMode mode{};
  // SDL's video part must be running before the mode can be asked for; on failure `out` keeps what
  // the caller had in it.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  out.width = mode.w;
  out.height = mode.h;
  out.bitsPerPixel = static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
  // SDL reports 24 for the usual 32-bit desktop formats; the original counted 32.
  if (out.bitsPerPixel == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) out.bitsPerPixel = 32;
  out.refreshRate = mode.refresh_rate;
  return true;
}

void SetSystemInfoOverride(std::optional<SystemInfo> info) {
  std::lock_guard<std::mutex> g(g_lock);
  g_infoOverride = std::move(info);
}

void SetScreenOverride(std::optional<ScreenInfo> info) {
  std::lock_guard<std::mutex> g(g_lock);
  g_screenOverride = std::move(info);
}

}  // namespace plat
