// The game's binding against the real Telvanet3 module, registered with our registration
// tool in a registry store of the test's own: a finished game enters the local top list,
// the page is written with the player's name escaped and whole, and the leader comes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
    fs::create_directories(dir_ / "TopList" / "Data");
    for (const char* t : {"header.htm", "footer.htm"})
      fs::copy_file(fs::path(ZV_TOPLIST_TEMPLATE_DIR) / t, dir_ / "TopList" / "Data" / t);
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

  fs::path dir_;
  std::string db_, oldDb_;
  std::vector<std::string> shell_, log_;
  uint8_t present_ = 0;
};

TEST_F(InternetBindingLive, AFinishedGameReachesThePageEscapedAndIntact) {
  TInternetBinding::THost host;
  host.Log = [this](const std::string& tag, const std::string& text) { log_.push_back(tag + "|" + text); };
  host.ArchiveString = [](const std::string& item) {
    if (item == "Name_Rank_4") return std::string("Sergeant");
    return item == "Name_Difficulty_1" ? std::string("Normal") : std::string();
  };
  host.Open = [](const std::string& target) { return plat::ShellOpen(target); };
  TInternetBinding binding(host, present_);
  TInternetBinding::TSettings settings;
  settings.Language = "419";
  settings.ProductName = "Zarvelune3";
  settings.CompanyName = "Lunaris Interactive";
  settings.ProgramDir = dir_.string();
  settings.Version = "3.0.0";
  binding.Bind(settings);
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

}  // namespace
