/*
 * Checks HttpClient against a real HTTP server on the loopback address, which each HttpTest starts
 * in a thread of its own. Some handlers hold back or stretch their reply until the test sets a
 * flag, shared under lock and signalled through released. Time limits run on a fake clock that the
 * Pump callback moves forward, so they pass without real waiting. Whether the library loads late
 * is checked in a second process, started from this same program.
 */
#include "platform/http.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/support/temp_dir.h"

namespace {

// Searches the list of files mapped into this process, as Linux reports it, so the answer doesn't
// depend on what HttpLibraryLoaded says.
bool CurlMapped() {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find("libcurl") != std::string::npos;
}

// Run in a fresh copy of this program (LoadedWithTheFirstRequest), where nothing has made a
// request yet, before any test: returns a bit for each check that failed.
int RunLoadProbe() {
  // Bit 1 means loaded too early, 2 that the request succeeded, 4 not loaded afterwards. The sum
  // is the exit code: 3 would mean the first two checks failed.
  int failed = 0;
  plat::HttpClient client;
  if (plat::HttpLibraryLoaded() || CurlMapped()) failed |= 1;
  try {
    client.TimeOut = 2000;
    client.Get("http://127.0.0.1:1/");  // nothing listens there
    // Reached only if Get returns instead of raising.
    failed |= 2;
  } catch (const plat::EHttpError&) {
  }
  if (!plat::HttpLibraryLoaded() || !CurlMapped()) failed |= 4;
  return failed;
}

// The initializer runs before main and so before any test. In the probe process _Exit ends the
// program right here, without destructors or test output; a normal run just stores false. Globals
// of other source files may not be constructed yet at this point, so the probe must not depend on
// them.
[[maybe_unused]] const bool gProbeChild = [] {
  if (const char* v = std::getenv("ZV_HTTP_LOAD_PROBE"); v && *v == '1') std::_Exit(RunLoadProbe());
  return false;
}();

// The HTTP library and its two dozen dependencies load with the first request, not with the
// program. Checked in a fresh process, since a test before may have loaded it into this one.
TEST(HttpLibrary, LoadedWithTheFirstRequest) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("ZV_HTTP_LOAD_PROBE", "1", 1);
    ::execl("/proc/self/exe", "http-load-probe", static_cast<char*>(nullptr));
    // Reached only if the program could not be started again. Without it the child would carry on
    // as a second test run.
    std::_Exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The exit code means something only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  const int failed = WEXITSTATUS(status);
  // 127 has all three bits set, so when the probe doesn't start, the checks below fail too; this
  // message names the real cause.
  EXPECT_NE(failed, 127) << "the probe did not start";
  EXPECT_FALSE(failed & 1) << "the library was loaded before the first request";
  EXPECT_FALSE(failed & 2) << "a request to a closed port succeeded";
  EXPECT_FALSE(failed & 4) << "the first request did not load the library";
}

// A loopback server; /hang holds the reply until the test releases it.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::App().Initialize();
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no", "text/plain");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> g(lock);
      // The condition is checked under the lock, so a release that came before the wait is not
      // missed. Ten seconds bound the wait if none comes.
      released.wait_for(g, std::chrono::seconds(10), [this] { return release; });
      res.set_content("late", "text/plain");
    });
    server.Get("/needs-loop", [this](const httplib::Request&, httplib::Response& res) {
      // Answers only once the client's main loop has run a posted call.
      std::unique_lock<std::mutex> g(lock);
      const bool served =
          released.wait_for(g, std::chrono::seconds(10), [this] { return loopRan; });
      res.set_content(served ? "served" : "starved", "text/plain");
    });
    server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      // Sent in chunks without a declared length, so the client can't know the size beforehand.
      // Returning false ends the stream once the test is over.
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](size_t, httplib::DataSink& sink) {
                                         if (Released()) return false;
                                         const std::string chunk(4096, 'e');
                                         return sink.write(chunk.data(), chunk.size());
                                       });
    });
    server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        if (Released()) return false;
        // Real time, not the fake clock: one byte about every 20 ms keeps the connection from
        // going quiet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return sink.write("t", 1);
      });
    });
    // A request to a proxy carries the full address as its target, so the pattern accepts anything
    // before the last part.
    server.Get(R"(.*/proxied)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("via proxy", "text/plain");
    });
    // The system picks a free port. It must be known before the thread starts, because Url builds
    // addresses from it.
    port = server.bind_to_any_port("127.0.0.1");
    // The loop below waits until the server runs, so that TearDown can't stop it before it has
    // started.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    {
      // Handlers still waiting must be let go before the server is stopped; otherwise join would
      // wait for them, up to their ten seconds.
      std::lock_guard<std::mutex> g(lock);
      release = true;
    }
    released.notify_all();
    server.stop();
    thread.join();
  }
  // Called from server threads while TearDown writes the flag, hence the lock.
  bool Released() {
    std::lock_guard<std::mutex> g(lock);
    return release;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex lock;
  std::condition_variable released;
  // This flag and the next are guarded by lock: the test thread sets them and the handlers read
  // them.
  bool release = false;
  bool loopRan = false;
};

TEST_F(HttpTest, GetReturnsStatusAndBodyAndCountsPackets) {
  plat::HttpClient c;
  EXPECT_EQ(c.Get(Url("/ok")), 200);
  EXPECT_EQ(c.Body(), "hello");
  EXPECT_EQ(c.Get(Url("/missing")), 404);  // a status is not a transport error
  EXPECT_EQ(c.Body(), "no");
  int64_t last = 0;
  int packets = 0;
  c.OnPacket = [&](int64_t received) {
    // OnPacket gets the running total, not the size of the packet, so it has to grow with each
    // call and end at the full length.
    EXPECT_GT(received, last);
    last = received;
    ++packets;
  };
  EXPECT_EQ(c.Get(Url("/big")), 200);
  EXPECT_EQ(last, 300000);
  EXPECT_EQ(c.BytesReceived(), 300000);
  EXPECT_GE(packets, 1);
}

TEST_F(HttpTest, TheMainLoopKeepsRunningDuringAGet) {
  // Queued before the request. Get blocks this thread until the reply comes, and the reply waits
  // for loopRan, so it can succeed only if Get itself runs the posted call. Otherwise the handler
  // gives up after ten seconds and answers starved.
  plat::App().PostToMain([this] {
    std::lock_guard<std::mutex> g(lock);
    loopRan = true;
    released.notify_all();
  });
  plat::HttpClient c;
  EXPECT_EQ(c.Get(Url("/needs-loop")), 200);
  EXPECT_EQ(c.Body(), "served");
}

TEST_F(HttpTest, InactivityTimeOutOnTheInjectedClock) {
  plat::FakeClock clock(1000);
  plat::ScopedClock use(clock);
  plat::HttpClient c;
  c.TimeOut = 5000;
  int pumps = 0;
  c.Pump = [&] {
    ++pumps;
    clock.Advance(1000);  // each pump, a second passes with no data
  };
  try {
    c.Get(Url("/hang"));
    FAIL() << "no time-out";
  } catch (const plat::EHttpError& e) {
    EXPECT_EQ(e.Message(), "Time-out");
  }
  // With 5000 allowed and 1000 passing per pump, the limit is reached at the fifth; the range
  // leaves room for where in the loop the check is made.
  EXPECT_GE(pumps, 5);
  EXPECT_LE(pumps, 7);
}

TEST_F(HttpTest, AbortFromThePumpEndsTheGet) {
  plat::HttpClient c;
  // The abort comes from inside Get, which calls Pump while it waits for the reply.
  c.Pump = [&] { c.Abort(); };
  EXPECT_THROW(c.Get(Url("/hang")), plat::EHttpError);
  // The client is usable again afterwards.
  c.Pump = nullptr;
  // Pump had to be cleared first, or it would abort this request too. The earlier abort must not
  // carry over to a new one.
  EXPECT_EQ(c.Get(Url("/ok")), 200);
}

TEST_F(HttpTest, NestedGetOnTheSameClientIsRefused) {
  plat::HttpClient c;
  bool refused = false;
  c.Pump = [&] {
    // The error is caught inside the callback, so it can't end the outer Get, which must still
    // finish with its own reply.
    try {
      c.Get(Url("/ok"));
    } catch (const plat::EHttpError&) {
      refused = true;
    }
  };
  EXPECT_EQ(c.Get(Url("/big")), 200);
  EXPECT_TRUE(refused);
}

TEST_F(HttpTest, ExplicitProxyOnlyTheEnvironmentIsIgnored) {
  // Both spellings of the variable are set, pointing to a port where nothing listens.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  plat::HttpClient c;
  EXPECT_EQ(c.Get(Url("/ok")), 200);  // would fail through the bogus proxy
  c.ProxyHost = "127.0.0.1";
  c.ProxyPort = port;  // our server plays the proxy: the request must reach it
  // Names ending in .invalid never resolve, so the reply can only have come through the proxy.
  EXPECT_EQ(c.Get("http://example.invalid/proxied"), 200);
  EXPECT_EQ(c.Body(), "via proxy");
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
}

TEST_F(HttpTest, TransportFailuresAndRefusedUrlsRaise) {
  plat::HttpClient c;
  // Only web addresses are accepted: a local file or an FTP address raises the same error as a
  // failed connection.
  EXPECT_THROW(c.Get("file:///etc/passwd"), plat::EHttpError);
  EXPECT_THROW(c.Get("ftp://127.0.0.1/"), plat::EHttpError);
  c.TimeOut = 2000;
  EXPECT_THROW(c.Get("http://127.0.0.1:1/"), plat::EHttpError);  // nothing listens on port 1
  EXPECT_THROW(c.Get("not a url"), plat::EHttpError);
}

TEST_F(HttpTest, FileModeWritesTheBodyAndAFailureLeavesNoPartialFile) {
  zvtest::TempDir dir;
  plat::HttpClient c;
  c.FileMode = true;
  c.FileName = dir / "update.bin";
  EXPECT_EQ(c.Get(Url("/big")), 200);
  EXPECT_EQ(plat::FileSize(c.FileName), 300000);
  // The body goes to the file alone and is not kept in memory as well.
  EXPECT_TRUE(c.Body().empty());
  c.FileName = dir / "broken.bin";
  c.Pump = [&] { c.Abort(); };
  EXPECT_THROW(c.Get(Url("/hang")), plat::EHttpError);
  EXPECT_FALSE(plat::FileExists(dir / "broken.bin"));
  c.FileName = dir / "no/such/folder/x";
  // Without the abort, the failure below must come from the missing folder. It is raised as
  // EHttpError too, so callers need only one handler.
  c.Pump = nullptr;
  EXPECT_THROW(c.Get(Url("/ok")), plat::EHttpError);
}

// A hostile server must not fill memory or disk: a cap on the body, checked against the
// declared length up front and against what arrives without one.
TEST_F(HttpTest, ABodyPastTheCapFailsTheTransfer) {
  // The cap is inclusive: 300000 lets /big through and 299999 does not, and 5 is just enough for
  // hello. Zero allows no body at all, and -1 sets no limit.
  struct Case {
    const char* path;
    int64_t cap;
    bool fits;
  } cases[] = {
      {"/big", 300000, true}, {"/big", 299999, false}, {"/endless", 100000, false},
      {"/ok", 0, false},      {"/ok", -1, true},       {"/ok", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
    plat::HttpClient client;
    client.MaxBytes = c.cap;
    if (c.fits) {
      EXPECT_EQ(client.Get(Url(c.path)), 200);
      continue;
    }
    try {
      client.Get(Url(c.path));
      ADD_FAILURE() << "no error";
    } catch (const plat::EHttpError& e) {
      EXPECT_EQ(e.Message(), "The reply is too large");
    }
    // Data that would cross the cap must not be counted. For /endless, 24 chunks of 4096 make
    // 98304, and the next would pass 100000.
    EXPECT_LE(client.BytesReceived(), std::max<int64_t>(c.cap, 0));
  }
}

// A byte now and then never trips the inactivity time-out; the deadline ends it.
TEST_F(HttpTest, ADeadlineEndsATrickleThatNeverGoesQuiet) {
  plat::FakeClock clock(1000);
  plat::ScopedClock use(clock);
  plat::HttpClient c;
  c.TimeOut = 5000;
  // Shorter than TimeOut, and a matter of total time: at 100 per pump it is reached after 30
  // pumps, however many bytes arrive.
  c.Deadline = 3000;
  int pumps = 0;
  c.Pump = [&] {
    ++pumps;
    clock.Advance(100);
  };
  try {
    c.Get(Url("/trickle"));
    FAIL() << "no deadline";
  } catch (const plat::EHttpError& e) {
    EXPECT_EQ(e.Message(), "The transfer took too long");
  }
  EXPECT_GE(pumps, 30);
  EXPECT_LE(pumps, 32);
  EXPECT_GT(c.BytesReceived(), 0);
}

// File mode writes only into a new file: an existing file or a link planted under the name
// fails the transfer and is left exactly as it was.
TEST_F(HttpTest, FileModeNeverWritesThroughALinkOrOverAFile) {
  zvtest::TempDir dir;
  const std::string victim = dir / "victim.txt";
  plat::WriteFile(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), (dir / "link.bin").c_str()), 0);
  // The link points to the victim, so writing through it would change the same file as writing
  // over it directly. Reading the victim afterwards covers both cases.
  for (const std::string& name : {std::string("link.bin"), std::string("victim.txt")}) {
    SCOPED_TRACE(name);
    plat::HttpClient c;
    c.FileMode = true;
    c.FileName = dir / name;
    EXPECT_THROW(c.Get(Url("/big")), plat::EHttpError);
    EXPECT_EQ(plat::ReadFile(victim), "precious");
  }
  // lstat looks at the link itself, not at its target, and so shows that it was neither removed
  // nor replaced by a file.
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(HttpTest, HostsInTheBypassListGoDirectAndAnIPv6ProxyIsReached) {
  plat::HttpClient c;
  c.ProxyHost = "127.0.0.1";
  c.ProxyPort = 1;  // nothing listens there
  c.TimeOut = 2000;
  // The failure proves that the proxy is really used; the same request then succeeds once the host
  // is in the list.
  EXPECT_THROW(c.Get(Url("/ok")), plat::EHttpError);
  c.NoProxy = "localhost,127.0.0.1";
  EXPECT_EQ(c.Get(Url("/ok")), 200);

  httplib::Server proxy;
  proxy.Get(R"(.*/proxied)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("v6", "text/plain");
  });
  const int v6 = proxy.bind_to_any_port("::1");
  // The skip leaves the function, so it has to come before the thread is started: destroying a
  // thread that was not joined would end the program.
  if (v6 <= 0) GTEST_SKIP() << "no IPv6 loopback here";
  std::thread t([&] { proxy.listen_after_bind(); });
  while (!proxy.is_running()) std::this_thread::yield();
  // The address must work both bare and in the brackets it needs inside a URL.
  for (const char* host : {"::1", "[::1]"}) {
    plat::HttpClient p;
    p.ProxyHost = host;
    p.ProxyPort = v6;
    EXPECT_EQ(p.Get("http://example.invalid/proxied"), 200) << host;
    EXPECT_EQ(p.Body(), "v6");
  }
  // Stopping makes the listening call return; without it join would never come back.
  proxy.stop();
  t.join();
}

}  // namespace
