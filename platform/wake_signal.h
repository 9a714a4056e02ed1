// An auto-reset event for one waiting thread at a time, on a single futex word. A wait costs
// one system call (a mutex and condition variable cost two: the waiter takes the mutex back as
// contended, so its unlock always asks the kernel to wake somebody), and setting the event
// costs none unless the other thread is asleep on it. The frame timer's threads wait on these
// once per tick.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace plat {

class WakeSignal {
 public:
  // Sets the event; wakes the waiting thread if there is one.
  void Set();
  // Waits until set or until the deadline (time_point::max(): without limit); true when it
  // was set, which clears it.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  bool Wait() { return WaitUntil(std::chrono::steady_clock::time_point::max()); }
  // Clears and reports a pending set without waiting.
  bool TakeIfSet();

 private:
  static constexpr uint32_t kClear = 0, kSet = 1, kSleeping = 2;
  std::atomic<uint32_t> state_{kClear};
};

}  // namespace plat
