#include "engine/media/timer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/delphi.h"
#include "platform/timer_wake.h"

void TWakeEvent::Set() { Signal.Set(); }

bool TWakeEvent::WaitFor(int64_t TimeoutMs) {
  if (TimeoutMs < 0) return Signal.Wait();
  return Signal.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs));
}

bool TWakeEvent::WaitUntil(std::chrono::steady_clock::time_point Deadline) { return Signal.WaitUntil(Deadline); }

bool TWakeEvent::TakeIfSet() { return Signal.TakeIfSet(); }

namespace {

class TRealTimerEnvironment : public TTimerEnvironment {
 public:
  uint64_t NowMs() override { return plat::MonotonicMs(); }
  bool Wait(TWakeEvent& Wake, int64_t TimeoutMs) override { return Wake.WaitFor(TimeoutMs); }
  bool WaitUntil(TWakeEvent& Wake, uint64_t DueMs) override {
    if (!plat::SteadyClockInUse()) return TTimerEnvironment::WaitUntil(Wake, DueMs);
    return Wake.WaitUntil(plat::SteadyTimeOf(DueMs));
  }
  // Two scheduler ticks (4 ms at 250 Hz) and a margin: a hand-over that waited for the
  // processor still arrives before the tick is due.
  uint64_t HandOffLeadMs() override { return plat::SteadyClockInUse() ? 10 : 0; }
  // The worker's own wake-up costs as much as the main thread's: at the game's 22 ms it wakes
  // once for sixteen ticks. A tick's failure reaches the exception handler when the worker
  // next wakes, within this much.
  uint64_t HandOffAheadMs() override { return plat::SteadyClockInUse() ? 350 : 0; }
  void RunOnMainThreadAt(const std::function<void()>& Fn, uint64_t DueMs, uint64_t NextDueMs,
                         const void* Key) override {
    if (!plat::SteadyClockInUse()) return plat::RunOnMainThread(Fn);
    plat::App().RunOnMainThread(Fn, plat::SteadyTimeOf(DueMs), Key, plat::SteadyTimeOf(NextDueMs));
  }
  std::function<void()> HandOverAt(const std::function<void()>& Fn, uint64_t DueMs, uint64_t NextDueMs,
                                   const void* Key) override {
    if (!plat::SteadyClockInUse()) {
      plat::RunOnMainThread(Fn);
      return {};
    }
    plat::Application::PendingCall Call =
        plat::App().HandOver(Fn, plat::SteadyTimeOf(DueMs), Key, plat::SteadyTimeOf(NextDueMs));
    return [Call]() mutable { Call.Wait(); };
  }
  void ReleaseEarlyTick(const void* Key) override { plat::App().ReleaseTimedCalls(Key); }
  void PrepareThread(bool Worker) override {
    if (Worker) plat::MakeWakeupsPrompt(plat::TimerThreadRole::Worker);
    else if (plat::App().IsMainThread()) plat::MakeWakeupsPrompt(plat::TimerThreadRole::Main);
  }
  void RunOnMainThread(const std::function<void()>& Fn) override { plat::RunOnMainThread(Fn); }
  void HandleException(std::exception_ptr E) override { plat::App().HandleException(E); }
  void ServeMainThread() override {
    if (plat::App().IsMainThread()) plat::ProcessMessages();
  }
  int32_t WatchActivation(std::function<void(bool)> Handler) override {
    return plat::App().AddActivationHandler(std::move(Handler));
  }
  void UnwatchActivation(int32_t Id) override { plat::App().RemoveActivationHandler(Id); }
};

}  // namespace

TTimerEnvironment& DefaultTimerEnvironment() {
  static TRealTimerEnvironment Env;
  return Env;
}

TGPTimer::TGPTimer(TTimerEnvironment* AEnv) : Env(AEnv ? *AEnv : DefaultTimerEnvironment()) {
  NextTick = Env.NowMs() + static_cast<uint64_t>(Interval.load());
  ActivationId = Env.WatchActivation([this](bool Active) { AppActivated(Active); });
  Env.PrepareThread(false);
  // Started last: the worker must see its timer complete.
  Thread = std::thread([this] { Execute(); });
}

TGPTimer::~TGPTimer() {
  Enabled = false;
  Restart();
  Terminated = true;
  WakeEvent.Set();
  Env.UnwatchActivation(ActivationId);
  // The worker may be waiting for the main thread to take a tick: keep serving until it ends.
  while (!WorkerFinished.load()) {
    Env.ServeMainThread();
    std::this_thread::yield();
  }
  Thread.join();
}

void TGPTimer::SetInterval(int32_t Ms) {
  if (Ms < 0) plat::RaiseRangeError();
  if (Ms == Interval.load()) return;
  Interval = Ms;
  Restart();
}

void TGPTimer::SetOnTimer(TTimerEvent Handler) {
  OnTimer = std::move(Handler);
  TimerAssigned = static_cast<bool>(OnTimer);
  Restart();
}

void TGPTimer::SetAppActive(bool Active) {
  if (Active == AppActive.load()) return;
  AppActive = Active;
  Restart();
}

void TGPTimer::SetActiveOnly(bool Value) {
  if (Value == ActiveOnly.load()) return;
  ActiveOnly = Value;
  if (Value && !AppActive.load()) Enabled = false;
}

void TGPTimer::Restart() {
  NextTick = Env.NowMs() + static_cast<uint64_t>(Interval.load());
  ++Restarts;
  WakeEvent.Set();
  // A tick already handed over for the old schedule would otherwise still run when due.
  Env.ReleaseEarlyTick(this);
}

void TGPTimer::AppActivated(bool Active) {
  if (!Enabled.load() || !ActiveOnly.load()) return;
  SetAppActive(Active);
  if (AppActive.load()) {
    DoActivate();
  } else {
    DoDeactivate();
  }
}

void TGPTimer::DoTimer() {
  if (Terminated.load()) return;
  if (OnTimer) OnTimer(this);
}

void TGPTimer::DoActivate() {
  if (OnActivate) OnActivate(this);
}

void TGPTimer::DoDeactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

TTimerDecision TGPTimer::Decide(uint64_t Now) {
  TTimerDecision D;
  if (!Enabled.load() || (ActiveOnly.load() && !AppActive.load()) || !TimerAssigned.load()) {
    D.Infinite = true;
    return D;
  }
  const uint64_t Due = NextTick.load();
  if (Due > Now) {
    D.WaitMs = static_cast<int64_t>(Due - Now);
    return D;
  }
  // More than ten intervals behind: drop the backlog and start again from the present.
  if (static_cast<int64_t>(Now - Due) > 10 * static_cast<int64_t>(Interval.load()))
    NextTick = Env.NowMs();
  D.WaitMs = 0;
  return D;
}

bool TGPTimer::Ticking() const {
  return Enabled.load() && (!ActiveOnly.load() || AppActive.load()) && TimerAssigned.load();
}

void TGPTimer::Execute() {
  Env.PrepareThread(true);
  while (!Terminated.load()) {
    if (!TicksOut.empty()) {
      // Sleeping until the next hand-over is also the wait for the ticks handed over last,
      // which as good as always have run by then; they may have changed the state, so the
      // next tick is chosen only once they are in.
      const uint64_t Lead = Env.HandOffLeadMs();
      Env.WaitUntil(WakeEvent, HandedUntil > Lead ? HandedUntil - Lead : 0);
      FinishTicks();
      continue;
    }
    const TTimerDecision D = Decide(Env.NowMs());
    bool Woken = false;
    if (D.Infinite) {
      Woken = Env.Wait(WakeEvent, -1);
    } else if (D.WaitMs > 0) {
      const uint64_t Due = NextTick.load();
      const uint64_t Lead = std::min<uint64_t>(Env.HandOffLeadMs(), static_cast<uint64_t>(D.WaitMs));
      Woken = Env.WaitUntil(WakeEvent, Due - Lead);
      // The schedule moved during the wait (without a wake): choose again.
      if (!Woken && !Terminated.load() && Lead > 0 && NextTick.load() != Due) continue;
    }
    if (Terminated.load()) break;
    if (Woken) continue;
    // With a lead the tick is handed over early and starts when it is due.
    RunTick();
  }
  FinishTicks();
  WorkerFinished = true;
}

void TGPTimer::FinishTicks() {
  // Taken first: a handler may not see the list half collected.
  std::vector<std::function<void()>> Waits;
  Waits.swap(TicksOut);
  for (const auto& Wait : Waits) {
    try {
      Wait();
    } catch (...) {
      try {
        Env.HandleException(std::current_exception());
      } catch (...) {
        // The handler's own failure must not end the heartbeat.
      }
    }
  }
  Waits.clear();
  // Kept for the next hand-over: no allocation per tick.
  if (TicksOut.empty()) TicksOut.swap(Waits);
}

void TGPTimer::RunTick() {
  const uint32_t Schedule = Restarts.load();
  const uint64_t Due = NextTick.load();
  const uint64_t Step = static_cast<uint64_t>(Interval.load());
  if (!TimerAssigned.load()) {
    NextTick = Due + Step;
    return;
  }
  // The ticks due within the environment's reach go together; the main thread advances the
  // schedule as each one runs.
  // A few at most: each holds a call state until the worker collects it.
  constexpr uint64_t kMostAtOnce = 16;
  const uint64_t Count = Step > 0 ? std::min(1 + Env.HandOffAheadMs() / Step, kMostAtOnce) : 1;
  HandedUntil = Due + Count * Step;
  for (uint64_t I = 0; I < Count && Restarts.load() == Schedule; ++I) {
    const uint64_t TickDue = Due + I * Step;
    try {
      std::function<void()> Wait = Env.HandOverAt([this, Schedule, TickDue] { RunHandedTick(Schedule, TickDue); },
                                                  TickDue, TickDue + Step, this);
      if (Wait) TicksOut.push_back(std::move(Wait));
    } catch (...) {
      try {
        Env.HandleException(std::current_exception());
      } catch (...) {
        // The handler's own failure must not end the heartbeat.
      }
      return;
    }
    // A tick that ran at once may have changed the schedule: the rest is chosen again.
    if (TicksOut.empty()) {
      HandedUntil = 0;
      return;
    }
  }
  // Restarted while handing over: what went after the restart's release must not wait for
  // its moment either.
  if (Restarts.load() != Schedule) Env.ReleaseEarlyTick(this);
}

void TGPTimer::RunHandedTick(uint32_t Schedule, uint64_t Due) {
  // Restarted while the tick waited for its moment: as though the wait had been woken.
  if (Restarts.load() != Schedule) return;
  // The worker's pass for this tick, made now: a tick that is no longer wanted waits for the
  // worker to choose again, and one more than ten intervals late starts the schedule afresh.
  if (!Ticking()) {
    Reschedule(Due);
    return;
  }
  const uint64_t Step = static_cast<uint64_t>(Interval.load());
  const uint64_t Now = Env.NowMs();
  if (Now > Due && static_cast<int64_t>(Now - Due) > 10 * static_cast<int64_t>(Step)) {
    Reschedule(Now + Step);
  } else {
    // Due one interval after the previous due time, however long this tick takes.
    NextTick = Due + Step;
  }
  DoTimer();
}

void TGPTimer::Reschedule(uint64_t Next) {
  NextTick = Next;
  ++Restarts;
  WakeEvent.Set();
  Env.ReleaseEarlyTick(this);
}
