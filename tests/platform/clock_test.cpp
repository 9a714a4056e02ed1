#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(Clock, TimeGetTimeIsTheLow32BitsAndWraps) {
  plat::FakeClock fake(0xFFFFFFF0ull);
  plat::ScopedClock use(fake);
  const uint32_t before = plat::TimeGetTime();
  EXPECT_EQ(before, 0xFFFFFFF0u);
  fake.Advance(0x20);  // past the 49.7-day wrap
  const uint32_t after = plat::TimeGetTime();
  EXPECT_EQ(after, 0x10u);
  EXPECT_LT(after, before);
  EXPECT_EQ(plat::ElapsedMs(before, after), 0x20u);
  EXPECT_EQ(plat::DiffMs(before, after), 0x20);
  EXPECT_EQ(plat::DiffMs(after, before), -0x20);
  EXPECT_TRUE(plat::TimeReached(after, before + 0x10));  // a deadline set before the wrap
  EXPECT_FALSE(plat::TimeReached(after, before + 0x30));
  EXPECT_EQ(plat::MonotonicMs(), 0x1'0000'0010ull);  // the 64-bit count does not wrap
  EXPECT_EQ(plat::GetTickCount(), after);
}

TEST(Clock, DifferencesAcrossTheWrapTable) {
  struct Case {
    uint32_t earlier, later, elapsed;
  };
  const Case cases[] = {{0, 0, 0}, {100, 250, 150}, {0xFFFFFFFFu, 0, 1}, {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
                        {0xFFFF0000u, 0x00010000u, 0x20000u}};
  for (const auto& c : cases) EXPECT_EQ(plat::ElapsedMs(c.earlier, c.later), c.elapsed);
}

TEST(Clock, RealSourceComesBackAndIsMonotonic) {
  {
    plat::FakeClock fake(5);
    plat::ScopedClock use(fake);
    EXPECT_EQ(plat::MonotonicMs(), 5u);
  }
  const uint64_t a = plat::MonotonicMs();
  const uint64_t b = plat::MonotonicMs();
  EXPECT_GE(b, a);
  EXPECT_GT(a, 5u);
}

// A timer thread reading the clock while a test puts the real one back and drops its own:
// the read must have ended before the test clock's storage goes (ASan sees it otherwise).
TEST(Clock, ATestClockOutlivesReadsInFlight) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop.load()) (void)plat::MonotonicMs();
    });
  for (int i = 0; i < 20000; ++i) {
    auto fake = std::make_unique<plat::FakeClock>(i);
    {
      plat::ScopedClock use(*fake);
      (void)plat::MonotonicMs();
    }
    fake.reset();
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_TRUE(plat::SteadyClockInUse());
}

TEST(Clock, DelphiDateTimeOfToday) {
  const double now = plat::Now();
  EXPECT_GT(now, 45000.0);  // after 2023
  EXPECT_GE(plat::Time(), 0.0);
  EXPECT_LT(plat::Time(), 1.0);
  EXPECT_EQ(plat::Date(), static_cast<double>(static_cast<int64_t>(plat::Date())));
  plat::SetNowOverride(45000.75);  // 18:00
  EXPECT_DOUBLE_EQ(plat::Time(), 0.75);
  EXPECT_DOUBLE_EQ(plat::Date(), 45000.0);
  plat::SetNowOverride(std::nullopt);
  EXPECT_GT(plat::Now(), 45000.75 + 365);
}

}  // namespace
