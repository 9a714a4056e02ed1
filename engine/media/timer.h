// TGPTimer: the heartbeat of the game. A worker thread of its own sleeps until the next
// scheduled tick and hands the tick to the main thread through the application's blocking
// synchronised call, so every tick handler (and with it all game code) runs on the main thread.
// The schedule does not drift (each tick is due one interval after the previous due time),
// late ticks are caught up back to back, and a backlog of more than ten intervals restarts the
// schedule from the present. It can tick only while the application is active.
// On the real loop the worker hands over the ticks of the next 350 ms in one go, ahead of
// time, and wakes once for them; the main thread runs each at its moment after the check the
// worker's pass would make then (ticking still wanted, the schedule not restarted, not more
// than ten intervals late), so what a tick writes holds for the ticks handed over with it.
//
// Underneath is a 64-bit monotonic millisecond clock, so the schedule survives the wrap of the
// 32-bit multimedia clock. What the two threads share is atomic; the worker is joined when the
// timer is destroyed. The clock, the wait, the hand-over and the exception handler come from a
// TTimerEnvironment, which tests replace to run the schedule in virtual time.
//
// Units: milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "platform/exception.h"
#include "platform/wake_signal.h"

class ETimerError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "ETimerError"; }
};

// Auto-reset event: Set wakes one wait, which clears it.
class TWakeEvent {
 public:
  void Set();
  // Waits until set or until TimeoutMs passed (forever when TimeoutMs < 0); true when set.
  bool WaitFor(int64_t TimeoutMs);
  // Waits until set or until the deadline; true when set.
  bool WaitUntil(std::chrono::steady_clock::time_point Deadline);
  // Clears and reports a pending set without waiting.
  bool TakeIfSet();

 private:
  plat::WakeSignal Signal;
};

class TTimerEnvironment {
 public:
  virtual ~TTimerEnvironment() = default;
  virtual uint64_t NowMs() = 0;
  // Waits on Wake for at most TimeoutMs (without limit when negative); true when it was set.
  virtual bool Wait(TWakeEvent& Wake, int64_t TimeoutMs) = 0;
  // Waits on Wake until the clock reads DueMs; true when it was set. An absolute deadline
  // does not gather the rounding of relative waits.
  virtual bool WaitUntil(TWakeEvent& Wake, uint64_t DueMs) {
    const uint64_t Now = NowMs();
    return Wait(Wake, DueMs > Now ? static_cast<int64_t>(DueMs - Now) : 0);
  }
  // How long before a tick is due its hand-over to the main thread may begin. A woken thread
  // can wait for the processor up to a scheduler tick on a busy machine; handed over this early,
  // the main thread has the tick before it is due and waits for the moment itself, so only its
  // own wake-up counts.
  virtual uint64_t HandOffLeadMs() { return 0; }
  // How far past the first tick of a hand-over the worker may hand the following ones over
  // with it (0: one at a time). Each is checked on the main thread when its moment comes, as
  // the worker's pass would check it, so the worker need wake only once for several ticks.
  virtual uint64_t HandOffAheadMs() { return 0; }
  // Runs Fn on the main thread once the clock reads DueMs and blocks until it ran; rethrows
  // what Fn threw. The main thread keeps serving its loop until then.
  // NextDueMs is when the following tick will be due (the main thread may then wait for it
  // by itself); Key tells one timer's hand-overs from another's.
  virtual void RunOnMainThreadAt(const std::function<void()>& Fn, uint64_t /*DueMs*/, uint64_t /*NextDueMs*/,
                                 const void* /*Key*/) {
    RunOnMainThread(Fn);
  }
  // As RunOnMainThreadAt, but it may return before Fn has run: the function it then returns
  // blocks until Fn has run and rethrows what Fn threw. The worker calls that when it next
  // wakes anyway, so the main thread need not wake it when the tick is done. Empty: Fn ran.
  virtual std::function<void()> HandOverAt(const std::function<void()>& Fn, uint64_t DueMs, uint64_t NextDueMs,
                                           const void* Key) {
    RunOnMainThreadAt(Fn, DueMs, NextDueMs, Key);
    return {};
  }
  // A tick of this key handed over ahead of time and still waiting runs at the next chance (it
  // then finds that the schedule was restarted and does nothing).
  virtual void ReleaseEarlyTick(const void* /*Key*/) {}
  // Called on the thread that creates the timer and at the start of the worker: lets their
  // timed waits end promptly on a busy machine.
  virtual void PrepareThread(bool /*Worker*/) {}
  // Runs Fn on the main thread and blocks until it ran; rethrows what Fn threw.
  virtual void RunOnMainThread(const std::function<void()>& Fn) = 0;
  // The application's exception handler; called on the worker.
  virtual void HandleException(std::exception_ptr E) = 0;
  // Serves calls waiting for the main thread (the destructor does, while it joins the worker).
  virtual void ServeMainThread() {}
  // Reports the application's activation changes to Handler; returns a registration id.
  virtual int32_t WatchActivation(std::function<void(bool Active)> /*Handler*/) { return 0; }
  virtual void UnwatchActivation(int32_t /*Id*/) {}
};

// The real environment: the platform's monotonic clock and application loop.
TTimerEnvironment& DefaultTimerEnvironment();

// What the worker does next, from the schedule alone.
struct TTimerDecision {
  bool Infinite = false;  // wait without a time-out
  int64_t WaitMs = 0;     // > 0: wait at most this long; 0: tick at once
};

class TGPTimer {
 public:
  using TTimerEvent = std::function<void(TGPTimer* Sender)>;
  enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

  // Env must outlive the timer; nullptr takes the default environment.
  explicit TGPTimer(TTimerEnvironment* Env = nullptr);
  // Stops and joins the worker; a tick being handed over finishes first. Not to be destroyed
  // from inside its own tick handler (the worker waits for that very call to return).
  ~TGPTimer();
  TGPTimer(const TGPTimer&) = delete;
  TGPTimer& operator=(const TGPTimer&) = delete;

  int32_t GetInterval() const { return Interval.load(); }
  void SetInterval(int32_t Ms);
  void SetOnTimer(TTimerEvent Handler);
  bool HasOnTimer() const { return TimerAssigned.load(); }
  bool GetAppActive() const { return AppActive.load(); }
  void SetAppActive(bool Active);
  bool GetActiveOnly() const { return ActiveOnly.load(); }
  void SetActiveOnly(bool Value);
  void SetThreadPriority(TThreadPriority P) { Priority = P; }
  TThreadPriority GetThreadPriority() const { return Priority; }
  // NextTick := now + Interval, and the worker re-evaluates at once.
  void Restart();
  uint64_t GetNextTick() const { return NextTick.load(); }

  // The application's activation changed (the window hook's WM_ACTIVATEAPP).
  void AppActivated(bool Active);

  void DoTimer();
  void DoActivate();
  void DoDeactivate();

  // The schedule's choice for a clock reading; may move NextTick to Now (ten-interval rule).
  TTimerDecision Decide(uint64_t Now);

  // Ticking is wanted; a plain flag without a setter, noticed at the worker's next pass.
  std::atomic<bool> Enabled{false};
  TTimerEvent OnActivate;
  TTimerEvent OnDeactivate;

 private:
  void Execute();
  // Hands over the tick due at NextTick and those due within the environment's reach after it.
  void RunTick();
  // On the main thread, at the moment of a tick handed over for schedule Schedule.
  void RunHandedTick(uint32_t Schedule, uint64_t Due);
  // Enabled, active or not asked to be, and a handler assigned.
  bool Ticking() const;
  // Drops the ticks handed over ahead and lets the worker choose again from Next.
  void Reschedule(uint64_t Next);
  // Waits until the ticks handed over have run and hands their exceptions on.
  void FinishTicks();

  TTimerEnvironment& Env;
  std::atomic<int32_t> Interval{20};
  std::atomic<bool> AppActive{true};
  std::atomic<bool> ActiveOnly{true};
  std::atomic<bool> TimerAssigned{false};
  std::atomic<uint64_t> NextTick{0};
  // Counts restarts: a tick handed over before a restart is dropped when its moment comes.
  std::atomic<uint32_t> Restarts{0};
  std::atomic<bool> Terminated{false};
  std::atomic<bool> WorkerFinished{false};
  int32_t ActivationId = 0;
  TTimerEvent OnTimer;  // main thread only
  TThreadPriority Priority = TThreadPriority::Lower;
  // Worker only: the waits for the ticks handed over and not yet collected, in order, and
  // when the first tick not handed over is due.
  std::vector<std::function<void()>> TicksOut;
  uint64_t HandedUntil = 0;
  TWakeEvent WakeEvent;
  std::thread Thread;
};
