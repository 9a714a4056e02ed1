#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>

namespace plat {

namespace {

class SteadySource : public ClockSource {
 public:
  uint64_t NowMs() override {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

SteadySource g_steady;
std::mutex g_nowLock;
std::optional<double> g_nowOverride;
std::atomic<ClockSource*> g_source{&g_steady};

// Reads in flight, counted per epoch. A timer thread may be inside a test clock's NowMs when
// the test puts the steady clock back and its clock goes out of scope: the swap waits for the
// reads begun before it, and only for those, so a busy reader cannot hold it up. One thread
// swaps at a time (the tests' own).
std::atomic<unsigned> g_epoch{0};
std::atomic<int> g_readers[2];

}  // namespace

void SetClockSource(ClockSource* source) {
  g_source.store(source ? source : &g_steady);
  const unsigned before = g_epoch.fetch_add(1) & 1;
  for (int spins = 0; g_readers[before].load() != 0; ++spins)
    if (spins > 100) std::this_thread::yield();
}

uint64_t MonotonicMs() {
  // Counted in the epoch that is still current once counted: a swap that came between
  // reading the epoch and counting would not wait for this read.
  unsigned epoch = g_epoch.load();
  for (;;) {
    g_readers[epoch & 1].fetch_add(1);
    const unsigned now = g_epoch.load();
    if (now == epoch) break;
    g_readers[epoch & 1].fetch_sub(1);
    epoch = now;
  }
  const uint64_t now = g_source.load()->NowMs();
  g_readers[epoch & 1].fetch_sub(1);
  return now;
}

bool SteadyClockInUse() { return g_source.load() == &g_steady; }

std::chrono::steady_clock::time_point SteadyTimeOf(uint64_t ms) {
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

// The low 32 bits: wraps exactly as timeGetTime does.
uint32_t TimeGetTime() { return static_cast<uint32_t>(MonotonicMs()); }
uint32_t GetTickCount() { return TimeGetTime(); }

void SetNowOverride(std::optional<double> value) {
  std::lock_guard<std::mutex> g(g_nowLock);
  g_nowOverride = value;
}

double Now() {
  {
    std::lock_guard<std::mutex> g(g_nowLock);
    if (g_nowOverride) return *g_nowOverride;
  }
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // Days from 1899-12-30 to the local civil date.
  const int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  const long jdn = d + (153 * mm + 2) / 5 + 365L * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  const double days = static_cast<double>(jdn - 2415019L);  // JDN of 1899-12-30
  const double frac = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0) / 86400.0;
  return days + frac;
}

double Time() {
  const double n = Now();
  return n - std::floor(n);
}
double Date() { return std::floor(Now()); }

}  // namespace plat
