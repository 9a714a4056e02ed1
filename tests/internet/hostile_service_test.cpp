// The library against a hostile or tampered service: the loopback server plays the maker's
// service and every bad variant of it. Each case must end with a clear answer (a failure
// value, the file listed as failed), leave nothing outside the download folder and no partial
// file inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internet/com_class.h"
#include "internet/files.h"
#include "internet/service_operations.h"
#include "internet/support/loopback_server.h"
#include "internet/support/scoped_env.h"
#include "internet/transfer_limits.h"
#include "internet/world_top_list.h"
#include "platform/files.h"
#include "tests/internet/support/top_list_fixture.h"

namespace {

using Route = std::function<void(const httplib::Request&, httplib::Response&)>;

// Runs the whole client against a server on the loopback address. The handlers are registered once
// and forward to listRoute, fileRoute and replyRoute, so a test changes the service's behaviour by
// assigning another Route between calls, without restarting the server.
class HostileService : public zvtest::TopListFixture {
 protected:
  void SetUp() override {
    TopListFixture::SetUp();
    http.server.Get("/cgi-bin/get_updt.pl",
                    [this](const httplib::Request& q, httplib::Response& r) { listRoute(q, r); });
    http.server.Get(R"(/files/(.+))",
                    [this](const httplib::Request& q, httplib::Response& r) { fileRoute(q, r); });
    http.server.Get("/cgi-bin/get_last.pl",
                    [this](const httplib::Request& q, httplib::Response& r) { replyRoute(q, r); });
    http.server.Get("/cgi-bin/check_internet.pl",
                    [this](const httplib::Request& q, httplib::Response& r) { replyRoute(q, r); });
    // The server starts before the setup is built, because the setup needs its port.
    http.Start();
    ASSERT_EQ(GetInternetGameClassObject(CLSID_InternetGame, plat::IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory_)),
              plat::S_OK);
    ASSERT_EQ(
        factory_->CreateInstance(nullptr, IID_IInternetGame, reinterpret_cast<void**>(&game_)),
        plat::S_OK);
    WordBool ok = kWordFalse;
    ASSERT_EQ(game_->InitInternet(&ok), plat::S_OK);
    ASSERT_EQ(ok, kWordTrue);
    // InitInternet installs the default setup, so the loopback address and the short time-out have
    // to be set after it.
    TInternetSetupText s = DefaultInternetSetup();
    s.Host = "127.0.0.1";
    s.Port = http.Port();
    s.TimeOut = kTimeOut;
    s.DownloadDir = Downloads().string();
    TInternetSetup r;
    FromText(s, r);
    game_->SetInternetSetup(r);
    FreeRecord(r);
    // The top-list client has a time-out field of its own, which is shortened here as well.
    ServicesTopList()->HttpClient.TimeOut = kTimeOut;
  }
  void TearDown() override {
    // Raised before the server stops, so that running body providers give up. An endless Stream
    // could otherwise keep a server thread busy during the shutdown.
    stop_ = true;
    http.Stop();
    if (game_) {
      game_->DoneInternet();
      game_->Release();
    }
    TopListFixture::TearDown();
  }

  std::filesystem::path Downloads() const { return dir_ / "UpDate"; }
  // Everything in a folder but the registry store, sorted.
  static std::vector<std::string> Listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      // Comparing only the start of the name also leaves out side files of the store, whose names
      // merely begin with registry.db.
      if (n.rfind("registry.db", 0) != 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Any other name in the fixture's folder means that something was written outside the download
  // folder. Both folders must exist by the time of the call.
  void ExpectNothingEscaped() {
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"UpDate", "html"}));
  }
  // Searches the targets the server has recorded so far. The tests use it to prove that a request
  // was not made.
  bool Requested(const std::string& what) {
    const auto t = http.Targets();
    return std::any_of(t.begin(), t.end(),
                       [&](const std::string& s) { return s.find(what) != std::string::npos; });
  }

  // ---- variants of a reply
  static Route Plain(std::string body, int status = 200) {
    // Body and status are captured by value, because the Route is called long after this function
    // has returned.
    return [body, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/plain");
    };
  }
  // Chunked, without a length: `total` bytes of `fill` (forever when < 0), a chunk every `everyMs`.
  Route Stream(int64_t total, int everyMs = 0, size_t chunk = 16384) {
    return [this, total, everyMs, chunk](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream",
          [this, total, everyMs, chunk](size_t offset, httplib::DataSink& sink) {
            // Returning false aborts the response, which is how an endless stream ends at
            // TearDown.
            if (stop_) return false;
            // The offset counts the bytes already sent. Stream(5000) writes min(16384, 5000) =
            // 5000 bytes on the first call and finishes properly on the second, so the client gets
            // a complete body that is merely too long.
            if (total >= 0 && static_cast<int64_t>(offset) >= total) {
              sink.done();
              return true;
            }
            // The first chunk goes out at once and later ones wait. A gap of 30 ms stays well
            // below the 300 ms inactivity limit, so only the limit on the whole request, 6 * 300 =
            // 1800 ms, can stop a trickle. Stream(100, 30, 1) would need about 2970 ms.
            if (everyMs > 0 && offset > 0)
              std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
            size_t n = chunk;
            if (total >= 0) n = std::min<size_t>(n, static_cast<size_t>(total) - offset);
            const std::string data(n, 'x');
            return sink.write(data.data(), data.size());
          });
    };
  }
  // A declared length, of which only `sent` bytes come before the connection drops.
  Route Cut(size_t declared, size_t sent) {
    return [this, declared, sent](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(declared, "application/octet-stream",
                               [this, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                 // Cut(1000, 500) announces 1000 bytes, sends 500 on the first
                                 // call and fails on the second, so the client sees the connection
                                 // close early. With equal arguments the full body arrives.
                                 if (stop_ || offset >= sent) return false;
                                 const std::string data(sent - offset, 'x');
                                 return sink.write(data.data(), data.size());
                               });
    };
  }
  static Route Redirect() {
    return [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.2/elsewhere/f.bin");
      // The body is itself a well-formed list line, so a client that read it in spite of the
      // redirect status would count one entry and fail the test.
      res.set_content("f.bin||F||C||1||free||0.00||127.0.0.2/elsewhere/||10||\r\n", "text/plain");
    };
  }
  // Builds one line of the update list with fields separated by "||". An empty digest leaves its
  // field out altogether, so such an entry ends after the size.
  static std::string Entry(const std::string& name, const std::string& size,
                           const std::string& digest = "") {
    return name + "||Title " + name + "||C" + name + "||1||free||0.00||127.0.0.1/files/||" + size +
           "||" + (digest.empty() ? "" : digest + "||") + "\r\n";
  }

  static constexpr int32_t kTimeOut = 300;  // inactivity; the whole request gets six times that
  zvtest::ScopedEnv env_{zvtest::ScopedEnv::WithoutProxy()};
  zvtest::LoopbackServer http;
  // Atomic because the test thread sets it while server threads read it.
  std::atomic<bool> stop_{false};
  Route listRoute = Plain("");
  Route fileRoute = Plain("", 404);
  Route replyRoute = Plain("");
  plat::IClassFactory* factory_ = nullptr;
  IInternetGame* game_ = nullptr;
};

TEST_F(HostileService, TheUpdateListIsBoundedAndOnlyWellFormedEntriesCount) {
  std::string manyEntries;
  // Three times the permitted number, so the count has to be cut down to kMaxUpdateEntries.
  for (int i = 0; i < 3 * kMaxUpdateEntries; ++i)
    manyEntries += Entry("f" + std::to_string(i) + ".bin", "1");
  // The list must fit under the byte cap. Otherwise the reply would be refused as a whole and the
  // entry cap would go untested.
  ASSERT_LT(static_cast<int64_t>(manyEntries.size()), kMaxReplyBytes);
  // This valid entry closes each list of bad ones. A count of 1 then shows that bad entries are
  // skipped one by one and do not spoil the rest of the list.
  const std::string good = Entry("ok.bin", "10");
  // A count of -1 means that the reply as a whole was refused; other values are the number of
  // entries kept.
  struct Case {
    const char* what;
    Route list;
    int32_t count;
  } cases[] = {
      {"endless list", Stream(-1), -1},
      {"declared larger than the cap", Cut(2 * kMaxReplyBytes, 100), -1},
      {"one piece at a time, never ending", Stream(-1, 30, 1), -1},
      {"cut in the middle", Cut(1000, 500), -1},
      {"500 with a list in its body", Plain(good, 500), -1},
      {"404 with a body", Plain("<html>Not found</html>", 404), -1},
      {"redirect to another host", Redirect(), -1},
      {"names reaching out or hidden",
       Plain(Entry("../x.bin", "1") + Entry("/tmp/x.bin", "1") + Entry("C:x.bin", "1") +
             Entry("a\\x.bin", "1") + Entry("x\x01.bin", "1") + Entry(".x.bin", "1") +
             Entry("..", "1") + Entry(std::string(256, 'n'), "1") + good),
       1},
      {"sizes that would turn the check off",
       Plain(Entry("a.bin", "99999999999") + Entry("b.bin", "-1") + Entry("c.bin", "") +
             Entry("d.bin", "1e3") + Entry("e.bin", std::to_string(kMaxUpdateFileBytes + 1)) +
             good),
       1},
      {"malformed digests",
       Plain(Entry("a.bin", "10", "xyz") + Entry("b.bin", "10", std::string(63, 'a')) + good), 1},
      {"thousands of entries", Plain(manyEntries), kMaxUpdateEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listRoute = c.list;
    // No case expects 0, so a call that leaves the count untouched is noticed.
    int32_t count = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(game_->CheckUpdates(&count), plat::S_OK);
    // The margin is wide compared with the 1.8 seconds allowed for a whole request, but an endless
    // reply that is not cut off would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(count, c.count);
  }
  // Checking for updates reads only the list and must not fetch files yet.
  EXPECT_FALSE(Requested("/files/"));
  ExpectNothingEscaped();
  EXPECT_TRUE(Listing(Downloads()).empty());
}

TEST_F(HostileService, EveryBadFileFailsAndLeavesNothingBehind) {
  const std::string body(1000, 'x');
  // The size and digest are what the list promises, and the route is what the server really sends.
  // Cases with an empty digest depend on the size and on the transfer itself.
  struct Case {
    const char* what;
    std::string size;
    std::string digest;
    Route file;
    bool arrives;
  } cases[] = {
      {"a good file", "1000", Sha256Hex(body), Plain(body), true},
      {"endless file", "1000", "", Stream(-1), false},
      {"declared longer than listed", "1000", "", Cut(5000, 5000), false},
      {"longer than listed, without a length", "1000", "", Stream(5000), false},
      {"shorter than listed", "1000", "", Plain(std::string(10, 'x')), false},
      {"one piece at a time", "100", "", Stream(100, 30, 1), false},
      {"wrong digest", "1000", std::string(64, '0'), Plain(body), false},
      {"cut in the middle", "1000", "", Cut(1000, 500), false},
      {"500 with a body of the listed size", "1000", "", Plain(body, 500), false},
      {"404 with a body", "22", "", Plain("<html>Not found</html>", 404), false},
      {"redirect to another host", "10", "", Redirect(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listRoute = Plain(Entry("f.bin", c.size, c.digest));
    fileRoute = c.file;
    int32_t count = 0;
    ASSERT_EQ(game_->CheckUpdates(&count), plat::S_OK);
    // The list is valid in every case, so a later failure can come only from the file.
    ASSERT_EQ(count, 1);
    int32_t done = -1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(game_->DownloadUpdates(kWordTrue, &done), plat::S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    TCurrentDownloadStatus status;
    game_->GetDownloadStatus(status);
    EXPECT_EQ(done, c.arrives ? 1 : 0);
    // Finished and failed names are reported as text, each ended by a line break.
    EXPECT_EQ(TextFromBstr(status.Done), c.arrives ? "f.bin\r\n" : "");
    EXPECT_EQ(TextFromBstr(status.Failed), c.arrives ? "" : "f.bin\r\n");
    FreeRecord(status);
    // The listing includes hidden and temporary names too, so a partial file under another name
    // would also be found.
    EXPECT_EQ(Listing(Downloads()),
              c.arrives ? std::vector<std::string>{"f.bin"} : std::vector<std::string>{});
    if (c.arrives) {
      EXPECT_EQ(plat::ReadFile((Downloads() / "f.bin").string()), body);
    }
    // The good file must not be there when the next case checks the folder. Removing a file that
    // does not exist is not an error.
    std::filesystem::remove(Downloads() / "f.bin");
  }
  EXPECT_FALSE(Requested("elsewhere"));
  ExpectNothingEscaped();
}

TEST_F(HostileService, WorldTopListRepliesThatAreNotAnswers) {
  // Several replies contain the text of a good answer. The page has it inside markup and the 500
  // reply has it alone, so neither finding the words nor ignoring the status is enough to pass.
  struct Case {
    const char* what;
    Route reply;
  } cases[] = {
      {"endless reply", Stream(-1)},
      {"one piece at a time", Stream(-1, 30, 1)},
      {"cut in the middle", Cut(1000, 20)},
      {"an HTML page with a script",
       Plain("<html><script>alert(1)</script>result code 0 1 ok</html>")},
      {"500 with an answer in its body", Plain("result code 0 1 ok", 500)},
      {"404 with a body", Plain("<html>Not found</html>", 404)},
      {"redirect to another host", Redirect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    replyRoute = c.reply;
    WordBool ok = kWordTrue;
    EXPECT_EQ(game_->CheckConnection(&ok), plat::S_OK);
    EXPECT_EQ(ok, kWordFalse);
  }
  // The last-score request keeps its own five-second time-out, so no trickle here.
  for (const Case& c : cases) {
    if (std::string(c.what) == "one piece at a time") continue;
    SCOPED_TRACE(c.what);
    replyRoute = c.reply;
    // Zero could be a real score, so the failure value has to be distinct from it.
    int32_t score = 0;
    EXPECT_EQ(game_->GetTopListLastScore(&score), plat::S_OK);
    EXPECT_EQ(score, -1);
  }
  // This is the text that was refused with status 500 above; with status 200 it is accepted.
  replyRoute = Plain("result code 0 1 ok");  // the service itself still gets through
  WordBool ok = kWordFalse;
  EXPECT_EQ(game_->CheckConnection(&ok), plat::S_OK);
  EXPECT_EQ(ok, kWordTrue);
}

}  // namespace
