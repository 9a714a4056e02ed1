// The application event loop on SDL2 events (the VCL Application replacement). It owns the
// SDL events/video initialisation (display creates the window on top of it), runs the main
// loop, serves nested modal loops through ProcessMessages, and carries calls from worker
// threads to the main thread: RunOnMainThread blocks its worker until the main loop (or any
// nested modal loop) has run the call, and rethrows in the worker what the call threw.
// Window, key and mouse events are handed to registered handlers (display, input, dialogs).
// The thread that calls Initialize is the main thread. Headless with SDL_VIDEODRIVER=dummy.
// Thread use: RunOnMainThread, PostToMain, Terminate and the handler setters are safe from
// any thread; Run, ProcessMessages, HandleMessage and ServeUntil belong to the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

union SDL_Event;

namespace plat {

struct PendingCallState;

class Application {
 public:
  static Application& Instance();

  // SDL_Init of events and video (idempotent). Raises plat::Exception when SDL fails.
  void Initialize();
  bool Initialized() const;
  // Shuts SDL down (tests); handlers stay registered.
  void Shutdown();
  bool IsMainThread() const;

  // Runs until Terminate: waits for events, dispatches them, serves queued calls, runs the
  // idle handler when the queue is empty. Exceptions escaping handlers go to the exception
  // handler (default: rethrown out of Run).
  void Run();
  // Handles every pending event and queued call, then returns (nested modal loops).
  void ProcessMessages();
  // Waits up to timeoutMs for an event or call, then handles what is pending. False when
  // the wait timed out with nothing to do.
  bool HandleMessage(int32_t timeoutMs);
  void Terminate();
  bool Terminated() const;
  void ResetTerminated();  // tests and restarted loops

  // Blocking call from a worker; runs fn directly on the main thread. Raises in the caller
  // what fn raised. After Shutdown (and for calls still queued at Shutdown) it raises
  // plat::Exception instead of waiting forever.
  void RunOnMainThread(std::function<void()> fn);
  // The same, handed over ahead of time: the main thread runs fn no earlier than notBefore and
  // keeps serving events and other calls until then, waiting for that moment itself (a wake-up
  // of its own, so the hand-over's latency does not delay fn). nextHint, when known, is when the
  // next such call will be due: the main thread then waits until that moment by itself and the
  // next hand-over need not wake it. Called on the main thread, it sleeps until notBefore and
  // runs fn. ReleaseTimedCalls with the same key lets a call that still waits for its moment
  // run at the next chance.
  void RunOnMainThread(std::function<void()> fn, std::chrono::steady_clock::time_point notBefore,
                       const void* releaseKey = nullptr,
                       std::chrono::steady_clock::time_point nextHint = {});
  // A synchronised call whose caller collects the outcome later (HandOver). The main thread
  // marks it done without waking anybody unless the caller already waits for it in Wait.
  class PendingCall {
   public:
    PendingCall() = default;
    // It has run (or the loop was shut down); learnt without a wake-up.
    bool Done() const;
    // Blocks until it has run, then rethrows in the caller what fn threw. Once per call.
    void Wait();

   private:
    friend class Application;
    std::shared_ptr<PendingCallState> state_;
  };
  // As RunOnMainThread with a moment, but returns at once: the caller blocks in Wait on the
  // returned call when it next needs it done (a worker that sleeps until then anyway need not
  // be woken when the call finishes). Called on the main thread, it runs fn before returning.
  PendingCall HandOver(std::function<void()> fn, std::chrono::steady_clock::time_point notBefore,
                       const void* releaseKey = nullptr, std::chrono::steady_clock::time_point nextHint = {});
  void ReleaseTimedCalls(const void* releaseKey);
  // Serves events and queued calls until done() holds, e.g. while stopping a worker that may
  // be blocked in RunOnMainThread (joining it without serving would deadlock). False when
  // timeoutMs (< 0 = no limit) passed first.
  bool ServeUntil(const std::function<bool()>& done, int32_t timeoutMs = -1);
  // Non-blocking: queued for the main loop. Exceptions go to the exception handler.
  void PostToMain(std::function<void()> fn);

  using ExceptionHandler = std::function<void(std::exception_ptr)>;
  void SetExceptionHandler(ExceptionHandler h);
  void HandleException(std::exception_ptr e);

  // Handlers see every SDL event in registration order; returning true consumes it.
  using EventHandler = std::function<bool(const SDL_Event&)>;
  int32_t AddEventHandler(EventHandler h);
  // As AddEventHandler, but ahead of every handler there is (a modal dialog's input).
  int32_t AddEventFilter(EventHandler h);
  void RemoveEventHandler(int32_t id);
  // Called when the queue is empty, as Application.OnIdle: returning true ("done") waits for
  // the next event; false calls it again after the pending events.
  void SetIdleHandler(std::function<bool()> h);

  // Activation (window focus). Handlers get the new state.
  bool IsActive() const;
  void SetActive(bool active);  // from window focus events; tests
  // While held (counted), losing the focus does not deactivate the application: the focus
  // went to one of our own dialogs.
  void HoldActive(bool hold);
  int32_t AddActivationHandler(std::function<void(bool)> h);
  void RemoveActivationHandler(int32_t id);

  // Called when SDL_QUIT arrives (default: Terminate).
  void SetQuitHandler(std::function<void()> h);
  // Called with the window's id when a window's close button is pressed. With a handler set
  // the close button alone never ends the program; without one closing the last window
  // quits, as before.
  void SetCloseHandler(std::function<void(uint32_t windowId)> h);
  // Called on the main loop when the window system may have lost a window of ours (drawing
  // into one failed: it was destroyed from outside, or a request about some window was
  // refused; the handler checks its own window). Default: Terminate, so the program still
  // ends through its normal shutdown instead of being killed by the window system.
  void SetWindowLostHandler(std::function<void()> h);
  // The window system's report, from wherever it arrives (tests may call it too).
  void NoteWindowLost();

  // Puts events into SDL's queue as the window system would (tests, and the close request of
  // a second instance): a quit request, and the window gaining or losing the focus.
  void PostQuit();
  void PostFocus(bool gained);
  // The close button of the window with this id.
  void PostClose(uint32_t windowId);

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  Application();
  ~Application();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

inline Application& App() { return Application::Instance(); }
// Shows or hides the system mouse cursor (the game draws its own).
void ShowSystemCursor(bool show);
inline void RunOnMainThread(std::function<void()> fn) { App().RunOnMainThread(std::move(fn)); }
inline void PostToMain(std::function<void()> fn) { App().PostToMain(std::move(fn)); }
inline void ProcessMessages() { App().ProcessMessages(); }

}  // namespace plat
