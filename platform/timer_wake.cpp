#include "platform/timer_wake.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// The kernel's struct sched_attr (first version, 48 bytes; glibc has no wrapper).
struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;  // for SCHED_OTHER: the requested slice, in nanoseconds
  uint64_t deadline;
  uint64_t period;
};

// The shortest slice the kernel takes. A tick's work is a millisecond or two, so the thread
// is simply picked again when its slice ends while it is still owed time.
constexpr uint64_t kSliceNs = 100 * 1000;

std::atomic<bool> gRefusalTold{false};

void ShortSlice() {
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
  if (attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH) return;
  attr.size = sizeof attr;
  attr.runtime = kSliceNs;
  attr.flags = 0;
  if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0 && !gRefusalTold.exchange(true))
    std::fprintf(stderr, "Frame timer: the short scheduler slice was refused (%s); ticks may start late on a busy machine.\n",
                 std::strerror(errno));
}

void LowestRealTimeIfGranted() {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return;
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

}  // namespace

void MakeWakeupsPrompt(TimerThreadRole role) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  ShortSlice();
  if (role == TimerThreadRole::Worker) LowestRealTimeIfGranted();
}

}  // namespace plat
