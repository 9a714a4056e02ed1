/*
 * Runs TProjectOptions against a registry database file in a temporary folder that is emptied
 * before a test and removed after it. Options objects come from a helper that fixes today's date
 * and collects log lines, so results depend on neither the clock nor the machine's settings. A
 * typical test saves through one object and loads through a second one on the same database, which
 * proves that values travelled through the store and not through memory. Other tests write or read
 * the store directly to set up or check single values. The date conversions are tested alone,
 * without a store.
 */
#include "game/options_project.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;

class OptionsProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the folder, so tests running side by side do not share a
    // store.
    dir_ = UniqueTempPath(("zv_options_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = (dir_ / "registry.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A second call gives an object with no memory of the first but on the same database. Both
  // append to log_, and the log callback holds this, so the objects must not outlive the fixture.
  TProjectOptions Make() {
    TProjectOptions o("Lunaris Interactive", "Zarvelune3", db_);
    o.SetLog([this](const std::string& tag, const std::string& text) { log_.push_back(tag + "|" + text); });
    o.SetToday([] { return 46000.0; });
    return o;
  }

  std::string Stored(std::string_view name) {
    plat::TRegIniFile ini(TProjectOptions::CompanyKey("Lunaris Interactive"), db_);
    return ini.ReadString("Zarvelune3", name, "<none>");
  }

  fs::path dir_;
  std::string db_;
  std::vector<std::string> log_;
};

TEST_F(OptionsProjectTest, FreshStoreGivesTheDefaults) {
  TProjectOptions o = Make();
  o.LoadOptionsProject();
  EXPECT_EQ(o.Options.Bif, "");
  EXPECT_EQ(o.Options.CheckInternet, 0);
  EXPECT_EQ(o.Options.InsertTopList, 0);
  EXPECT_EQ(o.Options.AutoUpDate, 0);
  EXPECT_EQ(o.Options.PlayAVI, 1);
  EXPECT_EQ(o.Options.Language, "");
  EXPECT_EQ(o.DateLastUpData, 0);
  EXPECT_TRUE(log_.empty());
}

TEST_F(OptionsProjectTest, RoundTripThroughTheStore) {
  TProjectOptions o = Make();
  // PlayAVI comes back as 0 although a fresh store gives 1, so a value that was never written
  // cannot pass by falling back to its default.
  o.Options = {1, 1, 1, 1, 0, "Zarvelune3.bif", "ignored"};
  o.SaveOptionsProject("419");
  // Day 46000 is stored as the text 2025-12-09.
  EXPECT_EQ(Stored("DateLastUpData"), DateToText(46000.0)) << "both internet switches on: today is stored";

  TProjectOptions back = Make();
  back.LoadOptionsProject();
  EXPECT_EQ(back.Options.Bif, "Zarvelune3.bif");
  EXPECT_EQ(back.Options.CheckInternet, 1);
  EXPECT_EQ(back.Options.InsertTopList, 1);
  EXPECT_EQ(back.Options.AutoUpDate, 1);
  EXPECT_EQ(back.Options.PlayAVI, 0);
  EXPECT_EQ(back.Options.LibraryPresent, 0) << "not stored";
  EXPECT_EQ(back.Options.Language, "419") << "the language of the run is what is saved";
  EXPECT_EQ(back.DateLastUpData, 46000.0);
}

TEST_F(OptionsProjectTest, DateIsReadOnlyWithBothInternetSwitches) {
  {
    // The inner scope closes this writer before the options object reads the same database.
    plat::TRegIniFile ini(TProjectOptions::CompanyKey("Lunaris Interactive"), db_);
    ini.WriteString("Zarvelune3", "DateLastUpData", "2025-03-04");
    ini.WriteInteger("Zarvelune3", "CheckInternet", 1);
  }
  TProjectOptions o = Make();
  o.LoadOptionsProject();
  EXPECT_EQ(o.DateLastUpData, 0);
  {
    plat::TRegIniFile ini(TProjectOptions::CompanyKey("Lunaris Interactive"), db_);
    // The date text stored above is untouched; turning on the second switch is what makes it
    // count.
    ini.WriteInteger("Zarvelune3", "AutoUpDate", 1);
  }
  o.LoadOptionsProject();
  EXPECT_EQ(DateToText(o.DateLastUpData), "2025-03-04");
  {
    plat::TRegIniFile ini(TProjectOptions::CompanyKey("Lunaris Interactive"), db_);
    ini.WriteString("Zarvelune3", "DateLastUpData", "04.03.2025");
  }
  // The object still holds 2025-03-04 from the previous load, so the zero proves that loading
  // clears an old date.
  o.LoadOptionsProject();
  EXPECT_EQ(o.DateLastUpData, 0) << "a date in another format leaves the date clear";
}

// A damaged store is moved aside and started afresh, so the options persist again; the log
// says so.
TEST_F(OptionsProjectTest, DamagedStoreIsRepairedLoggedAndPersistsAgain) {
  plat::WriteFile(db_, std::string(4096, '\x5A'));
  // Drains notices left by earlier tests in this process, so that the single log line expected
  // below comes from this store.
  plat::Registry::TakeRepairNotices();
  TProjectOptions o = Make();
  o.LoadOptionsProject();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].rfind("LoadOptionsProject|", 0), 0u) << log_[0];
  EXPECT_NE(log_[0].find("damaged"), std::string::npos) << log_[0];
  o.Options.Bif = "Other.bif";
  o.SaveOptionsProject("419");
  // The count stays at one: saving into the repaired store reports nothing more.
  EXPECT_EQ(log_.size(), 1u);
  TProjectOptions again = Make();
  again.LoadOptionsProject();
  EXPECT_EQ(again.Options.Bif, "Other.bif");
}

TEST_F(OptionsProjectTest, EmptyRunLanguageKeepsTheStoredOne) {
  TProjectOptions o = Make();
  o.Options.Language = "419";
  o.SaveOptionsProject("419");
  TProjectOptions again = Make();
  again.LoadOptionsProject();
  again.SaveOptionsProject("");  // start-up ended before the language was settled
  EXPECT_EQ(Stored("Language"), "419");
}

TEST_F(OptionsProjectTest, SetProjectDirPublishesTheFolderAndReadsTheVersion) {
  {
    plat::TRegIniFile ini(TProjectOptions::CompanyKey("Lunaris Interactive"), db_);
    ini.WriteString("Zarvelune3", "CurrentVersion", "3.0.2");
  }
  TProjectOptions o = Make();
  o.SetProjectDir("Lunaris Interactive", "Zarvelune3", "/opt/zarvelune3/", "Zarvelune3");
  EXPECT_EQ(o.CurrentVersion, "3.0.2");
  EXPECT_EQ(Stored("Zarvelune3"), "/opt/zarvelune3/");
}

TEST(DateTextTest, FixedFormatBothWays) {
  struct Case {
    const char* text;
    double day;
  } cases[] = {{"1899-12-31", 1}, {"1970-01-01", 25569}, {"2000-02-29", 36585}, {"2026-12-18", 46374}};
  // Days count from 1899-12-30 as zero. 2000-01-01 is day 36526, and 31 days of January plus 28 of
  // February lead to 36585 for the 29th.
  for (const Case& c : cases) {
    double d = 0;
    ASSERT_TRUE(TextToDate(c.text, d)) << c.text;
    EXPECT_EQ(d, c.day) << c.text;
    EXPECT_EQ(DateToText(c.day), c.text);
  }
  EXPECT_EQ(DateToText(0), "");
  EXPECT_EQ(DateToText(36585.75), "2000-02-29") << "the time of day is not part of the date";
  for (const char* bad : {"", "2001-02-29", "2001-13-01", "2001-1-01", "01.02.2001", "2001-02-00", "abcd-ef-gh"}) {
    // The 7 is a marker: a refused text must leave the caller's variable as it was.
    double d = 7;
    EXPECT_FALSE(TextToDate(bad, d)) << bad;
    EXPECT_EQ(d, 7);
  }
}

}  // namespace
