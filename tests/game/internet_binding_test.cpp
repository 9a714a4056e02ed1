// The game's side of the internet library against a recording library: what the setup
// gives, the update dialogue, the top-list entry a finished game makes, and which downloaded
// files are opened at the end.
#include "game/internet_binding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/files.h"
#include "platform/signature.h"
#include "support/fake_internet_game.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the binding against a fake library. The host's callbacks write what they are given into the
// fixture's vectors and counters, and tests steer the run through settings_, answers_,
// dialogAnswer_, runResult_ and the fake's fields. Recordings add up over a test, so one that
// binds several times must clear them or count on from the earlier values.
class InternetBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so the folder left by one test is not taken for
    // another's.
    dir_ = UniqueTempPath("zv_binding_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_.Language = "419";
    settings_.ProductName = "Zarvelune3";
    settings_.CompanyName = "Lunaris Interactive";
    settings_.ProgramDir = dir_.string();
    settings_.Version = "3.0.0";
    // Just these items have a text, and the host's ArchiveString gives an empty string for the
    // others. A test that uses another rank, medal or difficulty and expects a name needs an entry
    // here.
    strings_ = {{"Name_Difficulty_1", "Normal"}, {"Name_Rank_19", "Generalissimo"}, {"Name_Rank_4", "Sergeant"},
                {"Name_Medals_3", "Sniper"}, {"Name_Medals_5", "Clean work"}};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The callbacks capture the fixture, so a binding made with this host must not outlive the test.
  TInternetBinding::THost Host() {
    TInternetBinding::THost h;
    h.Log = [this](const std::string& tag, const std::string& text) { log_.push_back(tag + "|" + text); };
    h.Message = [this](int32_t n, int32_t, int32_t buttons, const std::vector<std::string>& args) {
      messages_.push_back(n);
      // Message 19 carries the offered updates as its first argument, which the dialogue test
      // compares afterwards.
      if (n == 19) offered_ = args.empty() ? "" : args[0];
      const auto answer = answers_.find(n);
      (void)buttons;
      // A message without an entry in answers_ is answered with 1, the answer that lets the update
      // dialogue go on.
      return answer == answers_.end() ? 1 : answer->second;
    };
    h.ArchiveString = [this](const std::string& item) {
      const auto it = strings_.find(item);
      return it == strings_.end() ? std::string() : it->second;
    };
    h.ShowUpDate = [this](TInternetBinding&) { return dialogAnswer_; };
    h.RequestTerminate = [this] { ++terminations_; };
    // Program and arguments go into one flat list, so a test can compare the whole command line at
    // once.
    h.RunProgram = [this](const std::string& program, const std::vector<std::string>& args) {
      started_.push_back(program);
      for (const auto& a : args) started_.push_back(a);
      return runResult_;
    };
    h.Open = [this](const std::string& target) {
      opened_.push_back(target);
      return 42;
    };
    return h;
  }

  // A binding over the fake, set up as start-up does.
  std::unique_ptr<TInternetBinding> Bound() {
    auto b = std::make_unique<TInternetBinding>(Host(), present_);
    // The binding takes over one reference and gives it back in ShutDown. Adding it here first is
    // what leaves the count at 1 after shutdown in the set-up test.
    fake_.AddRef();
    b->BindObject(0, &fake_, settings_);
    return b;
  }

  // Difficulty 1 and rank 4 both have a text in strings_. The medal list keeps its initial state,
  // which the list entry shows as no medals.
  TGameStateRecord Record(int32_t score, int32_t rank = 4) {
    TGameStateRecord r;
    r.PlayerName = "Ivan";
    r.LevelSetName = "Zarvelune";
    r.Score = score;
    r.Difficulty = 1;
    r.Rank = rank;
    return r;
  }

  fs::path dir_;
  TInternetBinding::TSettings settings_;
  zvtest::FakeInternetGame fake_;
  // Handed to each binding, which sets it to 1 once the library is bound.
  uint8_t present_ = 0;
  std::map<std::string, std::string> strings_;
  std::map<int32_t, int32_t> answers_;
  // What the download window returns: 1 for a finished download, 2 for a cancelled one.
  int32_t dialogAnswer_ = 1;
  // What starting a program returns, in the style of ShellExecute, where values above 32 mean
  // success: 42 counts as started, and the 2 set by one test counts as a failure.
  int32_t runResult_ = 42;
  int32_t terminations_ = 0;
  std::vector<int32_t> messages_;
  std::vector<std::string> log_, started_, opened_;
  std::string offered_;
};

// Settings are reshaped on the way to the library: "419" is padded to "0419", the product is
// lower-cased for one field but kept as it is for the application name, and the registry key is
// built from company and product with a backslash at both ends.
TEST_F(InternetBindingTest, SetUpGivesTheGamesFieldsAndTheTopListValues) {
  auto b = Bound();
  ASSERT_TRUE(b->Present());
  EXPECT_EQ(present_, 1);
  EXPECT_EQ(fake_.SetupLangID, "0419");
  EXPECT_EQ(fake_.SetupProduct, "zarvelune3");
  EXPECT_EQ(fake_.SetupAppName, "Zarvelune3");
  EXPECT_EQ(fake_.SetupRegistryKey, "\\SOFTWARE\\Lunaris Interactive\\Zarvelune3\\");
  EXPECT_EQ(fake_.SetupDownloadDir, (dir_ / "UpDate").string());
  EXPECT_EQ(fake_.SetupVersion, "3.0.0");
  EXPECT_EQ(fake_.SetupHost, "www.morvaste.com");
  EXPECT_EQ(fake_.TopHtmlDir, (dir_ / "TopList").string());
  EXPECT_EQ(fake_.TopMedalsDir, fake_.TopTemplateDir) << "the picture folders share one value";
  EXPECT_EQ(fake_.TopImgHeight, fake_.TopMedalWidth);
  EXPECT_EQ(fake_.TopMaxCount, "100");
  EXPECT_EQ(fake_.TopFileName, "TopList.htm");
  EXPECT_EQ(fake_.TopRanksExp, "png");
  EXPECT_TRUE(messages_.empty()) << "no automatic check without both switches";
  // ShutDown is called by hand so that the two checks after it see its own effect, before b is
  // destroyed at the end of the test.
  b->ShutDown();
  EXPECT_EQ(fake_.DoneCalls, 1);
  EXPECT_EQ(fake_.References, 1) << "the game's reference is given back";
}

TEST_F(InternetBindingTest, AReadOnlyProgramFolderSendsThePageAndTheDownloadsToThePlayersFolders) {
  const std::string user = (dir_ / "user").string() + "/";
  const std::string cache = plat::IncludeTrailingSlash(std::getenv("XDG_CACHE_HOME")) + "Zarvelune3";
  const std::string data = plat::UserDataDir() + "Zarvelune3";
  struct Case {
    bool writable;
    std::string userDir, downloads, page;
  } cases[] = {
      {true, user, (dir_ / "UpDate").string(), (dir_ / "TopList").string()},
      {false, user, user + "UpDate", user + "TopList"},
      // Without a user folder of the run's own: the player's cache and data folders.
      {false, "", plat::JoinPath(cache, "UpDate"), plat::JoinPath(data, "TopList")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.downloads);
    std::vector<std::string> asked;
    settings_.Place.userDir = c.userDir;
    // Captures this pass's asked and c by reference, so it may be called only within the pass. The
    // next pass assigns a new one before it binds.
    settings_.Place.canWrite = [&](const std::string& path) {
      asked.push_back(path);
      return c.writable;
    };
    auto b = Bound();
    EXPECT_EQ(fake_.SetupDownloadDir, c.downloads);
    EXPECT_EQ(fake_.TopHtmlDir, c.page);
    // Count and order are fixed too: one question for the download folder, then one for the page
    // folder, whether the answer is yes or no.
    EXPECT_EQ(asked, (std::vector<std::string>{(dir_ / "UpDate").string(), (dir_ / "TopList").string()}))
        << "each folder is asked about where it would be beside the program";
  }
}

TEST(InternetBindingNames, LangIdGetsALeadingZeroBelowFourCharacters) {
  EXPECT_EQ(TInternetBinding::LangId("419"), "0419");
  EXPECT_EQ(TInternetBinding::LangId("0409"), "0409");
}

TEST_F(InternetBindingTest, ASettingHostReplacesTheBuiltInOneAndMayNameThePort) {
  settings_.Host = "mirror.example";
  // The returned binding is dropped at once. What it gave the library stays recorded in the fake,
  // which belongs to the fixture.
  Bound();
  EXPECT_EQ(fake_.SetupHost, "mirror.example");
  EXPECT_EQ(fake_.SetupPort, 80) << "the library's port stays";
  settings_.Host = "127.0.0.1:8080";
  Bound();
  EXPECT_EQ(fake_.SetupHost, "127.0.0.1");
  EXPECT_EQ(fake_.SetupPort, 8080);
}

TEST_F(InternetBindingTest, AMissingLibraryIsLoggedAndRegisteredSilently) {
  TInternetBinding b(Host(), present_);
  // The cast makes the code negative, which is how COM marks a failed result. It is logged as an
  // exception, unlike the null object with result 0 in the next test.
  b.BindObject(static_cast<int32_t>(0x80040154u), nullptr, settings_);
  EXPECT_FALSE(b.Present());
  ASSERT_EQ(log_.size(), 1u);
  // Checks only that the entry starts this way, so the error text after the colon may vary.
  EXPECT_EQ(log_[0].rfind("FormCreate|EOleException:", 0), 0u) << log_[0];
  EXPECT_EQ(started_, (std::vector<std::string>{(dir_ / "regsvr").string(), "/s", "Telvanet3.so"}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(opened_.empty());
}

TEST_F(InternetBindingTest, ARegistrationThatCannotStartShowsMessage14AndTheFallbackPage) {
  runResult_ = 2;
  TInternetBinding b(Host(), present_);
  // Result 0 with a null object still counts as a missing library. As the registration then fails
  // to start, the player gets the message and the page.
  b.BindObject(0, nullptr, settings_);
  EXPECT_EQ(log_, std::vector<std::string>{"FormCreate|CoCreateInstance"});
  EXPECT_EQ(messages_, std::vector<int32_t>{14});
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].rfind("http://", 0), 0u) << opened_[0];
}

// The update dialogue, one row a path through it: the messages shown, whether files are then
// pending and the program asked to end.
TEST_F(InternetBindingTest, UpdateDialogueFollowsThePlayersAnswers) {
  struct Case {
    const char* what;
    std::string version;
    bool connected;
    int32_t updates;
    int32_t answer19;
    int32_t dialog;
    std::vector<int32_t> messages;
    bool pending;
  };
  // Message 37 comes before the service is asked, and 19 makes the offer. An empty version ends
  // with 25 before 37 is reached. Declining and cancelling show the same messages: answer 2 to 19
  // ends the first, result 2 from the download window the second. Only the last row leaves files
  // pending and asks the program to end.
  const Case cases[] = {
      {"no version", "", true, 1, 1, 1, {25}, false},
      {"no answer from the service", "3.0.0", false, 1, 1, 1, {37, 35}, false},
      {"nothing new", "3.0.0", true, 0, 1, 1, {37, 25}, false},
      {"declined", "3.0.0", true, 2, 2, 1, {37, 19}, false},
      {"download cancelled", "3.0.0", true, 2, 1, 2, {37, 19}, false},
      {"downloaded", "3.0.0", true, 2, 1, 1, {37, 19}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    terminations_ = 0;
    settings_.Version = c.version;
    fake_.UpdateCount = c.updates;
    // A service that does not answer is played by answering message 37 with 2, not by the fake
    // library.
    answers_ = {{37, c.connected ? 1 : 2}, {19, c.answer19}};
    dialogAnswer_ = c.dialog;
    // Both automatic switches are off here, so binding shows no message and the recorded ones come
    // from CheckUpdate alone.
    auto b = Bound();
    b->CheckUpdate();
    EXPECT_EQ(messages_, c.messages);
    EXPECT_EQ(b->UpdatePending, c.pending ? 1 : 0);
    EXPECT_EQ(terminations_, c.pending ? 1 : 0);
    if (c.pending) {
      // Each file name ends with CR LF, the list format that RunUpdateFiles reads.
      EXPECT_EQ(b->UpdateFiles, "Pack.run\r\n");
      EXPECT_EQ(b->UpdateFolder, (dir_ / "UpDate").string());
      EXPECT_EQ(offered_, "Level pack\r\n");
    }
  }
}

TEST_F(InternetBindingTest, AutomaticCheckRunsOnlyWithBothSwitchesAfterTheLastDate) {
  settings_.CheckInternet = settings_.AutoUpDate = true;
  // The check needs today to be later than the last date: 46000 against 46000 does nothing, 46001
  // against 46000 runs it.
  settings_.DateLastUpData = 46000;
  settings_.Today = 46000;
  Bound();
  EXPECT_TRUE(messages_.empty()) << "checked today already";
  settings_.Today = 46001;
  // Answer 2 declines the offer, so the check ends at message 19 with nothing downloaded.
  answers_ = {{19, 2}};
  Bound();
  EXPECT_EQ(messages_, (std::vector<int32_t>{37, 19}));
}

TEST_F(InternetBindingTest, ForcedCheckLeavesTheAutomaticSwitchAsItWas) {
  auto b = Bound();
  uint8_t automatic = 0;
  answers_ = {{19, 2}};
  // With the switch at 0 the click still goes through 37 and 19, the same path as the declined row
  // of the dialogue test.
  b->UpDataClick(automatic);
  EXPECT_EQ(messages_, (std::vector<int32_t>{37, 19}));
  EXPECT_EQ(automatic, 0);
}

// The minimum itself counts: 199 is turned away and 200 is entered. Medal numbers 3 and 5 become
// "Sniper" and "Clean work", joined by a comma in the order of the medal list.
TEST_F(InternetBindingTest, AFinishedGameEntersTheListFromTheMinimumScoreOn) {
  auto b = Bound();
  b->InsertToList(Record(199), 200);
  EXPECT_TRUE(fake_.Added.empty()) << "below the minimum";
  TGameStateRecord r = Record(200);
  r.MedalList[0] = 3;
  r.MedalList[1] = 5;
  b->InsertToList(r, 200);
  ASSERT_EQ(fake_.Added.size(), 1u);
  const TPlayer& p = fake_.Added[0];
  EXPECT_EQ(TextFromBstr(p.Name), "Ivan");
  EXPECT_EQ(TextFromBstr(p.Subject), "Zarvelune");
  EXPECT_EQ(TextFromBstr(p.Score), "200");
  EXPECT_EQ(TextFromBstr(p.Difficulty), "Normal");
  EXPECT_EQ(TextFromBstr(p.Rank), "Sergeant");
  EXPECT_EQ(TextFromBstr(p.Medals), "Sniper,Clean work");
}

TEST_F(InternetBindingTest, ARankOutsideTheTableIsLoggedAndShownAs19) {
  auto b = Bound();
  // The game is still entered in both cases. The log keeps the rank as it came, while the entry
  // gets the name of rank 19.
  for (const int32_t rank : {0, 20}) {
    b->InsertToList(Record(500, rank), 200);
    EXPECT_EQ(TextFromBstr(fake_.Added.back().Rank), "Generalissimo");
    EXPECT_EQ(TextFromBstr(fake_.Added.back().Medals), "") << "no medals";
    EXPECT_EQ(log_.back(), "InsertToList|Rank=" + std::to_string(rank));
  }
}

TEST_F(InternetBindingTest, ThePageOpensAfterTheFirstEntryOnlyAndNotAfterTheMenuShowedIt) {
  auto b = Bound();
  b->InsertToList(Record(500), 200);
  b->InsertToList(Record(600), 200);
  EXPECT_EQ(fake_.PagesShown, 1);
  // Whether the page was shown is remembered by each binding, while the fake counts over all of
  // them. The menu's opening therefore raises the count from 1 to 2, and the entry after it adds
  // nothing.
  auto again = Bound();
  again->ShowLocalTopList();
  again->InsertToList(Record(700), 200);
  EXPECT_EQ(fake_.PagesShown, 2) << "the menu's opening counts as shown";
  fake_.Qualifies = false;
  auto low = Bound();
  low->InsertToList(Record(800), 200);
  // The three entries are the scores 500, 600 and 700; 800 was refused by the list.
  EXPECT_EQ(fake_.Added.size(), 3u) << "a score the list does not take is not added";
}

TEST_F(InternetBindingTest, AFailingPageIsIgnoredAndTheLibraryStays) {
  fake_.ShowThrows = true;
  auto b = Bound();
  b->InsertToList(Record(500), 200);
  EXPECT_TRUE(b->Present());
  // The flag is set although showing the page failed.
  EXPECT_TRUE(b->TopListShown);
  b->ShowLocalTopList();
  EXPECT_TRUE(b->Present());
}

TEST_F(InternetBindingTest, TheLeaderComesFromTheLocalList) {
  auto b = Bound();
  std::string name, score;
  // An empty list gives false, not an empty name and score.
  EXPECT_FALSE(b->LocalTopListLeader(name, score));
  fake_.HasLeader = true;
  fake_.LeaderName = "Olga";
  fake_.LeaderScore = "12000";
  ASSERT_TRUE(b->LocalTopListLeader(name, score));
  EXPECT_EQ(name, "Olga");
  EXPECT_EQ(score, "12000");
  // This one was never given a library, so the call must answer false without reaching for one.
  TInternetBinding unbound(Host(), present_);
  EXPECT_FALSE(unbound.LocalTopListLeader(name, score));
}

// Only files whose signature verifies against the maker's key are opened; the others are
// logged and the rest still opened.
TEST_F(InternetBindingTest, OnlySignedUpdateFilesAreOpened) {
  const plat::TSignKeyPair maker = plat::MakeSignKeyPair();
  const plat::TSignKeyPair stranger = plat::MakeSignKeyPair();
  const fs::path folder = dir_ / "UpDate";
  fs::create_directories(folder);
  // Writes a file and, when a secret key is given, its detached signature beside it as the name
  // plus ".sig". A null key leaves the file unsigned.
  const auto put = [&](const std::string& name, const std::string& body, const std::string* secret) {
    plat::WriteFile((folder / name).string(), body);
    if (secret) plat::WriteFile((folder / (name + ".sig")).string(), plat::SignDetached(body, *secret));
  };
  put("Good.run", "good", &maker.SecretKey);
  put("Forged.run", "forged", &stranger.SecretKey);
  put("Unsigned.run", "plain", nullptr);
  put("Second.run", "second", &maker.SecretKey);
  std::vector<std::string> opened;
  // The list mixes the cases. The ".sig" name and the blank line are passed over without a log
  // entry, "../Good.run" is refused for its form, and a file that does not exist is reported as
  // having no signature. Second.run comes last to show that refusals do not stop the run.
  const int32_t n = TInternetBinding::RunUpdateFiles(
      folder.string(),
      "Good.run\r\nGood.run.sig\r\nForged.run\r\nUnsigned.run\r\n../Good.run\r\nMissing.run\r\nSecond.run\r\n",
      maker.PublicKey,
      [&](const std::string& path) {
        opened.push_back(path);
        return 42;
      },
      [this](const std::string& tag, const std::string& text) { log_.push_back(tag + "|" + text); });
  // The result counts the opened files, not the listed ones.
  EXPECT_EQ(n, 2);
  EXPECT_EQ(opened, (std::vector<std::string>{(folder / "Good.run").string(), (folder / "Second.run").string()}));
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "RunUpdateFiles|Forged.run: the signature does not match the maker's key, not opened",
                      "RunUpdateFiles|Unsigned.run: no signature file, not opened",
                      "RunUpdateFiles|../Good.run: not a plain file name, not opened",
                      "RunUpdateFiles|Missing.run: no signature file, not opened"}));
}

TEST(InternetBindingKey, TheBuiltInKeyIsAPublicKeyAndTestsCanReplaceIt) {
  EXPECT_EQ(TInternetBinding::UpdatePublicKey().size(), plat::kSignPublicKeySize);
  TInternetBinding::SetUpdatePublicKey("other");
  EXPECT_EQ(TInternetBinding::UpdatePublicKey(), "other");
  // The replacement is held by the class, not by an object, so it would last into later tests.
  // This call brings the built-in key back, as the size check confirms.
  TInternetBinding::SetUpdatePublicKey("");
  EXPECT_EQ(TInternetBinding::UpdatePublicKey().size(), plat::kSignPublicKeySize);
}

}  // namespace
