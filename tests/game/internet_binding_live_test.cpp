// The game's binding against the real Telvanet3 module, registered with our registration
// tool in a registry store of the test's own: a finished game enters the local top list,
// the page is written with the player's name escaped and whole, and the leader comes back;
// the page's folder is made when it is missing, and every picture it names is beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "game/internet_binding.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "support/temp_dir.h"
#include "tools/regsvr/regsvr.h"

namespace {

namespace fs = std::filesystem;

class InternetBindingLive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = UniqueTempPath("zv_binding_live");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ShipPageData();
    db_ = (dir_ / "registry.db").string();
    const char* old = std::getenv("ZV_REGISTRY_DB");
    if (old != nullptr) oldDb_ = old;
    setenv("ZV_REGISTRY_DB", db_.c_str(), 1);
    plat::Registry::SetDefaultDatabasePath(db_);
    plat::SetShellRecorder([this](const std::vector<std::string>& argv) {
      shell_.push_back(argv.back());
      return 42;
    });
    std::ostringstream out;
    ASSERT_EQ(RunRegSvr({"/s", ZV_TELVANET3_MODULE}, out), 0) << out.str();
  }
  void TearDown() override {
    plat::SetShellRecorder(nullptr);
    plat::Registry::SetDefaultDatabasePath("");
    if (oldDb_.empty()) unsetenv("ZV_REGISTRY_DB");
    else setenv("ZV_REGISTRY_DB", oldDb_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The built templates and pictures, as an install puts them beside the program.
  void ShipPageData() const {
    fs::create_directories(dir_ / "TopList" / "Data");
    for (const fs::directory_entry& e : fs::directory_iterator(ZV_TOPLIST_TEMPLATE_DIR))
      fs::copy_file(e.path(), dir_ / "TopList" / "Data" / e.path().filename(), fs::copy_options::overwrite_existing);
  }

  TInternetBinding::THost Host() {
    TInternetBinding::THost host;
    host.Log = [this](const std::string& tag, const std::string& text) { log_.push_back(tag + "|" + text); };
    host.Open = [](const std::string& target) { return plat::ShellOpen(target); };
    return host;
  }

  TInternetBinding::TSettings Settings() const {
    TInternetBinding::TSettings settings;
    settings.Language = "419";
    settings.ProductName = "Zarvelune3";
    settings.CompanyName = "Lunaris Interactive";
    settings.ProgramDir = dir_.string();
    settings.Version = "3.0.0";
    return settings;
  }

  fs::path dir_;
  std::string db_, oldDb_;
  std::vector<std::string> shell_, log_;
  uint8_t present_ = 0;
};

TEST_F(InternetBindingLive, AFinishedGameReachesThePageEscapedAndIntact) {
  TInternetBinding::THost host = Host();
  host.ArchiveString = [](const std::string& item) {
    if (item == "Name_Rank_4") return std::string("Sergeant");
    return item == "Name_Difficulty_1" ? std::string("Normal") : std::string();
  };
  TInternetBinding binding(host, present_);
  binding.Bind(Settings());
  ASSERT_TRUE(binding.Present()) << (log_.empty() ? "" : log_[0]);

  TGameStateRecord record;
  record.PlayerName = "<script>x</script>|Ivan";
  record.LevelSetName = "Zarvelune";
  record.Score = 4200;
  record.Difficulty = 1;
  record.Rank = 4;
  binding.InsertToList(record, 200);

  const std::string page = (dir_ / "TopList" / "TopList.htm").string();
  ASSERT_TRUE(plat::FileExists(page)) << "no page written";
  ASSERT_EQ(shell_.size(), 1u) << "the page is opened once";
  EXPECT_EQ(fs::path(shell_[0]), fs::path(page));
  const std::string html = plat::ReadFile(page);
  EXPECT_EQ(html.find("<script>"), std::string::npos) << "markup in a name must not reach the page";
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;|Ivan"), std::string::npos) << html;
  EXPECT_NE(html.find("4200"), std::string::npos);

  std::string name, score;
  ASSERT_TRUE(binding.LocalTopListLeader(name, score));
  EXPECT_EQ(name, record.PlayerName);
  EXPECT_EQ(score, "4200");
  binding.ShutDown();
}

// The language-free names the game gives the list (the main archive's "Name_..." texts).
std::map<std::string, std::string> StoredNames() {
  std::ifstream in(fs::path(ZV_TEST_DATA_DIR).parent_path().parent_path() / "content" / "main" / "strings_common.txt");
  std::map<std::string, std::string> names;
  std::string line;
  while (std::getline(in, line))
    if (const size_t eq = line.find('='); line.rfind("Name_", 0) == 0 && eq != std::string::npos)
      names[line.substr(0, eq)] = line.substr(eq + 1);
  return names;
}

// Every picture the page names, relative to the page.
std::vector<std::string> PictureSources(const std::string& html) {
  std::vector<std::string> out;
  const std::string src = "<IMG SRC=\"";
  for (size_t at = html.find(src); at != std::string::npos; at = html.find(src, at + 1)) {
    const size_t from = at + src.size();
    out.push_back(html.substr(from, html.find('"', from) - from));
  }
  return out;
}

// Where the page goes and what is shipped: a writable program folder whose page folder was
// never made; a read-only install, whose page goes to the player's own (not yet existing)
// folder with the shipped pictures and templates copied there; and that folder removed while
// the game runs.
TEST_F(InternetBindingLive, ThePageFolderIsMadeAndEveryPictureOfThePageIsBesideIt) {
  const std::map<std::string, std::string> names = StoredNames();
  ASSERT_EQ(names.count("Name_Rank_19"), 1u) << "the string table was not found";
  struct Case {
    const char* what;
    bool shipped;
    bool readOnly;
    bool removedAfterStart;
  } cases[] = {{"writable program folder without a page folder", false, false, false},
               {"read-only install", true, true, false},
               {"read-only install, page folder removed in play", true, true, true},
               {"writable install", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "TopList");
    fs::remove_all(dir_ / "user");
    if (c.shipped) ShipPageData();
    log_.clear();
    shell_.clear();
    plat::Registry reg;  // each case starts with an empty list
    reg.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
    reg.DeleteKey("\\SOFTWARE\\Lunaris Interactive\\Zarvelune3\\Local Top List");

    TInternetBinding::THost host = Host();
    host.ArchiveString = [&names](const std::string& item) {
      const auto it = names.find(item);
      return it == names.end() ? std::string() : it->second;
    };
    TInternetBinding::TSettings settings = Settings();
    const fs::path userDir = dir_ / "user";
    if (c.readOnly) {
      settings.Place.userDir = userDir.string() + "/";
      settings.Place.canWrite = [](const std::string&) { return false; };
    }
    const fs::path pageDir = c.readOnly ? userDir / "TopList" : dir_ / "TopList";
    TInternetBinding binding(host, present_);
    binding.Bind(settings);
    ASSERT_TRUE(binding.Present()) << (log_.empty() ? "" : log_[0]);
    if (c.removedAfterStart) fs::remove_all(userDir);

    TGameStateRecord record;
    record.PlayerName = "Ivan";
    record.LevelSetName = "Zarvelune";
    record.Score = 5100;
    record.Difficulty = 3;
    record.Rank = 3;
    record.MedalList[0] = 2;
    record.MedalList[1] = 10;
    binding.InsertToList(record, 200);

    const fs::path page = pageDir / "TopList.htm";
    ASSERT_TRUE(fs::exists(page)) << (log_.empty() ? "no page, nothing logged" : log_.back());
    ASSERT_EQ(shell_.size(), 1u);
    EXPECT_EQ(fs::path(shell_[0]), page);
    const std::string html = plat::ReadFile(page.string());
    const std::vector<std::string> pictures = PictureSources(html);
    ASSERT_EQ(pictures.size(), 4u) << html;  // difficulty, rank, two medals
    EXPECT_EQ(pictures[0], "Data/Hard.png");
    EXPECT_EQ(pictures[1], "Data/Second_Sergeant.png");
    if (c.shipped) {
      for (const std::string& p : pictures) EXPECT_TRUE(fs::is_regular_file(pageDir / p)) << p << " is missing";
      // The shipped header: a Russian title (the page is UTF-8).
      EXPECT_NE(html.find("Зал славы</TITLE>"), std::string::npos) << html.substr(0, 400);
      EXPECT_NE(html.find("charset=utf-8"), std::string::npos);
    }
    binding.ShutDown();
  }
}

}  // namespace
