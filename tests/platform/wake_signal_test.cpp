#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond any real wait: a lost wake-up fails the test instead of hanging it.
constexpr auto kDeadlock = std::chrono::seconds(10);

TEST(WakeSignal, ASetIsTakenOnceAndAPassedDeadlineDoesNotWait) {
  plat::WakeSignal s;
  EXPECT_FALSE(s.WaitUntil(Clock::now()));  // nothing set: the moment has come
  EXPECT_FALSE(s.TakeIfSet());
  s.Set();
  s.Set();  // sets do not pile up
  EXPECT_TRUE(s.WaitUntil(Clock::now() - std::chrono::seconds(1)));
  EXPECT_FALSE(s.WaitUntil(Clock::now()));
  s.Set();
  EXPECT_TRUE(s.TakeIfSet());
  EXPECT_FALSE(s.TakeIfSet());
}

TEST(WakeSignal, ASetFromAnotherThreadWakesTheSleeper) {
  plat::WakeSignal s;
  for (int round = 0; round < 100; ++round) {
    std::atomic<bool> woken{false};
    std::thread sleeper([&] { woken = round % 2 == 0 ? s.Wait() : s.WaitUntil(Clock::now() + kDeadlock); });
    s.Set();  // before or after the sleeper went to sleep: either way it wakes
    sleeper.join();
    EXPECT_TRUE(woken) << "round " << round;
  }
}

}  // namespace
