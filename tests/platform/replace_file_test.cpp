// The crash-safe rewrite: whatever fails or kills the writer, the file on disk is the old one
// or the new one, and no temporary is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/stream.h"
#include "platform/support/temp_dir.h"

extern char** environ;

namespace {

const std::string kOld(100000, 'o');
const std::string kNew(150000, 'n');

// Rewrites `path` from kOld into kNew the way an archive edit does: a copy of the old file,
// then an edit in place through a file stream (three writes of the stream).
void EditIntoNew(const std::string& path) {
  plat::ReplaceFile(path, true, [](const std::string& tmp) {
    plat::TFileStream s(tmp, plat::fmOpenReadWrite);
    s.WriteBuffer(kNew.data(), 50000);
    s.WriteBuffer(kNew.data() + 50000, 50000);
    s.WriteBuffer(kNew.data() + 100000, 50000);
  });
}

// Only the file itself: every temporary was removed or renamed.
void ExpectNoLeftovers(const zvtest::TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename(), "data.bin") << "left behind: " << e.path();
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::WriteFile(path, kOld); }
  void TearDown() override { plat::SetWriteFault(0, plat::TWriteFault::None); }
  zvtest::TempDir dir;
  std::string path = dir / "data.bin";
};

TEST_F(ReplaceFileTest, StartsFromTheOldBytesAndReplacesThem) {
  plat::ReplaceFile(path, true, [](const std::string& tmp) {
    EXPECT_EQ(plat::ReadFile(tmp), kOld);
    plat::TFileStream s(tmp, plat::fmOpenReadWrite);
    s.WriteBuffer("new", 3);
  });
  EXPECT_EQ(plat::ReadFile(path), "new" + kOld.substr(3));
  plat::ReplaceFile(path, false, [](const std::string& tmp) { EXPECT_EQ(plat::FileSize(tmp), 0); });
  EXPECT_EQ(plat::ReadFile(path), "");
  ExpectNoLeftovers(dir);
}

TEST_F(ReplaceFileTest, AWriterThatThrowsLeavesTheOldFile) {
  EXPECT_THROW(plat::ReplaceFile(path, true, [](const std::string& tmp) {
                 plat::WriteFile(tmp, "half");
                 throw plat::EInOutError("disk gone");
               }),
               plat::EInOutError);
  EXPECT_EQ(plat::ReadFile(path), kOld);
  ExpectNoLeftovers(dir);
}

TEST_F(ReplaceFileTest, KeepsTheOldPermissions) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EditIntoNew(path);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A full disk at each write point in turn: the edit raises, the old file stays whole.
TEST_F(ReplaceFileTest, AFailureAtAnyWritePointLeavesTheOldFile) {
  plat::SetWriteFault(0, plat::TWriteFault::None);
  EditIntoNew(path);
  const int64_t points = plat::WritePointsSoFar();
  ASSERT_GE(points, 5);  // copy, three stream writes, flush, rename
  for (int64_t n = 1; n <= points; ++n) {
    SCOPED_TRACE("failing write point " + std::to_string(n));
    plat::WriteFile(path, kOld);
    plat::SetWriteFault(n, plat::TWriteFault::Fail);
    EXPECT_ANY_THROW(EditIntoNew(path));
    plat::SetWriteFault(0, plat::TWriteFault::None);
    EXPECT_EQ(plat::ReadFile(path), kOld);
    ExpectNoLeftovers(dir);
  }
}

TEST_F(ReplaceFileTest, AFullDiskMakesStreamWritesShort) {
  plat::TFileStream s(path, plat::fmOpenReadWrite);
  plat::SetWriteFault(2, plat::TWriteFault::Fail);
  EXPECT_EQ(s.Write("abc", 3), 3);
  EXPECT_THROW(s.WriteBuffer("abc", 3), plat::EWriteError);
  EXPECT_EQ(s.Write("abc", 3), 3);  // only the chosen write point fails
}

// The file as a reader finds it after a kill: the old bytes or the new ones, nothing else.
void ExpectOldOrNew(const std::string& path) {
  const std::string now = plat::ReadFile(path);
  EXPECT_TRUE(now == kOld || now == kNew) << "torn file of " << now.size() << " bytes";
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST_F(ReplaceFileTest, AKillAtEachWritePointLeavesAWholeFile) {
  plat::SetWriteFault(0, plat::TWriteFault::None);
  EditIntoNew(path);
  const int64_t points = plat::WritePointsSoFar();
  for (int64_t n = 1; n <= points + 1; ++n) {
    plat::WriteFile(path, kOld);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      plat::SetWriteFault(n, plat::TWriteFault::Kill);
      EditIntoNew(path);
      ::_exit(0);
    }
    const int status = WaitForChild(pid);
    SCOPED_TRACE("killed at write point " + std::to_string(n));
    EXPECT_EQ(WIFSIGNALED(status) != 0, n <= points);
    ExpectOldOrNew(path);
    if (n > points) {
      EXPECT_EQ(plat::ReadFile(path), kNew);
    }
  }
}

TEST_F(ReplaceFileTest, KillsAtRandomMomentsLeaveAWholeFile) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 120; ++trial) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) {
        EditIntoNew(path);
        plat::ReplaceFile(path, false, [](const std::string& tmp) { plat::WriteFile(tmp, kOld); });
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(pid, SIGKILL);
    WaitForChild(pid);
    ExpectOldOrNew(path);
  }
}

// What a killed writer left beside the file goes at the next rewrite; a running writer's
// temporary stays.
TEST_F(ReplaceFileTest, TemporariesOfKilledWritersAreRemovedAtTheNextRewrite) {
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  WaitForChild(gone);
  const std::string stale = path + ".tmp~" + std::to_string(gone) + ".0";
  const std::string running = path + ".tmp~" + std::to_string(::getppid()) + ".0";
  plat::WriteFile(stale, "half");
  plat::WriteFile(running, "busy");
  EditIntoNew(path);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running));
  std::filesystem::remove(running);
}

// A child process takes the hook from its environment: this test is the child's body when
// run with ZV_TEST_REPLACE_TARGET set, and does nothing otherwise.
TEST(ReplaceFileChild, EditsTheTargetWhenAsked) {
  const char* target = std::getenv("ZV_TEST_REPLACE_TARGET");
  if (!target) GTEST_SKIP() << "runs only as the child of EnvironmentHookReachesAChild";
  EditIntoNew(target);
}

TEST_F(ReplaceFileTest, EnvironmentHookReachesAChild) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("ZV_TEST_REPLACE_TARGET=" + path);
  env.push_back("ZV_WRITE_FAULT=2:kill");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=ReplaceFileChild.*";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  const int status = WaitForChild(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(plat::ReadFile(path), kOld);
}

}  // namespace
