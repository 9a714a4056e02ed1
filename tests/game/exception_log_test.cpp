#include "game/exception_log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>

#include "game/main_form_errors.h"
#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

class ExceptionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = UniqueTempPath(("zv_log_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Exception.Log").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

TEST_F(ExceptionLogTest, LinesAreAppendedAcrossRuns) {
  plat::WriteFile(path_, "earlier run\r\n");
  TExceptionLog log(path_);
  log.WriteLog("EMainForm", "boom");
  EXPECT_EQ(plat::ReadFile(path_), "earlier run\r\nClass EMainForm with message 'boom'.\r\n");
}

// The game's texts are Windows-1251 inside; a log written in that code would be unreadable
// in every editor and terminal here.
TEST_F(ExceptionLogTest, RussianTextIsWrittenAsUtf8) {
  TExceptionLog log(path_);
  log.WriteLog("Message", plat::FromUtf8("Конец игры"));
  EXPECT_EQ(plat::ReadFile(path_), "Class Message with message 'Конец игры'.\r\n");
}

TEST_F(ExceptionLogTest, ALogAtTheLimitTakesOneMoreLineThenStartsAfresh) {
  plat::WriteFile(path_, std::string(TExceptionLog::kMaxSize, 'x'));
  TExceptionLog log(path_);
  log.WriteLog("A", "1");
  EXPECT_EQ(plat::FileSize(path_), TExceptionLog::kMaxSize + 27);
  EXPECT_EQ(log.LastSize(), TExceptionLog::kMaxSize);
  log.WriteLog("B", "2");
  EXPECT_EQ(plat::ReadFile(path_), "Class B with message '2'.\r\n");
}

TEST_F(ExceptionLogTest, AFailedWriteSwitchesLoggingOff) {
  fs::create_directories(path_);  // a folder where the file should be
  TExceptionLog log(path_);
  log.WriteLog("A", "1");
  EXPECT_FALSE(log.Enabled());
  fs::remove_all(path_);
  log.WriteLog("B", "2");
  EXPECT_FALSE(plat::FileExists(path_)) << "logging stays off for the rest of the run";
}

// A held log writes nothing until it is released: kept, its lines arrive in order; dropped
// (another copy of the program runs), nothing reaches the file, then or later.
TEST_F(ExceptionLogTest, AHeldLogWritesOnlyOnceReleasedToWrite) {
  {
    TExceptionLog log(path_);
    log.Hold();
    log.WriteLog("A", "one");
    log.WriteLog("B", "two");
    EXPECT_FALSE(fs::exists(path_));
    log.Release(true);
    log.WriteLog("C", "three");
    EXPECT_EQ(plat::ReadFile(path_), "Class A with message 'one'.\r\nClass B with message 'two'.\r\n"
                                     "Class C with message 'three'.\r\n");
  }
  fs::remove(path_);
  TExceptionLog log(path_);
  log.Hold();
  log.WriteLog("A", "one");
  log.Release(false);
  log.WriteLog("B", "two");
  log.Release(true);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(log.Enabled());
}

TEST(ExceptionClassNameTest, ProgramClassesByNameOthersAsException) {
  EXPECT_EQ(ExceptionClassName(EMainForm("x")), "EMainForm");
  EXPECT_EQ(ExceptionClassName(plat::ERangeError("x")), "ERangeError");
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "Exception");
}

}  // namespace
