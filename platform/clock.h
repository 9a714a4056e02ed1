// The millisecond clock. TimeGetTime is timeGetTime's 32-bit millisecond count (it wraps after
// about 49.7 days, so differences go through ElapsedMs, which is wrap-safe); MonotonicMs is a
// 64-bit count on steady_clock. Tests install a FakeClock so no test sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace plat {

// Source of milliseconds for the whole process.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint64_t NowMs() = 0;
};

uint32_t TimeGetTime();
uint32_t GetTickCount();  // same count
uint64_t MonotonicMs();
// Milliseconds from `earlier` to `later` of the 32-bit clock, correct across one wrap.
constexpr uint32_t ElapsedMs(uint32_t earlier, uint32_t later) { return later - earlier; }
// Signed difference (later - earlier) for times less than 2^31 ms apart.
constexpr int32_t DiffMs(uint32_t earlier, uint32_t later) {
  return static_cast<int32_t>(later - earlier);
}
// True when `t` has been reached (`now` at or after `t`), across a wrap.
constexpr bool TimeReached(uint32_t now, uint32_t t) { return DiffMs(t, now) >= 0; }

// True while the real steady clock is the source (no test clock installed).
bool SteadyClockInUse();
// The steady clock's time point of a MonotonicMs reading (an absolute deadline for waits).
std::chrono::steady_clock::time_point SteadyTimeOf(uint64_t ms);

// Installs a source (nullptr = the real steady clock). The caller keeps it alive while installed.
void SetClockSource(ClockSource* source);

// A settable clock for tests. Install with ScopedClock.
class FakeClock : public ClockSource {
 public:
  explicit FakeClock(uint64_t startMs = 0) : now_(startMs) {}
  uint64_t NowMs() override { return now_.load(); }
  void Set(uint64_t ms) { now_.store(ms); }
  void Advance(uint64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<uint64_t> now_;
};

class ScopedClock {
 public:
  explicit ScopedClock(ClockSource& s) { SetClockSource(&s); }
  ~ScopedClock() { SetClockSource(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Local date/time as Delphi's TDateTime (days since 1899-12-30, fraction = time of day).
// SetNowOverride fixes the answer for tests (nullopt: the real local time).
double Now();
void SetNowOverride(std::optional<double> value);
double Time();  // time-of-day fraction only
double Date();  // whole days only

}  // namespace plat
