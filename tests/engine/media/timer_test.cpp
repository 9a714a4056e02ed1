#include "engine/media/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/exception.h"

namespace {

// Virtual time: a wait with a time-out that nothing interrupts lets the time pass at once, and
// the "main thread" is the test thread, which serves the hand-overs one by one.
class VirtualTime : public TTimerEnvironment {
 public:
  explicit VirtualTime(uint64_t Start) : Now(Start) {}

  uint64_t NowMs() override { return Now.load(); }
  bool Wait(TWakeEvent& Wake, int64_t TimeoutMs) override {
    if (TimeoutMs < 0) return Wake.WaitFor(-1);
    if (Wake.TakeIfSet()) return true;
    Now += static_cast<uint64_t>(TimeoutMs);
    return false;
  }
  void RunOnMainThread(const std::function<void()>& Fn) override {
    std::unique_lock<std::mutex> Lock(Mutex);
    Pending = &Fn;
    Error = nullptr;
    Changed.notify_all();
    Changed.wait(Lock, [this] { return Pending == nullptr; });
    if (Error) std::rethrow_exception(Error);
  }
  void HandleException(std::exception_ptr) override { ++Handled; }
  void ServeMainThread() override { Serve(std::chrono::milliseconds(0)); }
  int32_t WatchActivation(std::function<void(bool)>) override { return 7; }

  // Runs the next hand-over; false when none came (a safety net against a hung worker, not a
  // timing condition).
  bool Serve(std::chrono::milliseconds Patience = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> Lock(Mutex);
    if (!Changed.wait_for(Lock, Patience, [this] { return Pending != nullptr; })) return false;
    const std::function<void()>* Fn = Pending;
    Lock.unlock();
    std::exception_ptr E;
    try {
      (*Fn)();
    } catch (...) {
      E = std::current_exception();
    }
    Lock.lock();
    Error = E;
    Pending = nullptr;
    Changed.notify_all();
    return true;
  }

  std::atomic<uint64_t> Now;
  std::atomic<int> Handled{0};

 private:
  std::mutex Mutex;
  std::condition_variable Changed;
  const std::function<void()>* Pending = nullptr;
  std::exception_ptr Error;
};

// Time that never passes: the worker only wakes when told, so the schedule can be inspected.
class FrozenTime : public VirtualTime {
 public:
  using VirtualTime::VirtualTime;
  bool Wait(TWakeEvent& Wake, int64_t) override { return Wake.WaitFor(-1); }
};

// Hands ticks over ahead of time, as the real loop does: the hand-over comes Lead ms before the
// tick is due, and the "main thread" waits for the due time before it runs the tick.
class EarlyHandOver : public VirtualTime {
 public:
  static constexpr uint64_t Lead = 10;
  using VirtualTime::VirtualTime;
  uint64_t HandOffLeadMs() override { return Lead; }
  void RunOnMainThreadAt(const std::function<void()>& Fn, uint64_t DueMs, uint64_t, const void*) override {
    RunOnMainThread([&] {
      // The clock has not moved since the worker handed the tick over.
      HandedAt.push_back(Now.load());
      if (BeforeDue) BeforeDue();
      if (Now.load() < DueMs) Now = DueMs;
      Fn();
    });
  }
  std::vector<uint64_t> HandedAt;   // main thread only
  std::function<void()> BeforeDue;  // on the main thread, while the tick waits for its moment
};

// Hands ticks over without waiting for them, as the real loop does: the worker goes on to its
// next wait and collects the tick when that ends. Virtual time stands still while a tick is
// out (the main thread is as good as always done before the worker looks again), except for
// the ticks numbered in Slow: the worker's wait ends first, and it has to wait for the tick.
class DetachedHandOver : public VirtualTime {
 public:
  // Held: the worker's timed waits keep the clock still until Open, so a timer can be set up
  // without the worker acting on half of it.
  explicit DetachedHandOver(uint64_t Start, bool Held = false) : VirtualTime(Start), Held(Held) {}
  void Open() {
    std::lock_guard<std::mutex> Lock(TickMutex);
    Held = false;
    TickChanged.notify_all();
  }
  struct Tick {
    std::function<void()> Fn;
    uint64_t Due = 0;
    bool Slow = false;
    bool Ran = false;
    bool Collected = false;  // the worker's wait for it has returned
    bool WaitedFor = false;  // the worker came to wait before it had run
    std::exception_ptr Error;
  };

  std::function<void()> HandOverAt(const std::function<void()>& Fn, uint64_t DueMs, uint64_t, const void*) override {
    auto T = std::make_shared<Tick>();
    T->Fn = Fn;
    T->Due = DueMs;
    std::lock_guard<std::mutex> Lock(TickMutex);
    T->Slow = std::find(Slow.begin(), Slow.end(), static_cast<int>(Out.size()) + 1) != Slow.end();
    if (!Out.empty() && !Out.back()->Collected) ++Overlaps;
    Out.push_back(T);
    TickChanged.notify_all();
    return [this, T] {
      std::unique_lock<std::mutex> Lock(TickMutex);
      if (!T->Ran) T->WaitedFor = true;
      TickChanged.notify_all();
      TickChanged.wait(Lock, [&] { return T->Ran; });
      T->Collected = true;
      if (T->Error) std::rethrow_exception(T->Error);
    };
  }
  bool WaitUntil(TWakeEvent& Wake, uint64_t DueMs) override {
    {
      std::unique_lock<std::mutex> Lock(TickMutex);
      TickChanged.wait(Lock, [&] { return !Held && (Out.empty() || Out.back()->Ran || Out.back()->Slow); });
    }
    if (Wake.TakeIfSet()) return true;
    if (Now.load() < DueMs) Now = DueMs;
    return false;
  }
  void ServeMainThread() override { ServeTick(std::chrono::milliseconds(0)); }
  uint64_t HandOffAheadMs() override { return Ahead; }
  // A released tick runs at the next chance, whenever it was due.
  void ReleaseEarlyTick(const void*) override {
    std::lock_guard<std::mutex> Lock(TickMutex);
    for (size_t I = Served; I < Out.size(); ++I) Out[I]->Due = 0;
  }

  // Runs the next tick handed over, no earlier than it is due; false when none came.
  bool ServeTick(std::chrono::milliseconds Patience = std::chrono::seconds(10)) {
    std::shared_ptr<Tick> T;
    {
      std::unique_lock<std::mutex> Lock(TickMutex);
      if (!TickChanged.wait_for(Lock, Patience, [&] { return Served < Out.size(); })) return false;
      T = Out[Served++];
    }
    if (Now.load() < T->Due) Now = T->Due;
    std::exception_ptr E;
    try {
      T->Fn();
    } catch (...) {
      E = std::current_exception();
    }
    std::lock_guard<std::mutex> Lock(TickMutex);
    T->Error = E;
    T->Ran = true;
    TickChanged.notify_all();
    return true;
  }
  // From inside a tick: true once the worker waits for tick I (0-based).
  bool WorkerWaitsFor(size_t I) {
    std::unique_lock<std::mutex> Lock(TickMutex);
    return TickChanged.wait_for(Lock, std::chrono::seconds(10), [&] { return I < Out.size() && Out[I]->WaitedFor; });
  }
  bool HandedOver(size_t N) {
    std::unique_lock<std::mutex> Lock(TickMutex);
    return TickChanged.wait_for(Lock, std::chrono::seconds(10), [&] { return Out.size() >= N; });
  }
  std::vector<bool> WaitedFor() {
    std::lock_guard<std::mutex> Lock(TickMutex);
    std::vector<bool> V;
    for (const auto& T : Out) V.push_back(T->WaitedFor);
    return V;
  }

  std::vector<int> Slow;
  uint64_t Ahead = 0;
  int Overlaps = 0;  // ticks handed over while the one before was not yet collected

 private:
  std::mutex TickMutex;
  std::condition_variable TickChanged;
  std::vector<std::shared_ptr<Tick>> Out;
  size_t Served = 0;
  bool Held;
};

class TimerTest : public ::testing::Test {
 protected:
  static constexpr uint64_t Start = 1000;
  // Starts ticking at Start with the given interval; each tick records the time it ran and
  // then lets the handler take Cost[i] milliseconds.
  void StartTicking(int32_t Interval) {
    Timer.SetInterval(Interval);
    Timer.Enabled = true;
    Timer.SetOnTimer([this](TGPTimer*) {
      Ticks.push_back(Env.Now.load() - Start);
      if (OnTick) OnTick(static_cast<int>(Ticks.size()));
    });
  }
  void Serve(int N) {
    for (int I = 0; I < N; ++I) ASSERT_TRUE(Env.Serve()) << "tick " << I;
  }

  VirtualTime Env{Start};
  std::vector<uint64_t> Ticks;
  std::function<void(int)> OnTick;
  TGPTimer Timer{&Env};
};

TEST_F(TimerTest, ScheduleDoesNotDriftWithTheTimeATickTakes) {
  OnTick = [this](int) { Env.Now += 5; };
  StartTicking(22);
  Serve(4);
  EXPECT_EQ(Ticks, (std::vector<uint64_t>{22, 44, 66, 88}));
}

TEST_F(TimerTest, ALongTickLeavesTheNextOneDue) {
  OnTick = [this](int N) {
    if (N == 1) Env.Now += 30;
  };
  StartTicking(22);
  Serve(3);
  EXPECT_EQ(Ticks, (std::vector<uint64_t>{22, 52, 66}));
}

TEST_F(TimerTest, TenIntervalsBehindAreCaughtUp) {
  OnTick = [this](int N) {
    if (N == 1) Env.Now += 242;  // the next due tick (44) is now exactly 220 ms late
  };
  StartTicking(22);
  Serve(13);
  std::vector<uint64_t> Want{22};
  for (int I = 0; I < 11; ++I) Want.push_back(264);
  Want.push_back(286);
  EXPECT_EQ(Ticks, Want);
}

TEST_F(TimerTest, MoreThanTenIntervalsBehindRestartsFromThePresent) {
  OnTick = [this](int N) {
    if (N == 1) Env.Now += 243;
  };
  StartTicking(22);
  Serve(4);
  EXPECT_EQ(Ticks, (std::vector<uint64_t>{22, 265, 287, 309}));
}

TEST_F(TimerTest, OnlyAChangedIntervalRestartsTheSchedule) {
  OnTick = [this](int N) {
    if (N == 1) Timer.SetInterval(22);
    if (N == 2) Timer.SetInterval(30);
  };
  StartTicking(22);
  Serve(4);
  EXPECT_EQ(Ticks, (std::vector<uint64_t>{22, 44, 74, 104}));
}

TEST_F(TimerTest, ScheduleSurvivesTheThirtyTwoBitClockWrap) {
  Env.Now = 0xFFFFFFF0ull;
  Ticks.clear();
  Timer.SetInterval(22);
  Timer.Enabled = true;
  std::vector<uint64_t> At;
  Timer.SetOnTimer([&](TGPTimer*) { At.push_back(Env.Now.load()); });
  Serve(3);
  EXPECT_EQ(At, (std::vector<uint64_t>{0xFFFFFFF0ull + 22, 0xFFFFFFF0ull + 44,
                                       0xFFFFFFF0ull + 66}));
}

TEST_F(TimerTest, AnEscapedExceptionIsHandedOnOncePerTickAndTickingGoesOn) {
  OnTick = [](int N) {
    if (N <= 2) throw std::runtime_error("tick failed");
  };
  StartTicking(22);
  Serve(3);
  EXPECT_EQ(Ticks.size(), 3u);
  EXPECT_EQ(Env.Handled.load(), 2);
}

TEST_F(TimerTest, DeactivationStopsTicksAndReactivationResumesOneIntervalLater) {
  int Activated = 0, Deactivated = 0;
  Timer.OnActivate = [&](TGPTimer*) { ++Activated; };
  Timer.OnDeactivate = [&](TGPTimer*) { ++Deactivated; };
  OnTick = [this](int N) {
    if (N == 2) {
      Timer.AppActivated(false);
      Env.Now += 1000;  // time in the background
    }
  };
  StartTicking(22);
  Serve(2);
  EXPECT_EQ(Deactivated, 1);
  EXPECT_TRUE(Timer.Decide(Env.NowMs()).Infinite);
  Timer.AppActivated(true);
  Serve(1);
  EXPECT_EQ(Activated, 1);
  EXPECT_EQ(Ticks, (std::vector<uint64_t>{22, 44, 1066}));
}

TEST_F(TimerTest, DestructionServesAPendingHandOverAndJoinsTheWorker) {
  auto Env2 = std::make_unique<VirtualTime>(0);
  auto T = std::make_unique<TGPTimer>(Env2.get());
  int Ran = 0;
  T->SetInterval(10);
  T->Enabled = true;
  T->SetOnTimer([&](TGPTimer*) { ++Ran; });
  T.reset();  // the worker may be blocked in a hand-over nobody served
  EXPECT_EQ(Ran, 0);
}

TEST(TimerEarlyHandOver, TicksStillRunWhenDueAndTheScheduleDoesNotDrift) {
  EarlyHandOver Env(1000);
  TGPTimer T(&Env);
  std::vector<uint64_t> Ran;
  T.SetInterval(22);
  T.Enabled = true;
  T.SetOnTimer([&](TGPTimer*) {
    Ran.push_back(Env.Now.load() - 1000);
    Env.Now += 5;  // the tick's own work
  });
  for (int I = 0; I < 3; ++I) ASSERT_TRUE(Env.Serve());
  EXPECT_EQ(Ran, (std::vector<uint64_t>{22, 44, 66}));
  ASSERT_EQ(Env.HandedAt.size(), 3u);
  EXPECT_EQ(Env.HandedAt[0], 1000u + 22 - EarlyHandOver::Lead);
  EXPECT_EQ(Env.HandedAt[1], 1000u + 44 - EarlyHandOver::Lead);
}

TEST(TimerEarlyHandOver, ARestartWhileATickWaitsForItsMomentDropsThatTick) {
  EarlyHandOver Env(1000);
  TGPTimer T(&Env);
  std::vector<uint64_t> Ran;
  T.SetInterval(22);
  T.Enabled = true;
  T.SetOnTimer([&](TGPTimer*) { Ran.push_back(Env.Now.load() - 1000); });
  int HandOvers = 0;
  Env.BeforeDue = [&] {
    if (++HandOvers == 1) T.SetInterval(30);  // at 12, while the tick due at 22 waits
  };
  for (int I = 0; I < 3; ++I) ASSERT_TRUE(Env.Serve());
  EXPECT_EQ(Ran, (std::vector<uint64_t>{42, 72}));
}

TEST(TimerDetachedHandOver, TheScheduleAndTheFailuresAreAsWhenTheWorkerWaitsAtOnce) {
  DetachedHandOver Env(1000);
  TGPTimer T(&Env);
  std::vector<uint64_t> Ran;
  T.SetInterval(22);
  T.Enabled = true;
  T.SetOnTimer([&](TGPTimer*) {
    Ran.push_back(Env.Now.load() - 1000);
    if (Ran.size() == 1) Env.Now += 30;  // longer than an interval: the next is due at once
    if (Ran.size() == 2) throw std::runtime_error("tick failed");
  });
  for (int I = 0; I < 4; ++I) ASSERT_TRUE(Env.ServeTick()) << "tick " << I;
  EXPECT_EQ(Ran, (std::vector<uint64_t>{22, 52, 66, 88}));
  ASSERT_TRUE(Env.HandedOver(5));
  EXPECT_EQ(Env.Handled.load(), 1);
  EXPECT_EQ(Env.Overlaps, 0);
  // Each tick had run when the worker looked: it never had to be woken for one.
  const std::vector<bool> Waited = Env.WaitedFor();
  EXPECT_EQ(std::vector<bool>(Waited.begin(), Waited.begin() + 4), std::vector<bool>(4, false));
}

TEST(TimerDetachedHandOver, ATickStillRunningWhenTheWorkerLooksIsWaitedForBeforeTheNextGoes) {
  DetachedHandOver Env(1000);
  Env.Slow = {2};
  TGPTimer T(&Env);
  std::vector<uint64_t> Due;
  bool WorkerWaited = false;
  T.SetInterval(22);
  T.Enabled = true;
  T.SetOnTimer([&](TGPTimer* Sender) {
    Due.push_back(Sender->GetNextTick() - static_cast<uint64_t>(Sender->GetInterval()) - 1000);
    if (Due.size() == 2) WorkerWaited = Env.WorkerWaitsFor(1);
  });
  for (int I = 0; I < 4; ++I) ASSERT_TRUE(Env.ServeTick()) << "tick " << I;
  EXPECT_TRUE(WorkerWaited) << "the worker went on without the slow tick";
  EXPECT_EQ(Env.Overlaps, 0) << "a tick was handed over while the one before still ran";
  EXPECT_EQ(Due, (std::vector<uint64_t>{22, 44, 66, 88}));
}

TEST(TimerDetachedHandOver, DestructionRunsOutATickHandedOverAndJoinsTheWorker) {
  DetachedHandOver Env(0);
  auto T = std::make_unique<TGPTimer>(&Env);
  int Ran = 0;
  T->SetInterval(10);
  T->Enabled = true;
  T->SetOnTimer([&](TGPTimer*) { ++Ran; });
  ASSERT_TRUE(Env.HandedOver(1));
  T.reset();  // the worker waits for a tick nobody served yet
  EXPECT_EQ(Ran, 0);
}

// Several ticks handed over in one go: the main thread makes the worker's pass for each when
// its moment comes, so what a tick writes holds for the ticks handed over with it.
struct AheadTicker {
  static constexpr uint64_t Start = 1000;
  AheadTicker() {
    Env.Ahead = 50;  // three ticks of 22 ms at a time
    Timer.SetInterval(22);
    Timer.Enabled = true;
    Timer.SetOnTimer(Handler);
    Env.Open();
  }
  // Serves what is handed over until N ticks ran; false when the hand-overs stopped first.
  bool ServeUntilRan(size_t N) {
    for (int Guard = 0; Ran.size() < N && Guard < 100; ++Guard)
      if (!Env.ServeTick()) return false;
    return Ran.size() >= N;
  }

  DetachedHandOver Env{Start, true};
  std::vector<uint64_t> Ran;
  std::function<void(size_t)> OnTick;
  TGPTimer::TTimerEvent Handler = [this](TGPTimer*) {
    Ran.push_back(Env.Now.load() - Start);
    if (OnTick) OnTick(Ran.size());
  };
  TGPTimer Timer{&Env};
};

TEST(TimerAheadHandOver, TheScheduleCatchUpAndFailuresAreAsOneTickAtATime) {
  struct Case {
    const char* Name;
    uint64_t FirstTickTakes;
    std::vector<uint64_t> Want;
  };
  const Case Cases[] = {
      {"on time", 5, {22, 44, 66, 88, 110, 132, 154}},
      {"a long tick leaves the next one due", 30, {22, 52, 66, 88, 110, 132, 154}},
      {"ten intervals behind are caught up", 242, {22, 264, 264, 264, 264, 264, 264}},
      {"more than ten behind restarts from the present", 243, {22, 265, 287, 309, 331, 353, 375}},
  };
  for (const Case& C : Cases) {
    AheadTicker T;
    T.OnTick = [&](size_t N) {
      if (N == 1) T.Env.Now += C.FirstTickTakes;
      if (N == 3) throw std::runtime_error("tick failed");
    };
    ASSERT_TRUE(T.Env.HandedOver(3)) << C.Name << ": the ticks ahead were not handed over with the first";
    ASSERT_TRUE(T.ServeUntilRan(C.Want.size())) << C.Name;
    EXPECT_EQ(T.Ran, C.Want) << C.Name;
    T.Timer.SetOnTimer(nullptr);
    EXPECT_EQ(T.Env.Handled.load(), 1) << C.Name;
  }
}

TEST(TimerAheadHandOver, AWriteDuringATickHoldsForTheTicksHandedOverWithIt) {
  struct Case {
    const char* Name;
    std::function<void(AheadTicker&)> Stop, Resume;
  };
  const Case Stops[] = {
      {"disabled", [](AheadTicker& T) { T.Timer.Enabled = false; },
       [](AheadTicker& T) {
         T.Timer.Enabled = true;
         T.Timer.SetOnTimer(T.Handler);
       }},
      {"handler removed", [](AheadTicker& T) { T.Timer.SetOnTimer(nullptr); },
       [](AheadTicker& T) { T.Timer.SetOnTimer(T.Handler); }},
      {"application deactivated", [](AheadTicker& T) { T.Timer.AppActivated(false); },
       [](AheadTicker& T) { T.Timer.AppActivated(true); }},
  };
  for (const Case& C : Stops) {
    AheadTicker T;
    T.OnTick = [&](size_t N) {
      if (N == 1) C.Stop(T);
    };
    ASSERT_TRUE(T.Env.HandedOver(3)) << C.Name;
    ASSERT_TRUE(T.ServeUntilRan(1)) << C.Name;
    // The two handed over with it come and go without a tick.
    ASSERT_TRUE(T.Env.ServeTick()) << C.Name;
    ASSERT_TRUE(T.Env.ServeTick()) << C.Name;
    EXPECT_EQ(T.Ran.size(), 1u) << C.Name;
    EXPECT_TRUE(T.Timer.Decide(T.Env.NowMs()).Infinite) << C.Name;
    // Ticking again: one interval after the restart.
    T.OnTick = nullptr;
    const uint64_t Resumed = T.Env.Now.load() - AheadTicker::Start;
    C.Resume(T);
    ASSERT_TRUE(T.ServeUntilRan(2)) << C.Name;
    EXPECT_EQ(T.Ran[1], Resumed + 22) << C.Name;
    T.Timer.SetOnTimer(nullptr);
  }
}

TEST(TimerAheadHandOver, ANewIntervalDuringATickDropsTheTicksHandedOverWithIt) {
  AheadTicker T;
  T.OnTick = [&](size_t N) {
    if (N == 1) T.Timer.SetInterval(30);
  };
  ASSERT_TRUE(T.Env.HandedOver(3));
  ASSERT_TRUE(T.ServeUntilRan(3));
  EXPECT_EQ(T.Ran, (std::vector<uint64_t>{22, 52, 82}));
}

TEST(TimerSchedule, DecisionsFollowTheStateAndTheClock) {
  FrozenTime Env(5000);
  TGPTimer T(&Env);
  T.SetInterval(22);
  EXPECT_TRUE(T.Decide(5000).Infinite);  // disabled
  T.Enabled = true;
  EXPECT_TRUE(T.Decide(5000).Infinite);  // no handler: no time-out even when enabled
  T.SetOnTimer([](TGPTimer*) {});
  EXPECT_FALSE(T.Decide(5000).Infinite);
  EXPECT_EQ(T.Decide(5000).WaitMs, 22);
  EXPECT_EQ(T.Decide(5030).WaitMs, 0);
  T.SetAppActive(false);
  EXPECT_TRUE(T.Decide(5000).Infinite);
  T.SetActiveOnly(false);
  EXPECT_FALSE(T.Decide(5000).Infinite);
  EXPECT_TRUE(T.Enabled);  // switching the rule off never touches Enabled
  T.SetActiveOnly(true);
  EXPECT_FALSE(T.Enabled);  // on again while inactive: disabled
  T.SetOnTimer(nullptr);
  EXPECT_FALSE(T.HasOnTimer());
  EXPECT_THROW(T.SetInterval(-1), plat::ERangeError);
}

TEST(TimerSchedule, ActivationIsOnlyTrackedWhileEnabledAndActiveOnly) {
  FrozenTime Env(0);
  TGPTimer T(&Env);
  int Calls = 0;
  T.OnDeactivate = [&](TGPTimer*) { ++Calls; };
  T.AppActivated(false);
  EXPECT_TRUE(T.GetAppActive());
  EXPECT_EQ(Calls, 0);
  T.Enabled = true;
  T.AppActivated(false);
  EXPECT_FALSE(T.GetAppActive());
  T.AppActivated(false);  // unchanged, but the handler runs again
  EXPECT_EQ(Calls, 2);
}

}  // namespace

#include "platform/app.h"

namespace {

// The real hand-over: ticks arrive through the application loop on the main thread, and an
// exception of a tick reaches the application's handler.
TEST(TimerOnTheApplicationLoop, TicksRunOnTheMainThreadAndFailuresReachTheHandler) {
  plat::App().Initialize();
  int Failures = 0;
  plat::App().SetExceptionHandler([&](std::exception_ptr) { ++Failures; });
  int Ticks = 0;
  bool AllOnMain = true;
  {
    TGPTimer T;
    T.SetInterval(1);
    T.Enabled = true;
    T.SetOnTimer([&](TGPTimer*) {
      AllOnMain = AllOnMain && plat::App().IsMainThread();
      if (++Ticks == 2) throw std::runtime_error("tick failed");
    });
    for (int Guard = 0; Ticks < 4 && Guard < 10000; ++Guard) plat::App().HandleMessage(50);
    T.SetOnTimer(nullptr);
  }
  plat::App().SetExceptionHandler(nullptr);
  EXPECT_GE(Ticks, 4);
  EXPECT_TRUE(AllOnMain);
  EXPECT_EQ(Failures, 1);
}

}  // namespace
