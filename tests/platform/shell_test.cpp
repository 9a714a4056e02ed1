#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/support/temp_dir.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetShellRecorder([this](const std::vector<std::string>& argv) {
      calls.push_back(argv);
      return plat::kShellOk;
    });
  }
  void TearDown() override { plat::SetShellRecorder(nullptr); }
  std::vector<std::vector<std::string>> calls;
  zvtest::TempDir dir;
};

TEST_F(ShellTest, OpensLinksAndExistingFilesWithAnArgumentVector) {
  plat::WriteFile(dir / "Index.htm", "<html>");
  EXPECT_GT(plat::ShellOpen("https://example.org/top?a=1&b=$(x)"), 32);
  EXPECT_GT(plat::ShellOpen(dir / "INDEX.HTM"), 32);  // made on Windows, any case
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "https://example.org/top?a=1&b=$(x)"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-open", dir / "Index.htm"}));
}

TEST_F(ShellTest, RefusesWhatCouldPassAsAnOptionAndReportsMissingFiles) {
  struct Case {
    std::string target;
    int32_t result;
  };
  const Case cases[] = {
      {"", plat::kShellAccessDenied},
      {"--help", plat::kShellAccessDenied},
      {"https://x/\nrm", plat::kShellAccessDenied},
      {dir / "Help/Zarvelune3_419.TXT", plat::kShellFileNotFound},
  };
  for (const auto& c : cases) {
    const int32_t r = plat::ShellOpen(c.target);
    EXPECT_EQ(r, c.result) << c.target;
    EXPECT_LT(r, 32);
  }
  EXPECT_TRUE(calls.empty());
}

// The real spawn, with a stand-in xdg-open first on the PATH: the desktop's answer reaches
// the caller (no program for the target is an error), a handler that keeps running is not
// waited for.
TEST(ShellSpawnTest, TheDesktopsAnswerReachesTheCaller) {
  zvtest::TempDir dir;
  plat::WriteFile(dir / "Index.htm", "<html>");
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  struct Case {
    const char* what;
    const char* script;
    bool opened;
  };
  const Case cases[] = {
      {"a program took it", "exit 0", true},
      {"no program for it (no browser)", "exit 3", false},
      {"the handler stays running", "sleep 5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tool = dir / "xdg-open";
    plat::WriteFile(tool, std::string("#!/bin/sh\n") + c.script + "\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    ::setenv("PATH", (dir.Path() + ":" + savedPath).c_str(), 1);
    const int32_t result = plat::ShellOpen(dir / "Index.htm");
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(result >= 32, c.opened) << result;
  }
}

}  // namespace
