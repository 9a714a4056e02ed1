// Fixture of the local top list and COM class tests: a private temporary folder holding the
// registry store and the page, fresh library state, and a shell recorder instead of a browser.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "internet/library_state.h"
#include "internet/local_top_list.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace zvtest {

// SetUp redirects process-wide state (registry path, library state, shell recorder) and TearDown
// resets it, so a derived fixture that overrides either must call this one's version too.
class TopListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    // The serial keeps tests of one process apart; a later run can arrive at the same name, which
    // is why the folder is emptied before use.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv_toplist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + std::to_string(serial++) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "html");
    plat::Registry::SetDefaultDatabasePath((dir_ / "registry.db").string());
    // The assignment replaces the whole state, so the key has to be set after it.
    LibraryState() = TLibraryState{};
    LibraryState().TopListKey = "\\SOFTWARE\\Morvaste\\Test";
    // Keeps the last argument of each launch, or an empty string when there is none. The lambda
    // holds this fixture's address, so the recorder must be removed before the fixture goes.
    plat::SetShellRecorder([this](const std::vector<std::string>& argv) {
      opened_.push_back(argv.empty() ? std::string() : argv.back());
      return 42;
    });
  }
  void TearDown() override {
    plat::SetShellRecorder(nullptr);
    plat::Registry::SetDefaultDatabasePath("");
    LibraryState() = TLibraryState{};
    std::error_code ec;
    // With the error code, a folder that cannot be removed does not throw out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }

  std::string HtmlDir() const { return (dir_ / "html").string(); }

  // RanksExp comes without a dot and MedalExp with one, so both spellings reach the code under
  // test.
  TLocalTopListSetupText Setup(const std::string& maxCount = "10") const {
    TLocalTopListSetupText s;
    s.HTMLDir = HtmlDir();
    s.MedalsDir = "img";
    s.RanksDir = "img";
    s.TemplateDir = "tpl";
    s.LevelDir = "img";
    s.MaxCount = maxCount;
    s.FileName = "top.htm";
    s.ImgHeight = "20";
    s.LevelWidth = "40";
    s.RanksWidth = "30";
    s.MedalWidth = "16";
    s.RanksExp = "gif";
    s.MedalExp = ".gif";
    s.LevelExp = "jpg";
    return s;
  }

  static TPlayerText Player(const std::string& name, const std::string& score,
                            const std::string& rank = "Captain",
                            const std::string& medals = "") {
    TPlayerText p;
    p.Name = name;
    p.Difficulty = "Normal";
    p.Score = score;
    p.Rank = rank;
    p.Medals = medals;
    p.Subject = "Classic";
    return p;
  }

  std::string PagePath() const { return (dir_ / "html" / "top.htm").string(); }

  std::filesystem::path dir_;
  std::vector<std::string> opened_;
};

}  // namespace zvtest
