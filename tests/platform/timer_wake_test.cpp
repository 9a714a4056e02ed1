#include "platform/timer_wake.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The scheduler's slice of the calling thread in nanoseconds, -1 when the kernel does not
// show one (no custom slices before Linux 6.12).
long long ThreadSliceNs() {
  std::ifstream sched("/proc/thread-self/sched");
  std::string line;
  while (std::getline(sched, line)) {
    if (line.rfind("se.slice", 0) != 0) continue;
    std::istringstream in(line.substr(line.find(':') + 1));
    long long ns = -1;
    in >> ns;
    return ns;
  }
  return -1;
}

// Run on threads of their own: the settings stay with the thread and end with it.
TEST(TimerWake, BothRolesGetTheSmallestSlackAndAShortSlice) {
  for (plat::TimerThreadRole role : {plat::TimerThreadRole::Main, plat::TimerThreadRole::Worker}) {
    long slack = 0;
    long long slice = 0;
    std::thread([&] {
      plat::MakeWakeupsPrompt(role);
      slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
      slice = ThreadSliceNs();
    }).join();
    EXPECT_EQ(slack, 1);
    if (slice < 0) continue;  // an older kernel: no slice to see
    EXPECT_LE(slice, 100000);
  }
}

}  // namespace
