// The real module: registered with the registration tool's code in a temporary registry
// store, created through the activation, used across the boundary, then unregistered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "engine/media/timer.h"
#include "internet/support/loopback_server.h"
#include "internet/support/scoped_env.h"
#include "platform/app.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "shared/internet_game.h"
#include "tools/regsvr/regsvr.h"

namespace {

// Gives each test a folder and a registry store of its own, so registering the module leaves other
// stores alone. RegSvr changes that store through the tool's code, and DefaultOf reads it back
// independently.
class InternetModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so two tests of this fixture do not share a
    // store. The folder is emptied first because a run that was cut short may have left keys or
    // pages behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv_module_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "html");
    db_ = (dir_ / "registry.db").string();
    // The module shares the program's platform layer; a separate process would find the
    // store through the variable.
    setenv("ZV_REGISTRY_DB", db_.c_str(), 1);
    // CoCreateInstance takes no store argument, so the activation can find the test's registration
    // only through this default path. It has to be set before the first registry access of a test.
    plat::Registry::SetDefaultDatabasePath(db_);
  }
  void TearDown() override {
    plat::Registry::SetDefaultDatabasePath("");
    unsetenv("ZV_REGISTRY_DB");
    std::error_code ec;
    // The overload with an error code is used so that a folder that cannot be removed does not
    // throw out of the teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  // Runs the tool in this process and returns its exit code. Each call replaces output_, so a test
  // must check the text before the next call.
  int RegSvr(std::initializer_list<std::string> args) {
    std::ostringstream out;
    const int rc = RunRegSvr(args, out);
    output_ = out.str();
    return rc;
  }
  std::string DefaultOf(const std::string& key) {
    plat::Registry reg(db_);
    reg.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
    // Opening without creating keeps the probe from making the key it asks about. The marker also
    // separates an absent key from one whose default value is empty.
    if (!reg.OpenKey(key, false)) return "<missing>";
    return reg.ReadString("");
  }

  std::filesystem::path dir_;
  std::string db_;
  std::string output_;
};

// Must spell the same class as CLSID_InternetGame: the registry checks go by this text, the
// activation by the constant.
const std::string kClassKey = "\\CLSID\\{7EF545F3-829C-11D3-8032-00A0C941A56C}";

TEST_F(InternetModule, RegistrationActivationAndRemovalRoundTrip) {
  IInternetGame* game = nullptr;
  // Failing on the empty store first shows that the later success comes from the registration and
  // not from something left on the machine.
  EXPECT_EQ(plat::CoCreateInstance(CLSID_InternetGame, nullptr, 7, IID_IInternetGame,
                                   reinterpret_cast<void**>(&game)),
            plat::REGDB_E_CLASSNOTREG);

  ASSERT_EQ(RegSvr({"/s", ZV_TELVANET3_MODULE}), 0);
  EXPECT_EQ(output_, "");
  EXPECT_EQ(DefaultOf(kClassKey), "Morvaste Internet DLL");
  // The registered path must be the resolved absolute one, so that the activation does not depend
  // on the current folder.
  EXPECT_EQ(std::filesystem::path(DefaultOf(kClassKey + "\\InprocServer32")),
            std::filesystem::canonical(ZV_TELVANET3_MODULE));
  EXPECT_EQ(DefaultOf(kClassKey + "\\ProgID"), "Telvanet3.InternetGame");
  EXPECT_EQ(DefaultOf("\\Telvanet3.InternetGame\\Clsid"), "{7EF545F3-829C-11D3-8032-00A0C941A56C}");
  EXPECT_EQ(DefaultOf("\\TypeLib\\{DFFFC5CF-CB60-4D73-8BD5-D1A4600F6BF9}\\1.0"),
            "Telvanet3 Library");
  {
    plat::Registry reg(db_);
    reg.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(kClassKey + "\\InprocServer32", false));
    // In COM, an in-process server without this value is a single-threaded one, so its absence is
    // part of what is registered.
    EXPECT_FALSE(reg.ValueExists("ThreadingModel"));
  }

  ASSERT_EQ(plat::CoCreateInstance(CLSID_InternetGame, nullptr, 7, IID_IInternetGame,
                                   reinterpret_cast<void**>(&game)),
            plat::S_OK);
  ASSERT_NE(game, nullptr);
  BSTR version = nullptr;
  EXPECT_EQ(game->GetVersion(&version), plat::S_OK);
  EXPECT_EQ(TextFromBstr(version), "1.1");
  SysFreeString(version);  // allocated by the module, freed here

  WordBool ok = kWordTrue;
  EXPECT_EQ(game->InitInternet(&ok), plat::S_OK);
  TInternetSetup setup;
  // The record is read, changed in one field and written back, which keeps the other settings as
  // the module had them. The caller frees the record's strings afterwards.
  game->GetInternetSetup(setup);
  // The list's key is built on this one: with the trailing backslash it becomes the
  // "...\\Zarvelune3\\Local Top List" opened below.
  AssignBstr(setup.RegistryKey, "\\SOFTWARE\\Morvaste\\Zarvelune3\\");
  game->SetInternetSetup(setup);
  FreeRecord(setup);

  TLocalTopListSetup list;
  AssignBstr(list.HTMLDir, (dir_ / "html").string());
  AssignBstr(list.FileName, "top.htm");
  AssignBstr(list.MaxCount, "5");
  game->SetLocalTopListSetup(list);
  TPlayer player;
  AssignBstr(player.Name, "\xC0\xED\xFF");  // "Аня" crosses as UTF-16
  AssignBstr(player.Difficulty, "Easy");
  AssignBstr(player.Score, "321");
  AssignBstr(player.Rank, "Cadet");
  game->AddToLocalTopList(player);
  FreeRecord(player);
  int32_t count = 0;
  EXPECT_EQ(game->GetLocalTopListCount(&count), plat::S_OK);
  EXPECT_EQ(count, 1);
  {
    // The module wrote the list where the game's own registry accessor sees it.
    plat::Registry reg(db_);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Morvaste\\Zarvelune3\\Local Top List", false));
    EXPECT_EQ(reg.ReadInteger("LastScore"), 321);
    // Searching backwards from position 0 is a starts-with test, so whatever follows "Easy||" is
    // left open. The stored order is name, score, rank, difficulty, and the name is back in its
    // three single-byte characters after crossing as UTF-16.
    EXPECT_EQ(reg.ReadString("List").rfind("\xC0\xED\xFF|321|Cadet|Easy||", 0), 0u);
  }
  EXPECT_TRUE(plat::FileExists((dir_ / "html" / "top.htm").string()));

  // A plain operation's error reaches the caller as an error; a status one as a message.
  AssignBstr(list.HTMLDir, (dir_ / "no" / "such").string());
  game->SetLocalTopListSetup(list);
  FreeRecord(list);
  EXPECT_THROW(game->MakeLocalTopListPage(), plat::Exception);
  WordBool found = kWordFalse;
  try {
    // The null player pointer makes the call return a failing status, which InternetCheck turns
    // into the exception. The next line is reached only if it did not throw.
    InternetCheck(game, game->GetLocalTopListPlayer(0, nullptr, &found));
    ADD_FAILURE() << "no error raised";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "Invalid pointer");
  }
  game->DoneInternet();
  // The reference is given up before the module is unregistered, and DoneInternet has to come
  // while the object still exists.
  game->Release();

  ASSERT_EQ(RegSvr({"/u", "/s", ZV_TELVANET3_MODULE}), 0);
  EXPECT_EQ(DefaultOf(kClassKey), "<missing>");
  EXPECT_EQ(DefaultOf("\\Telvanet3.InternetGame"), "<missing>");
  EXPECT_EQ(DefaultOf("\\TypeLib\\{DFFFC5CF-CB60-4D73-8BD5-D1A4600F6BF9}\\1.0"), "<missing>");
  // After removal the activation must fail just as it did at the start, which closes the round
  // trip.
  EXPECT_EQ(plat::CoCreateInstance(CLSID_InternetGame, nullptr, 7, IID_IInternetGame,
                                   reinterpret_cast<void**>(&game)),
            plat::REGDB_E_CLASSNOTREG);
}

// The module runs inside the game's process on the game's platform layer: while it blocks in
// a transfer, the game's frame timer keeps ticking through the one application loop, and a
// tick may ask for the progress and cancel the download.
TEST_F(InternetModule, TheGamesTimerRunsDuringADownloadAndItsCancelStopsIt) {
  // A proxy variable set on the machine could send the loopback requests elsewhere.
  zvtest::ScopedEnv env(zvtest::ScopedEnv::WithoutProxy());
  plat::App().Initialize();
  zvtest::LoopbackServer http;
  // Atomic because the server's handler reads it on another thread while the test sets it.
  std::atomic<bool> stop{false};
  const std::string line = "free||0.00||127.0.0.1/files/||100000||\r\n";
  http.server.Get("/cgi-bin/get_updt.pl", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("slow.bin||Slow||CS||1||" + line + "two.bin||Two||CT||1||" + line,
                    "text/plain");
  });
  // A slow service: a first packet, then a trickle that never trips the inactivity time-out.
  http.server.Get("/files/slow.bin", [&](const httplib::Request&, httplib::Response& res) {
    // The first 1000 bytes go out at once, then 10 bytes every 50 ms: the other 99000 need 9900
    // pieces, or about 495 seconds. Only a cancel can therefore end the download within the limit
    // checked below.
    res.set_content_provider(100000, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                               const std::string chunk(offset == 0 ? 1000 : 10, 's');
                               // Returning false ends the response, either because the test has
                               // set the flag or because the client has gone.
                               return !stop && sink.write(chunk.data(), chunk.size());
                             });
  });
  http.Start();
  ASSERT_EQ(RegSvr({"/s", ZV_TELVANET3_MODULE}), 0);
  IInternetGame* game = nullptr;
  ASSERT_EQ(plat::CoCreateInstance(CLSID_InternetGame, nullptr, 7, IID_IInternetGame,
                                   reinterpret_cast<void**>(&game)),
            plat::S_OK);
  WordBool ok = kWordFalse;
  ASSERT_EQ(game->InitInternet(&ok), plat::S_OK);
  EXPECT_EQ(ok, kWordTrue);  // a plain Linux machine: no proxy, initialised
  TInternetSetup setup;
  game->GetInternetSetup(setup);
  AssignBstr(setup.Host, "127.0.0.1");
  // The port is known only once the server has started, so Start must come before the setup.
  setup.Port = http.Port();
  AssignBstr(setup.DownloadDir, (dir_ / "UpDate").string());
  game->SetInternetSetup(setup);
  FreeRecord(setup);
  int32_t count = 0;
  ASSERT_EQ(game->CheckUpdates(&count), plat::S_OK);
  ASSERT_EQ(count, 2);

  // The handler is attached before the download begins, and this flag keeps earlier ticks out of
  // the count.
  bool downloading = false;
  int ticksDuring = 0;
  int32_t bytesSeen = 0;
  TCurrentDownloadStatus status;
  {
    // The handler refers to the locals around it, so the timer lives in an inner block and is gone
    // before the status is freed and the game released.
    TGPTimer timer;
    timer.SetInterval(20);
    // Enabled first, as the kernel starts it: assigning the handler wakes the worker.
    timer.Enabled = true;
    timer.SetOnTimer([&](TGPTimer*) {
      if (!downloading) return;
      ++ticksDuring;
      game->GetDownloadStatus(status);
      bytesSeen = status.FileBytes;
      // Waiting for three ticks and the first packet proves both that the timer keeps running and
      // that progress is visible in mid-transfer. The cancel ends the whole run: the second file
      // is not requested either.
      if (ticksDuring >= 3 && status.FileBytes >= 1000) game->CancelDownload(kWordTrue);
    });
    downloading = true;
    // Starts at -1 so that the 0 expected later must have been written by the call.
    int32_t done = -1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(game->DownloadUpdates(kWordTrue, &done), plat::S_OK);
    const auto took = std::chrono::steady_clock::now() - started;
    downloading = false;
    timer.SetOnTimer(nullptr);
    // Lets the slow handler finish, so that stopping the server does not wait for the trickle.
    stop = true;
    EXPECT_EQ(done, 0);
    EXPECT_LT(took, std::chrono::seconds(4));  // the file alone would take over 8 minutes
  }
  EXPECT_GE(ticksDuring, 3);
  EXPECT_GE(bytesSeen, 1000);
  game->GetDownloadStatus(status);
  // The run moves on to the second file and names it, yet lists it neither as failed nor as done.
  // The request targets below confirm that it was not fetched.
  EXPECT_EQ(status.FileIndex, 2);
  EXPECT_EQ(TextFromBstr(status.CurrentFile), "two.bin");
  EXPECT_EQ(TextFromBstr(status.Failed), "slow.bin\r\n");
  EXPECT_EQ(TextFromBstr(status.Done), "");
  FreeRecord(status);
  for (const std::string& t : http.Targets()) EXPECT_EQ(t.find("two.bin"), std::string::npos) << t;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "UpDate"));  // no partial file stays
  game->DoneInternet();
  game->Release();
  http.Stop();
  ASSERT_EQ(RegSvr({"/u", "/s", ZV_TELVANET3_MODULE}), 0);
}

// Exit code 1 stands for a wrong command line, including two modules at once, and 2 for a module
// that cannot be used. The quiet switch suppresses the text but leaves the code unchanged.
TEST_F(InternetModule, TheToolReportsWhatItCannotDo) {
  EXPECT_EQ(RegSvr({}), 1);
  EXPECT_NE(output_.find("Usage"), std::string::npos);
  EXPECT_EQ(RegSvr({"/s"}), 1);
  EXPECT_EQ(output_, "");
  EXPECT_EQ(RegSvr({(dir_ / "missing.so").string()}), 2);
  EXPECT_NE(output_.find("not found"), std::string::npos);
  const std::string notAModule = (dir_ / "plain.so").string();
  // The file exists, so this case gets past the "not found" answer and fails on its content.
  plat::WriteFile(notAModule, "not a library");
  EXPECT_EQ(RegSvr({"/s", notAModule}), 2);
  EXPECT_EQ(output_, "");
  EXPECT_EQ(RegSvr({"a.so", "b.so"}), 1);
}

TEST_F(InternetModule, ARelativeNameIsFoundInTheCurrentFolder) {
  const std::filesystem::path module(ZV_TELVANET3_MODULE);
  const auto previous = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back below. The module's path is
  // resolved after this change and therefore has to be absolute.
  std::filesystem::current_path(module.parent_path());
  // The upper-case spelling must lead to the module whatever case its file name has on disk.
  EXPECT_EQ(FindModule("TELVANET3.SO"), std::filesystem::canonical(module).string());
  std::filesystem::current_path(previous);
  EXPECT_EQ(FindModule(""), "");
}

}  // namespace
