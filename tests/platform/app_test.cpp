#include "platform/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/exception.h"

namespace {

ZV_DECLARE_EXCEPTION(EGPWorkerError, plat::Exception);

// A deadlocked call must fail the test, not hang it: 10 s is far beyond any real wait.
constexpr int32_t kDeadlockMs = 10000;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app().Initialize();
    app().ResetTerminated();
    app().SetExceptionHandler(nullptr);
    app().ProcessMessages();  // nothing left from an earlier test
  }
  void TearDown() override { app().SetExceptionHandler(nullptr); }
  static plat::Application& app() { return plat::App(); }

  // Joins the worker while serving calls; on a deadlock, shuts the loop down so the worker's
  // call fails and the thread can still be joined.
  static void JoinServing(std::thread& t, std::atomic<bool>& finished) {
    const bool ok = app().ServeUntil([&] { return finished.load(); }, kDeadlockMs);
    if (!ok) {
      app().Shutdown();
      t.join();
      app().Initialize();
      FAIL() << "synchronised call deadlocked";
    }
    t.join();
  }
};

TEST_F(AppTest, WorkerCallRunsOnTheMainThreadAndBlocksUntilDone) {
  const auto mainId = std::this_thread::get_id();
  std::atomic<bool> finished{false};
  std::thread::id ranOn;
  int value = 0;
  bool sawValueAfterReturn = false;
  std::thread worker([&] {
    app().RunOnMainThread([&] {
      ranOn = std::this_thread::get_id();
      value = 42;
    });
    sawValueAfterReturn = value == 42;  // the call has finished when it returns
    finished = true;
  });
  JoinServing(worker, finished);
  EXPECT_EQ(ranOn, mainId);
  EXPECT_TRUE(sawValueAfterReturn);
}

TEST_F(AppTest, ExceptionThrownInTheCallReachesTheWorkerWithItsClass) {
  std::atomic<bool> finished{false};
  std::string caughtClass, caughtMessage;
  bool caughtStd = false;
  std::thread worker([&] {
    try {
      app().RunOnMainThread([] { throw EGPWorkerError("bad frame"); });
    } catch (const plat::Exception& e) {
      caughtClass = e.ClassName();
      caughtMessage = e.Message();
    }
    try {
      app().RunOnMainThread([] { throw std::out_of_range("index"); });
    } catch (const std::out_of_range&) {
      caughtStd = true;
    }
    finished = true;
  });
  JoinServing(worker, finished);
  EXPECT_EQ(caughtClass, "EGPWorkerError");
  EXPECT_EQ(caughtMessage, "bad frame");
  EXPECT_TRUE(caughtStd);
}

TEST_F(AppTest, NestedModalLoopServesCallsWhileTheOuterCallWaits) {
  // The main thread sits in a modal loop started from a posted task (a dialog opened by a
  // handler); a worker's call must still be served there.
  std::atomic<bool> finished{false};
  std::atomic<bool> served{false};
  bool modalEnded = false;
  app().PostToMain([&] {
    modalEnded = app().ServeUntil([&] { return served.load(); }, kDeadlockMs);
  });
  std::thread worker([&] {
    app().RunOnMainThread([&] { served = true; });
    finished = true;
  });
  JoinServing(worker, finished);
  app().ProcessMessages();
  EXPECT_TRUE(modalEnded) << "the nested loop never saw the call";
}

TEST_F(AppTest, ManyWorkersConcurrently) {
  constexpr int kWorkers = 8, kCalls = 50;
  std::atomic<int> done{0};
  int counter = 0;  // only touched on the main thread
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) app().RunOnMainThread([&] { ++counter; });
      ++done;
    });
  const bool ok = app().ServeUntil([&] { return done.load() == kWorkers; }, kDeadlockMs);
  if (!ok) app().Shutdown();
  for (auto& t : workers) t.join();
  if (!ok) app().Initialize();
  ASSERT_TRUE(ok) << "deadlock";
  EXPECT_EQ(counter, kWorkers * kCalls);
}

// The frame timer's way: the worker hands a call over, sleeps on something else and only then
// collects it. The main thread marks it done without anybody waiting for it; what it threw
// still reaches the worker, once.
TEST_F(AppTest, AHandedOverCallIsFoundDoneLaterAndWhatItThrewReachesTheWorker) {
  std::atomic<bool> ran{false}, finished{false};
  std::promise<void> served;
  bool doneBeforeWait = false, caught = false, rethrownTwice = false;
  std::thread worker([&] {
    auto call = app().HandOver(
        [&] {
          ran = true;
          throw EGPWorkerError("late");
        },
        std::chrono::steady_clock::now());
    served.get_future().wait();
    doneBeforeWait = call.Done();
    try {
      call.Wait();
    } catch (const EGPWorkerError&) {
      caught = true;
    }
    try {
      call.Wait();
    } catch (...) {
      rethrownTwice = true;
    }
    finished = true;
  });
  const bool ok = app().ServeUntil([&] { return ran.load(); }, kDeadlockMs);
  served.set_value();
  JoinServing(worker, finished);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(doneBeforeWait) << "the call ran, but the worker did not learn it without waiting";
  EXPECT_TRUE(caught);
  EXPECT_FALSE(rethrownTwice);
}

TEST_F(AppTest, CallFromTheMainThreadRunsDirectly) {
  bool ran = false;
  app().RunOnMainThread([&] { ran = true; });  // no loop running: would deadlock if queued
  EXPECT_TRUE(ran);
  EXPECT_THROW(app().RunOnMainThread([] { throw EGPWorkerError("direct"); }), EGPWorkerError);
  // Handed over for a moment ahead: it sleeps until then and runs.
  const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  bool early = true;
  app().RunOnMainThread([&] { early = std::chrono::steady_clock::now() < at; }, at);
  EXPECT_FALSE(early);
  // Handed over without waiting: it has run when the hand-over returns.
  auto call = app().HandOver([] { throw EGPWorkerError("handed"); }, {});
  EXPECT_TRUE(call.Done());
  EXPECT_THROW(call.Wait(), EGPWorkerError);
}

TEST_F(AppTest, ACallHandedOverAheadWaitsForItsMomentWhileTheLoopServesOthers) {
  std::atomic<bool> finished{false};
  std::vector<std::string> order;  // main thread only
  bool early = true;
  const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  std::promise<void> handing;
  std::thread worker([&] {
    handing.set_value();
    app().RunOnMainThread(
        [&] {
          early = std::chrono::steady_clock::now() < at;
          order.push_back("timed");
        },
        at);
    finished = true;
  });
  handing.get_future().wait();
  app().PostToMain([&] { order.push_back("posted"); });
  JoinServing(worker, finished);
  EXPECT_FALSE(early);
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "timed"}));
}

TEST_F(AppTest, ACallAnnouncedByThePreviousOneRunsAtItsMoment) {
  // The first call tells when the second will be due: the main loop waits for that moment by
  // itself and the second hand-over does not wake it. Both still run, neither early.
  std::atomic<bool> finished{false};
  const auto first = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
  const auto second = first + std::chrono::milliseconds(30);
  std::vector<bool> early;  // main thread only
  std::thread worker([&] {
    app().RunOnMainThread([&] { early.push_back(std::chrono::steady_clock::now() < first); }, first, nullptr, second);
    app().RunOnMainThread([&] { early.push_back(std::chrono::steady_clock::now() < second); }, second);
    finished = true;
  });
  JoinServing(worker, finished);
  EXPECT_EQ(early, (std::vector<bool>{false, false}));
}

TEST_F(AppTest, ReleasingTimedCallsRunsOnlyThoseOfTheKey) {
  const auto never = std::chrono::steady_clock::now() + std::chrono::hours(1);
  int keyA = 0, keyB = 0;
  std::atomic<bool> ranA{false}, ranB{false};
  std::thread a([&] { app().RunOnMainThread([&] { ranA = true; }, never, &keyA); });
  std::thread b([&] { app().RunOnMainThread([&] { ranB = true; }, never, &keyB); });
  // The calls may still be on their way into the queue: release on every round.
  EXPECT_TRUE(app().ServeUntil([&] { app().ReleaseTimedCalls(&keyA); return ranA.load(); }, kDeadlockMs));
  EXPECT_FALSE(ranB);
  EXPECT_TRUE(app().ServeUntil([&] { app().ReleaseTimedCalls(&keyB); return ranB.load(); }, kDeadlockMs));
  if (!ranA || !ranB) app().Shutdown();
  a.join();
  b.join();
  if (!ranA || !ranB) app().Initialize();
}

TEST_F(AppTest, PostedCallsRunInOrderAndTheirExceptionsGoToTheHandler) {
  std::vector<int> order;
  std::vector<std::string> errors;
  app().SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const plat::Exception& x) {
      errors.push_back(x.Message());
    }
  });
  for (int i = 0; i < 5; ++i) app().PostToMain([&order, i] { order.push_back(i); });
  app().PostToMain([] { throw EGPWorkerError("posted"); });
  app().PostToMain([&] { order.push_back(99); });
  app().ProcessMessages();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
  EXPECT_EQ(errors, (std::vector<std::string>{"posted"}));
}

TEST_F(AppTest, WithoutAHandlerAPostedExceptionIsNotLost) {
  app().PostToMain([] { throw EGPWorkerError("surfaced"); });
  EXPECT_THROW(app().ProcessMessages(), EGPWorkerError);
}

// Ends a Run that does not end by itself, so a broken loop fails instead of hanging.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> g(lock_);
          if (!cv_.wait_for(g, std::chrono::milliseconds(kDeadlockMs), [this] { return stop_; })) {
            fired_ = true;
            plat::App().Terminate();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

TEST_F(AppTest, RunEndsOnTerminateFromAWorker) {
  Watchdog dog;
  std::promise<void> running;
  app().PostToMain([&] { running.set_value(); });
  std::thread stopper([&] {
    running.get_future().wait();  // Run is serving
    plat::App().Terminate();
  });
  app().Run();
  stopper.join();
  EXPECT_TRUE(app().Terminated());
}

TEST_F(AppTest, IdleHandlerRunsUntilDoneAndQuitEndsRun) {
  Watchdog dog;
  int idle = 0;
  app().SetIdleHandler([&] {
    if (++idle < 3) return false;  // keep going, as a game loop does
    if (idle == 3) app().PostQuit();  // the window's close request
    return true;
  });
  app().Run();
  app().SetIdleHandler(nullptr);
  EXPECT_FALSE(dog.Fired()) << "Run did not end on the quit request";
  EXPECT_EQ(idle, 3);
}

// While a worker keeps calling (the frame timer's ticks) the loop waits for its calls
// without the window system; window events must still come through, and every call is
// served promptly.
TEST_F(AppTest, EventsComeThroughWhileAWorkerKeepsCalling) {
  Watchdog dog;
  std::atomic<int> seen{0}, calls{0};
  app().SetQuitHandler([&] { ++seen; });
  std::atomic<bool> stop{false}, tickerDone{false};
  std::thread ticker([&] {
    while (!stop.load()) {
      app().RunOnMainThread([&] { ++calls; });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    tickerDone = true;
  });
  std::thread sender([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      app().PostQuit();  // a window event, from outside the loop
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.load() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app().Terminate();
  });
  app().Run();
  sender.join();
  stop = true;
  JoinServing(ticker, tickerDone);
  app().SetQuitHandler(nullptr);
  EXPECT_FALSE(dog.Fired());
  EXPECT_EQ(seen.load(), 3);
  EXPECT_GT(calls.load(), 5);
}

TEST_F(AppTest, EventHandlersSeeEventsAndAConsumerStopsTheChain) {
  int first = 0, second = 0;
  const int32_t a = app().AddEventHandler([&](const SDL_Event&) {
    ++first;
    return true;
  });
  const int32_t b = app().AddEventHandler([&](const SDL_Event&) {
    ++second;
    return false;
  });
  bool quitSeen = false;
  app().SetQuitHandler([&] { quitSeen = true; });
  app().PostQuit();
  app().ProcessMessages();
  EXPECT_TRUE(quitSeen);
  EXPECT_FALSE(app().Terminated());  // the quit handler decides
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  app().RemoveEventHandler(a);
  app().PostQuit();
  app().ProcessMessages();
  EXPECT_EQ(second, 1);
  app().RemoveEventHandler(b);
  app().SetQuitHandler(nullptr);
}

TEST_F(AppTest, AWindowsCloseButtonGoesToTheCloseHandlerAndALostWindowEndsTheLoop) {
  std::vector<uint32_t> closed;
  app().SetCloseHandler([&](uint32_t id) { closed.push_back(id); });
  app().PostClose(7);
  app().ProcessMessages();
  EXPECT_EQ(closed, std::vector<uint32_t>{7});
  EXPECT_FALSE(app().Terminated()) << "the handler decides";
  app().SetCloseHandler(nullptr);

  // A lost window: the handler runs on the loop, once per report; without one, the loop ends.
  int lost = 0;
  app().SetWindowLostHandler([&] { ++lost; });
  app().NoteWindowLost();
  app().NoteWindowLost();
  app().ProcessMessages();
  app().ProcessMessages();
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(app().Terminated());
  app().SetWindowLostHandler(nullptr);
  app().NoteWindowLost();
  app().ProcessMessages();
  EXPECT_TRUE(app().Terminated());
  app().ResetTerminated();
}

TEST_F(AppTest, FocusEventsDriveActivation) {
  std::vector<bool> seen;
  const int32_t id = app().AddActivationHandler([&](bool a) { seen.push_back(a); });
  app().PostFocus(false);
  app().ProcessMessages();
  EXPECT_FALSE(app().IsActive());
  app().PostFocus(true);
  app().ProcessMessages();
  EXPECT_TRUE(app().IsActive());
  // Focus passing from one of our windows to another stays active throughout.
  app().PostFocus(false);
  app().PostFocus(true);
  app().ProcessMessages();
  EXPECT_TRUE(app().IsActive());
  app().RemoveActivationHandler(id);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(AppTest, ShutdownFailsWaitingCallsInsteadOfLeavingWorkersBlocked) {
  std::promise<void> queued;
  std::string error;
  std::thread worker([&] {
    try {
      queued.set_value();
      app().RunOnMainThread([] {});
    } catch (const plat::Exception& e) {
      error = e.Message();
    }
  });
  queued.get_future().wait();
  // The call may still be on its way into the queue; shutting down covers both orders.
  app().Shutdown();
  worker.join();
  app().Initialize();
  EXPECT_EQ(error, "Application closed before the call ran");
}

}  // namespace
