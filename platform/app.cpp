#include "platform/app.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "platform/input.h"
#include "platform/wake_signal.h"
#include "platform/window_outside.h"
#include "platform/x11_input_watch.h"

namespace plat {

// What a call's worker learns its outcome from. The main thread marks it finished without a
// wake-up unless the worker said it is waiting (the worker may sleep on something else until
// it next looks, and then finds it finished without anybody's help).
struct PendingCallState {
  std::atomic<bool> finished{false};
  std::atomic<bool> watching{false};  // the worker waits on `done`
  WakeSignal done;
  std::exception_ptr error;  // written before `finished`, read after it
};

namespace {

using Clock = std::chrono::steady_clock;

// On the main thread (or the shutting-down one): the outcome, then the wake-up only a waiting
// worker needs. Whoever finds `finished` set may reuse the state at once, so nothing but the
// wake-up touches it after that.
void FinishCall(PendingCallState& c, std::exception_ptr error) {
  c.error = std::move(error);
  c.finished.store(true);
  if (c.watching.load()) c.done.Set();
}

// SDL is asked for window-system input at most this often: the loop comes round again when a
// call has run, and right after a look only SDL's own queue is read.
constexpr auto kLookEvery = std::chrono::milliseconds(5);
// Pumped at least this often even when the X connection is quiet: SDL also pumps for itself
// (signals turned into quit requests, joystick hot-plug, the screen saver's keep-alive).
constexpr auto kPumpAtLeastEvery = std::chrono::milliseconds(250);

struct Task {
  std::function<void()> fn;
  std::shared_ptr<PendingCallState> call;  // null for PostToMain
  Clock::time_point notBefore{};    // the epoch: at once
  const void* releaseKey = nullptr;
  Clock::time_point nextHint{};     // when the next timed call will be due (the epoch: unknown)
};

}  // namespace

struct Application::Impl {
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<bool> sdlReady{false};
  bool x11 = false;  // SDL drives an X server
  std::atomic<bool> terminated{false};
  std::atomic<bool> active{true};
  std::atomic<bool> closed{false};
  std::atomic<int32_t> activeHolds{0};
  uint32_t wakeEvent = 0;  // SDL user event that only wakes the loop

  std::mutex queueLock;
  WakeSignal queueSignal;  // the main thread's wait for calls (SDL's own wait aside)
  std::deque<Task> queue;
  // Under queueLock: while the main thread waits on queueSignal, when it wakes by itself. A
  // timed call due no earlier needs no wake-up: the main thread finds it then.
  Clock::time_point waitingUntil = Clock::time_point::max();
  Clock::time_point expectedCall{};  // main thread only: the next timed call's announced moment

  std::mutex handlerLock;
  int32_t nextId = 1;
  std::vector<std::pair<int32_t, EventHandler>> eventHandlers;
  std::vector<std::pair<int32_t, std::function<void(bool)>>> activationHandlers;
  ExceptionHandler exceptionHandler;
  std::function<bool()> idleHandler;
  std::function<void()> quitHandler;
  std::function<void(uint32_t)> closeHandler;
  std::function<void()> windowLostHandler;
  std::atomic<bool> windowLost{false};

  // The main thread waits in SDL (for window events too) or, while calls keep coming (the
  // frame timer's ticks), on queueSignal alone: waking it there costs no window-system
  // round trip, and the window events are taken when the call has run.
  std::atomic<bool> inSdlWait{false};
  std::chrono::steady_clock::time_point lastCall{};  // main thread only
  std::chrono::steady_clock::time_point lastLook{};  // main thread only: input last looked for
  std::chrono::steady_clock::time_point lastPump{};  // main thread only: SDL last pumped
  XInputWatch xInput;                                // main thread only: SDL's X connection

  // Under queueLock: waits on queueSignal until the deadline or pred(now), telling posters when
  // it will wake by itself. Each look reads the clock once.
  template <class Pred>
  void WaitQueue(std::unique_lock<std::mutex>& g, Clock::time_point until, Pred pred) {
    waitingUntil = until;
    for (auto now = Clock::now(); !pred(now) && now < until; now = Clock::now()) {
      g.unlock();
      queueSignal.WaitUntil(until);
      g.lock();
    }
    waitingUntil = Clock::time_point::max();
  }

  void Wake() {
    queueSignal.Set();
    // Seen as false only when the main thread, not yet waiting in SDL, will still find the
    // queued call before it does (it sets the flag before it looks at the queue).
    if (sdlReady.load() && inSdlWait.load()) {
      SDL_Event e{};
      e.type = wakeEvent;
      SDL_PushEvent(&e);
    }
  }

  // The first task whose moment has come; a timed one still waiting keeps its place.
  bool PopTask(Task& out, Clock::time_point now) {
    std::lock_guard<std::mutex> g(queueLock);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->notBefore > now) continue;
      out = std::move(*it);
      queue.erase(it);
      return true;
    }
    return false;
  }

  // Under queueLock.
  size_t ReadyLocked(Clock::time_point now) const {
    return static_cast<size_t>(
        std::count_if(queue.begin(), queue.end(), [&](const Task& t) { return t.notBefore <= now; }));
  }
  // Under queueLock: the earliest moment of a waiting timed task (max when none).
  Clock::time_point NextTimedLocked() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Task& t : queue) next = std::min(next, t.notBefore);
    return next;
  }

  bool QueueEmpty() {
    std::lock_guard<std::mutex> g(queueLock);
    return queue.empty();
  }
  bool Ready() {
    std::lock_guard<std::mutex> g(queueLock);
    return ReadyLocked(Clock::now()) > 0;
  }

  // Fails every waiting call so no worker blocks forever after shutdown.
  void AbandonCalls() {
    std::deque<Task> left;
    {
      std::lock_guard<std::mutex> g(queueLock);
      left.swap(queue);
    }
    for (auto& t : left)
      if (t.call) FinishCall(*t.call, std::make_exception_ptr(Exception("Application closed before the call ran")));
  }
};

Application& Application::Instance() {
  static Application app;
  return app;
}

Application::Application() : impl_(std::make_unique<Impl>()) {}

Application::~Application() = default;

namespace {

// Xlib's error handler type, without Xlib's header: only the fields read here.
struct XErrorFacts {
  int type;
  void* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};
using XErrorHandler = int (*)(void*, XErrorFacts*);
using XSetErrorHandlerFn = XErrorHandler (*)(XErrorHandler);

XErrorHandler previousXErrorHandler = nullptr;

// A window destroyed by another client makes every later drawing request fail with BadWindow
// (3) or BadDrawable (9); the window system's default answer to those ends the process on
// the spot. They become a lost-window notice instead; other errors go on as before.
int OnXError(void* display, XErrorFacts* error) {
  constexpr unsigned char kBadWindow = 3;
  constexpr unsigned char kBadDrawable = 9;
  if (error != nullptr && (error->error_code == kBadWindow || error->error_code == kBadDrawable)) {
    Application::Instance().NoteWindowLost();
    return 0;
  }
  return previousXErrorHandler != nullptr ? previousXErrorHandler(display, error) : 0;
}

// Only when SDL drives X11, whose library it has loaded by now.
void WatchXErrors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  auto set = reinterpret_cast<XSetErrorHandlerFn>(dlsym(x11, "XSetErrorHandler"));
  if (set != nullptr) {
    const XErrorHandler previous = set(&OnXError);
    if (previous != &OnXError) previousXErrorHandler = previous;
  }
  dlclose(x11);
}

}  // namespace

void Application::Initialize() {
  if (impl_->sdlReady.load()) return;
  {
    const InputMethodStartGuard inputMethod;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_VIDEO) != 0)
      throw Exception(std::string("Cannot initialise SDL: ") + SDL_GetError());
  }
  WatchXErrors();
  const char* driver = SDL_GetCurrentVideoDriver();
  impl_->x11 = driver != nullptr && std::string_view(driver) == "x11";
  impl_->wakeEvent = SDL_RegisterEvents(1);
  if (impl_->wakeEvent == static_cast<uint32_t>(-1)) throw Exception("No SDL user events left");
  impl_->mainThread = std::this_thread::get_id();
  impl_->closed.store(false);
  impl_->sdlReady.store(true);
  // Calls queued before SDL came up still need a wake-up through SDL now.
  if (!impl_->QueueEmpty()) impl_->Wake();
}

bool Application::Initialized() const { return impl_->sdlReady.load(); }

void Application::Shutdown() {
  {
    std::lock_guard<std::mutex> g(impl_->queueLock);
    impl_->closed.store(true);
  }
  impl_->AbandonCalls();
  impl_->xInput.Detach();
  if (impl_->sdlReady.exchange(false)) SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_VIDEO);
}

bool Application::IsMainThread() const { return std::this_thread::get_id() == impl_->mainThread; }

void Application::HandleException(std::exception_ptr e) {
  ExceptionHandler h;
  {
    std::lock_guard<std::mutex> g(impl_->handlerLock);
    h = impl_->exceptionHandler;
  }
  if (h) {
    h(e);
  } else {
    std::rethrow_exception(e);
  }
}

namespace {

void RunTask(Application& app, Task& t) {
  if (t.call) {
    std::exception_ptr error;
    try {
      t.fn();
    } catch (...) {
      error = std::current_exception();
    }
    FinishCall(*t.call, std::move(error));
    return;
  }
  try {
    t.fn();
  } catch (...) {
    app.HandleException(std::current_exception());
  }
}

}  // namespace

void Application::ProcessMessages() {
  if (impl_->windowLost.exchange(false)) {
    std::function<void()> h;
    {
      std::lock_guard<std::mutex> g(impl_->handlerLock);
      h = impl_->windowLostHandler;
    }
    try {
      if (h) h();
      else Terminate();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
  if (impl_->sdlReady.load()) {
    // Focus moving between two of our windows (the game and a dialog) comes as a loss and a
    // gain in one batch; only a loss without a gain deactivates the application.
    bool focusGained = false, focusLost = false;
    // Asking the window system costs system calls: SDL pumps when its X connection may hold
    // something (or it has not for a while, or it drives no X server); an open joystick is
    // read on every look. Events other threads posted are in SDL's queue already.
    const auto now = std::chrono::steady_clock::now();
    if (now - impl_->lastLook >= kLookEvery) {
      impl_->lastLook = now;
      if (!impl_->xInput.Attached() || now - impl_->lastPump >= kPumpAtLeastEvery || impl_->xInput.MayHaveInput()) {
        impl_->lastPump = now;
        SDL_PumpEvents();
        impl_->xInput.Pumped();
      } else if (SDL_NumJoysticks() > 0) {
        SDL_JoystickUpdate();
      }
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      if (e.type == impl_->wakeEvent) continue;
      if (e.type == SDL_QUIT) {
        std::function<void()> q;
        {
          std::lock_guard<std::mutex> g(impl_->handlerLock);
          q = impl_->quitHandler;
        }
        if (q) q();
        else Terminate();
      }
      if (e.type == SDL_WINDOWEVENT) {
        // Every window of ours shares SDL's one connection: the first one tells which.
        if (impl_->x11 && !impl_->xInput.Attached()) impl_->xInput.Attach(SDL_GetWindowFromID(e.window.windowID));
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focusGained = true;
        // A window of ours that has gone (a closed dialog) takes no focus away any more.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
            (e.window.windowID == 0 || SDL_GetWindowFromID(e.window.windowID) != nullptr))
          focusLost = true;
        // A window destroyed from outside first goes away from the screen and the focus;
        // nothing draws into a hidden or unfocused game to notice it otherwise.
        if ((e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) &&
            WindowGone(e.window.windowID))
          NoteWindowLost();
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          std::function<void(uint32_t)> c;
          {
            std::lock_guard<std::mutex> g(impl_->handlerLock);
            c = impl_->closeHandler;
          }
          if (c) c(e.window.windowID);
        }
      }
      std::vector<std::pair<int32_t, EventHandler>> handlers;
      {
        std::lock_guard<std::mutex> g(impl_->handlerLock);
        handlers = impl_->eventHandlers;  // a handler may add or remove handlers
      }
      for (auto& [id, h] : handlers) {
        try {
          if (h(e)) break;
        } catch (...) {
          HandleException(std::current_exception());
        }
      }
    }
    if (focusGained) SetActive(true);
    else if (focusLost) SetActive(false);
  }
  // Serve calls queued up to now; calls queued by these tasks wait for the next round, so a
  // task that keeps posting cannot starve the events.
  const auto now = Clock::now();
  size_t n;
  {
    std::lock_guard<std::mutex> g(impl_->queueLock);
    n = impl_->ReadyLocked(now);
  }
  Task t;
  while (n-- > 0 && impl_->PopTask(t, now)) {
    if (t.call) impl_->lastCall = now;
    if (t.nextHint != Clock::time_point{}) impl_->expectedCall = t.nextHint;
    RunTask(*this, t);
    // Two ticks both due (one catching up) have the window events taken between them.
    if (t.releaseKey != nullptr) break;
  }
}

bool Application::HandleMessage(int32_t timeoutMs) {
  // Calls a moment ago: the next one is near, and window events can wait for it this long.
  constexpr auto kCallsFlowing = std::chrono::milliseconds(100);
  constexpr int32_t kEventWaitMs = 30;
  // One look at the queue, under one lock and one clock reading: whether a call is due, and
  // when the earliest one that waits for its moment is.
  Clock::time_point start, timed;
  bool pending;
  {
    std::lock_guard<std::mutex> g(impl_->queueLock);
    start = Clock::now();
    pending = impl_->ReadyLocked(start) > 0;
    timed = impl_->NextTimedLocked();
  }
  if (!pending && timed != Clock::time_point::max()) {
    // A call handed over ahead of time: the main thread waits for its moment itself, on the
    // queue's signal with an absolute deadline (window events wait for it; it is near).
    auto until = timed;
    if (timeoutMs >= 0) until = std::min(until, start + std::chrono::milliseconds(timeoutMs));
    std::unique_lock<std::mutex> g(impl_->queueLock);
    impl_->WaitQueue(g, until, [&](Clock::time_point now) {
      pending = impl_->ReadyLocked(now) > 0;
      return pending || impl_->NextTimedLocked() < timed || impl_->terminated.load();
    });
  } else if (!pending) {
    if (impl_->sdlReady.load() && std::chrono::steady_clock::now() - impl_->lastCall < kCallsFlowing) {
      // Events already in SDL's queue (posted by this thread) are not kept waiting.
      const bool queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
      const int32_t wait = queued ? 0 : timeoutMs < 0 ? kEventWaitMs : std::min(timeoutMs, kEventWaitMs);
      const auto now = Clock::now();
      auto until = now + std::chrono::milliseconds(wait);
      // The next tick was announced: wake for it without being told.
      if (impl_->expectedCall > now) until = std::min(until, impl_->expectedCall);
      std::unique_lock<std::mutex> g(impl_->queueLock);
      impl_->WaitQueue(g, until, [&](Clock::time_point now) {
        pending = impl_->ReadyLocked(now) > 0;
        return pending || impl_->NextTimedLocked() < until || impl_->terminated.load();
      });
    } else if (impl_->sdlReady.load()) {
      impl_->inSdlWait.store(true);
      if (impl_->QueueEmpty())
        pending = (timeoutMs < 0 ? SDL_WaitEvent(nullptr) : SDL_WaitEventTimeout(nullptr, timeoutMs)) != 0;
      impl_->inSdlWait.store(false);
      pending = pending || impl_->Ready();
    } else {
      std::unique_lock<std::mutex> g(impl_->queueLock);
      auto ready = [&](Clock::time_point) { return !impl_->queue.empty() || impl_->terminated.load(); };
      impl_->WaitQueue(g, timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs),
                       ready);
      pending = impl_->ReadyLocked(Clock::now()) > 0;
    }
  }
  ProcessMessages();
  return pending;
}

void Application::Run() {
  while (!impl_->terminated.load()) {
    ProcessMessages();
    if (impl_->terminated.load()) break;
    std::function<bool()> idle;
    {
      std::lock_guard<std::mutex> g(impl_->handlerLock);
      idle = impl_->idleHandler;
    }
    bool done = true;
    if (idle) {
      try {
        done = idle();
      } catch (...) {
        HandleException(std::current_exception());
      }
    }
    if (impl_->terminated.load()) break;
    if (done) HandleMessage(-1);
  }
}

void Application::Terminate() {
  impl_->terminated.store(true);
  impl_->Wake();
}

bool Application::Terminated() const { return impl_->terminated.load(); }

void Application::ResetTerminated() { impl_->terminated.store(false); }

void Application::RunOnMainThread(std::function<void()> fn) { RunOnMainThread(std::move(fn), Clock::time_point{}); }

void Application::RunOnMainThread(std::function<void()> fn, Clock::time_point notBefore,
                                  const void* releaseKey, Clock::time_point nextHint) {
  // On the main thread the hand-over runs fn at once; its failure is rethrown here as well.
  HandOver(std::move(fn), notBefore, releaseKey, nextHint).Wait();
}

Application::PendingCall Application::HandOver(std::function<void()> fn, Clock::time_point notBefore,
                                               const void* releaseKey, Clock::time_point nextHint) {
  // A few call states per worker thread, each reused once nobody else holds it: the frame
  // timer hands over one call per tick, up to sixteen at a time.
  thread_local std::array<std::shared_ptr<PendingCallState>, 16> reusable;
  std::shared_ptr<PendingCallState>* spare = nullptr;
  for (auto& state : reusable)
    if (!state || state.use_count() == 1) {
      spare = &state;
      break;
    }
  PendingCall call;
  if (spare == nullptr) {
    call.state_ = std::make_shared<PendingCallState>();
  } else {
    if (!*spare) *spare = std::make_shared<PendingCallState>();
    call.state_ = *spare;
  }
  PendingCallState& c = *call.state_;
  c.error = nullptr;
  c.watching.store(false);
  c.finished.store(false);
  c.done.TakeIfSet();  // a wake-up the last call's worker did not need
  if (IsMainThread()) {
    std::exception_ptr error;
    try {
      std::this_thread::sleep_until(notBefore);
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    FinishCall(c, std::move(error));
    return call;
  }
  bool quiet;
  {
    std::lock_guard<std::mutex> g(impl_->queueLock);
    // Checked under the queue lock, so Shutdown's AbandonCalls sees every call queued before.
    if (impl_->closed.load()) throw Exception("Application closed before the call ran");
    impl_->queue.push_back(Task{std::move(fn), call.state_, notBefore, releaseKey, nextHint});
    quiet = notBefore != Clock::time_point{} && notBefore >= impl_->waitingUntil;
  }
  if (!quiet) impl_->Wake();
  return call;
}

bool Application::PendingCall::Done() const { return state_ == nullptr || state_->finished.load(); }

void Application::PendingCall::Wait() {
  if (state_ == nullptr) return;
  PendingCallState& c = *state_;
  if (!c.finished.load()) {
    // Said before the last look, so a main thread that finishes after it wakes this one.
    c.watching.store(true);
    while (!c.finished.load()) c.done.Wait();
  }
  const std::exception_ptr error = std::exchange(c.error, nullptr);
  state_.reset();
  if (error) std::rethrow_exception(error);
}

bool Application::ServeUntil(const std::function<bool()>& done, int32_t timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    ProcessMessages();
    if (done()) return true;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
      return false;
    // Short waits: done() may turn true without any event (a thread simply ending).
    HandleMessage(5);
  }
}

void Application::ReleaseTimedCalls(const void* releaseKey) {
  {
    std::lock_guard<std::mutex> g(impl_->queueLock);
    for (Task& t : impl_->queue)
      if (releaseKey != nullptr && t.releaseKey == releaseKey) t.notBefore = Clock::time_point{};
  }
  impl_->Wake();
}

void Application::PostToMain(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(impl_->queueLock);
    impl_->queue.push_back(Task{std::move(fn), nullptr});
  }
  impl_->Wake();
}

void Application::SetExceptionHandler(ExceptionHandler h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  impl_->exceptionHandler = std::move(h);
}

int32_t Application::AddEventHandler(EventHandler h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  const int32_t id = impl_->nextId++;
  impl_->eventHandlers.emplace_back(id, std::move(h));
  return id;
}

int32_t Application::AddEventFilter(EventHandler h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  const int32_t id = impl_->nextId++;
  impl_->eventHandlers.emplace(impl_->eventHandlers.begin(), id, std::move(h));
  return id;
}

void Application::RemoveEventHandler(int32_t id) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  auto& v = impl_->eventHandlers;
  v.erase(std::remove_if(v.begin(), v.end(), [id](const auto& p) { return p.first == id; }), v.end());
}

void Application::SetIdleHandler(std::function<bool()> h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  impl_->idleHandler = std::move(h);
}

bool Application::IsActive() const { return impl_->active.load(); }

void Application::SetActive(bool active) {
  if (!active && impl_->activeHolds.load() > 0) return;
  if (impl_->active.exchange(active) == active) return;
  std::vector<std::pair<int32_t, std::function<void(bool)>>> handlers;
  {
    std::lock_guard<std::mutex> g(impl_->handlerLock);
    handlers = impl_->activationHandlers;
  }
  for (auto& [id, h] : handlers) h(active);
}

void Application::HoldActive(bool hold) {
  if (hold) ++impl_->activeHolds;
  else if (impl_->activeHolds.load() > 0) --impl_->activeHolds;
}

int32_t Application::AddActivationHandler(std::function<void(bool)> h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  const int32_t id = impl_->nextId++;
  impl_->activationHandlers.emplace_back(id, std::move(h));
  return id;
}

void Application::RemoveActivationHandler(int32_t id) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  auto& v = impl_->activationHandlers;
  v.erase(std::remove_if(v.begin(), v.end(), [id](const auto& p) { return p.first == id; }), v.end());
}

void Application::SetQuitHandler(std::function<void()> h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  impl_->quitHandler = std::move(h);
}

void Application::SetCloseHandler(std::function<void(uint32_t)> h) {
  const bool set = static_cast<bool>(h);
  {
    std::lock_guard<std::mutex> g(impl_->handlerLock);
    impl_->closeHandler = std::move(h);
  }
  // SDL reads the hint when the close arrives.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, set ? "0" : "1");
}

void Application::SetWindowLostHandler(std::function<void()> h) {
  std::lock_guard<std::mutex> g(impl_->handlerLock);
  impl_->windowLostHandler = std::move(h);
}

void Application::NoteWindowLost() {
  // Called from inside the window system's library: only a flag and a wake-up of the loop
  // (which may be waiting for an event that the lost window never sends).
  impl_->windowLost.store(true);
  impl_->Wake();
}

void ShowSystemCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Application::PostQuit() {
  if (!impl_->sdlReady.load()) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void Application::PostFocus(bool gained) {
  if (!impl_->sdlReady.load()) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

void Application::PostClose(uint32_t windowId) {
  if (!impl_->sdlReady.load()) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = windowId;
  SDL_PushEvent(&e);
}

}  // namespace plat
