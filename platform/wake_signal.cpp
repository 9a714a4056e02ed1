#include "platform/wake_signal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace plat {

namespace {

// The word as the kernel sees it; std::atomic<uint32_t> is a plain 32-bit word here.
uint32_t* Word(std::atomic<uint32_t>& a) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  return reinterpret_cast<uint32_t*>(&a);
}

}  // namespace

void WakeSignal::Set() {
  if (state_.exchange(kSet) == kSleeping)
    syscall(SYS_futex, Word(state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool WakeSignal::TakeIfSet() {
  uint32_t set = kSet;
  return state_.compare_exchange_strong(set, kClear);
}

bool WakeSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  const bool forever = deadline == Clock::time_point::max();
  // steady_clock is CLOCK_MONOTONIC, the clock of an absolute FUTEX_WAIT_BITSET.
  timespec at{};
  if (!forever) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    at.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  for (;;) {
    uint32_t s = state_.load();
    if (s == kSet) {
      if (state_.compare_exchange_weak(s, kClear)) return true;
      continue;
    }
    if (!forever && Clock::now() >= deadline) {
      // Leaving: no longer asleep, unless a set came in the meantime.
      uint32_t sleeping = kSleeping;
      state_.compare_exchange_strong(sleeping, kClear);
      return TakeIfSet();
    }
    if (s == kClear && !state_.compare_exchange_weak(s, kSleeping)) continue;
    const long r = syscall(SYS_futex, Word(state_), FUTEX_WAIT_BITSET_PRIVATE, kSleeping, forever ? nullptr : &at,
                           nullptr, FUTEX_BITSET_MATCH_ANY);
    if (r != 0 && errno == ETIMEDOUT) {
      uint32_t sleeping = kSleeping;
      state_.compare_exchange_strong(sleeping, kClear);
      return TakeIfSet();
    }
  }
}

}  // namespace plat
