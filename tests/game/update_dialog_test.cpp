// The update check of the game through the real Telvanet3 module against a loopback service:
// the download dialog follows the transfer, Cancel stops it, and at the end only the file
// whose signature verifies against the maker's key is handed to the shell.
#include "game/update_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "game/internet_binding.h"
#include "internet/support/loopback_server.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/signature.h"
#include "shared/internet_game.h"
#include "support/temp_dir.h"
#include "tools/regsvr/regsvr.h"

namespace {

namespace fs = std::filesystem;

// Holds both ends of the transfer: the loopback server with its files and keys, and the callbacks
// through which the binding reports. A test calls Serve first, then sets the observer, then calls
// Bind and CheckUpdate; Bind needs the server's port, so it cannot come before Serve. The
// environment and the global settings changed in SetUp are put back in TearDown.
class UpdateDialogLive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = UniqueTempPath("zv_update_live");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = (dir_ / "registry.db").string();
    const char* old = std::getenv("ZV_REGISTRY_DB");
    // Copied at once, because the setenv that follows may invalidate the pointer from getenv. A
    // variable that was unset and one that was empty both end as an empty string, and TearDown
    // then removes the variable.
    if (old != nullptr) oldDb_ = old;
    setenv("ZV_REGISTRY_DB", db_.c_str(), 1);
    plat::Registry::SetDefaultDatabasePath(db_);
    // Keeps a proxy from the environment from coming between the client and the loopback server.
    // The optional tells an unset variable from an empty one, so each can be restored as it was.
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
      const char* v = std::getenv(proxy);
      savedProxy_.emplace_back(proxy, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(proxy);
    }
    plat::App().Initialize();
    std::ostringstream out;
    // Registers the module in the test's own registry database, which is why the database path has
    // to be set before this line.
    ASSERT_EQ(RunRegSvr({"/s", ZV_TELVANET3_MODULE}, out), 0) << out.str();
    // Two key pairs: the binding learns only the maker's public key. The stranger's signature is
    // well formed but made with another key, so it must fail to verify.
    maker_ = plat::MakeSignKeyPair();
    stranger_ = plat::MakeSignKeyPair();
    TInternetBinding::SetUpdatePublicKey(maker_.PublicKey);
  }
  void TearDown() override {
    // The observer is a global whose lambda refers to locals of the test body, and these are gone
    // by now.
    UpdateDialogObserver = nullptr;
    TInternetBinding::SetUpdatePublicKey("");
    // Stopped before the fixture goes away, because the request handlers read files_ and stop_
    // through `this`.
    http_.Stop();
    plat::Registry::SetDefaultDatabasePath("");
    if (oldDb_.empty()) unsetenv("ZV_REGISTRY_DB");
    else setenv("ZV_REGISTRY_DB", oldDb_.c_str(), 1);
    for (const auto& [name, value] : savedProxy_)
      if (value) setenv(name.c_str(), value->c_str(), 1);
    fs::remove_all(dir_);
  }

  // The service: the connection check, a list of two files with their signatures, and the
  // files themselves; `Good.run` trickles in so the dialog sees it arrive.
  void Serve(int goodChunks) {
    const std::string good(2000, 'g'), bad(500, 'b');
    // Serves as both the offered list and the store of contents. It is filled before the server
    // starts and not changed afterwards, so the server's threads can read it without a lock.
    files_ = {{"Good.run", good},
              {"Good.run.sig", plat::SignDetached(good, maker_.SecretKey)},
              {"Bad.run", bad},
              {"Bad.run.sig", plat::SignDetached(bad, stranger_.SecretKey)}};
    http_.server.Get("/cgi-bin/check_internet.pl", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("result code 0 1 alive", "text/plain");
    });
    http_.server.Get("/cgi-bin/get_updt.pl", [this](const httplib::Request&, httplib::Response& res) {
      std::string list;
      // Each file gives one line of fields parted by "||", with its size last. The port is asked
      // for when the request arrives, since it is not yet known while the handlers are being
      // registered.
      for (const auto& [name, body] : files_)
        list += name + "||" + name + "||C" + name + "||1||free||0.00||127.0.0.1:" + std::to_string(http_.Port()) +
                "/files/||" + std::to_string(body.size()) + "||\r\n";
      res.set_content(list, "text/plain");
    });
    http_.server.Get(R"(/files/(.+))", [this, goodChunks](const httplib::Request& req, httplib::Response& res) {
      // The first group of the route's pattern: a request for /files/Bad.run gives "Bad.run".
      const std::string name = req.matches[1];
      const auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& f) { return f.first == name; });
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      // The provider below runs after this handler has returned, so it captures its own copy of
      // the contents.
      const std::string body = it->second;
      if (name != "Good.run") {
        res.set_content(body, "application/octet-stream");
        return;
      }
      // Ten chunks give 200 bytes each and about 0.6 seconds in all; 1000 chunks give 2 bytes each
      // and about a minute. goodChunks must lie between 1 and 2000: zero would divide by zero, and
      // more than 2000 would make the chunk empty.
      const size_t chunk = body.size() / static_cast<size_t>(goodChunks);
      // The library calls the provider again with a growing offset until the whole size is sent.
      // The last piece is cut to what is left, and a false result breaks the transfer off, which
      // is how stop_ ends it early.
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body, chunk](size_t offset, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(60));
                                 const size_t n = std::min(chunk, body.size() - offset);
                                 return !stop_ && sink.write(body.data() + offset, n);
                               });
    });
    http_.Start();
  }

  std::unique_ptr<TInternetBinding> Bind() {
    TInternetBinding::THost host;
    host.Log = [this](const std::string& tag, const std::string& text) { log_.push_back(tag + "|" + text); };
    // Records the target in place of starting it, so a downloaded file is not run by the test.
    host.Open = [this](const std::string& target) {
      opened_.push_back(target);
      return 42;
    };
    host.RequestTerminate = [this] { ++terminations_; };
    host.Message = [this](int32_t n, int32_t, int32_t, const std::vector<std::string>&) {
      messages_ += std::to_string(n) + " ";
      // The connection wait answers with the service; every question is taken.
      if (n == 37) return current_->CheckConnection() ? 1 : 2;
      return 1;
    };
    host.ShowUpDate = [](TInternetBinding& b) { return ShowUpDate(*b.Library(), "all arrived", "not all arrived"); };
    auto binding = std::make_unique<TInternetBinding>(host, present_);
    // Set before binding->Bind, so that the message callback has an object to ask whenever it is
    // called. The pointer does not own the binding and is good only while the caller keeps the
    // returned one.
    current_ = binding.get();
    TInternetBinding::TSettings settings;
    settings.Language = "419";
    settings.ProductName = "Zarvelune3";
    settings.CompanyName = "Lunaris Interactive";
    settings.ProgramDir = dir_.string();
    settings.Version = "3.0.0";
    settings.Host = "127.0.0.1:" + std::to_string(http_.Port());
    binding->Bind(settings);
    return binding;
  }

  fs::path dir_;
  std::string db_, oldDb_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedProxy_;
  zvtest::LoopbackServer http_;
  // Atomic because the test's thread sets it while a server thread reads it.
  std::atomic<bool> stop_{false};
  std::vector<std::pair<std::string, std::string>> files_;
  plat::TSignKeyPair maker_, stranger_;
  uint8_t present_ = 0;
  TInternetBinding* current_ = nullptr;
  int32_t terminations_ = 0;
  std::vector<std::string> log_, opened_;
  std::string messages_;  // the numbers of the messages shown, in order
};

TEST_F(UpdateDialogLive, TheDialogFollowsTheDownloadAndOnlyTheSignedFileIsOpened) {
  Serve(10);
  std::vector<int32_t> positions;
  std::string shownName;
  std::string ending;
  // Called again and again while the dialog is up. The file name is caught in passing, since the
  // caption later changes to the ending text, and Ok is clicked as soon as it is enabled.
  UpdateDialogObserver = [&](TGlg_UpDate& d) {
    positions.push_back(d.ProgressBar1.Position());
    if (d.MessageText.Caption == "Good.run") shownName = d.MessageText.Caption;
    // The player takes a finished download with Ok.
    if (d.DB_Ok.Enabled()) {
      ending = d.MessageText.Caption;
      d.DB_Ok.Click();
    }
  };
  auto binding = Bind();
  ASSERT_TRUE(binding->Present()) << (log_.empty() ? "" : log_[0]);
  binding->CheckUpdate();
  // The folder and file names used further down are meaningful only after a completed download, so
  // the test stops here without one.
  ASSERT_EQ(binding->UpdatePending, 1) << "the download did not complete; messages " << messages_;
  EXPECT_EQ(terminations_, 1);
  EXPECT_EQ(shownName, "Good.run") << "the file being fetched is named";
  EXPECT_EQ(ending, "all arrived");
  // The bar moved while the file came in, in more than one step.
  std::vector<int32_t> distinct;
  // Leaves out zeros and repeats: 0, 10, 10, 20 becomes 10, 20. The sorted check then shows that
  // the bar did not run backwards.
  for (const int32_t p : positions)
    if (p > 0 && (distinct.empty() || distinct.back() != p)) distinct.push_back(p);
  EXPECT_GE(distinct.size(), 2u);
  EXPECT_TRUE(std::is_sorted(distinct.begin(), distinct.end()));

  binding->OpenDownloadedFiles(binding->UpdateFolder, binding->UpdateFiles);
  // Both files arrived, yet one target reaches the shell: Bad.run is refused with a log line, and
  // the signature files are not opened either.
  EXPECT_EQ(opened_, std::vector<std::string>{plat::JoinPath(binding->UpdateFolder, "Good.run")});
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), "RunUpdateFiles|Bad.run: the signature does not match the maker's key, not opened");
  binding->ShutDown();
}

TEST_F(UpdateDialogLive, CancelStopsTheTransferAndNothingIsPending) {
  Serve(1000);  // a minute's trickle
  bool cancelled = false;
  UpdateDialogObserver = [&cancelled](TGlg_UpDate& d) {
    // Waits until some bytes have arrived, so that a transfer in progress is what gets cancelled.
    // The flag and the ModalResult test keep it to one click.
    if (d.ProgressBar1.Position() > 0 && d.ModalResult == plat::mrNone && !cancelled) {
      cancelled = true;
      d.DB_Cancel.Click();
    }
  };
  auto binding = Bind();
  ASSERT_TRUE(binding->Present());
  const auto started = std::chrono::steady_clock::now();
  binding->CheckUpdate();
  // The full trickle takes 1000 times 60 milliseconds, about 60 seconds, so returning within 20
  // shows that the transfer was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // Makes the provider return false, so the server does not go on trickling when TearDown stops
  // it.
  stop_ = true;
  EXPECT_TRUE(cancelled) << "the dialog never showed progress; messages " << messages_;
  EXPECT_EQ(binding->UpdatePending, 0);
  EXPECT_EQ(terminations_, 0);
  binding->ShutDown();
}

}  // namespace
