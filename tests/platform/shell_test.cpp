/*
 * Checks how links, files and programs are handed to the desktop, and which result codes come
 * back. Fixture tests install a recorder that stores each argument vector and answers success, so
 * no process starts. The spawn tests leave the recorder out and put a script named xdg-open first
 * on PATH, so a real child process gives the answer. Throughout, a result below 32 means failure.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/app.h"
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
  // The recorder holds a pointer to this fixture, so it must go before the fixture does. The later
  // tests also need real launches.
  void TearDown() override { plat::SetShellRecorder(nullptr); }
  std::vector<std::vector<std::string>> calls;
  zvtest::TempDir dir;
};

TEST_F(ShellTest, OpensLinksAndExistingFilesWithAnArgumentVector) {
  plat::WriteFile(dir / "Index.htm", "<html>");
  // The ampersand and $(x) must arrive untouched in a single argument; passing through a shell
  // would split or expand them.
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
  // The first three are refused for their form: empty, starting like an option, or containing a
  // line break. The last is well formed but names a file that doesn't exist, so it gets a
  // different code.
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
  // Nothing reached the recorder, so each refusal happens before a launch is attempted.
  EXPECT_TRUE(calls.empty());
}

TEST_F(ShellTest, OpensEveryLinkKindAndRunsProgramsWithTheirArgumentsAsGiven) {
  for (const char* link : {"ftp://files.example.org/a b", "news://news.example.org/group",
                           "mailto:someone@example.org?subject=Hi there"})
    EXPECT_GT(plat::ShellOpen(link), 32) << link;
  EXPECT_GT(plat::ShellRun("x-www-browser", {"https://example.org/?q=$(rm -rf ~)"}), 32);
  // Three links plus one program run, which puts the program at index 3. Spaces in the links did
  // not split them.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "ftp://files.example.org/a b"}));
  EXPECT_EQ(calls[3], (std::vector<std::string>{"x-www-browser", "https://example.org/?q=$(rm -rf ~)"}));
}

TEST(ShellRunTest, AProgramThatCannotBeFoundIsReportedAsNoHandler) {
  EXPECT_EQ(plat::ShellRun("zv-no-such-program-here", {"x"}), plat::kShellNoAssociation);
  EXPECT_EQ(plat::ShellRun("", {}), plat::kShellNoAssociation);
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
  // A script still sleeping when the answer wait ends counts as opened, because a handler may run
  // for as long as its window is open.
  const Case cases[] = {
      {"a program took it", "exit 0", true},
      {"no program for it (no browser)", "exit 3", false},
      {"the handler stays running", "sleep 5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tool = dir / "xdg-open";
    plat::WriteFile(tool, std::string("#!/bin/sh\n") + c.script + "\n");
    // The PATH search needs the execute bit to run the script.
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    ::setenv("PATH", (dir.Path() + ":" + savedPath).c_str(), 1);
    const int32_t result = plat::ShellOpen(dir / "Index.htm");
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(result >= 32, c.opened) << result;
  }
}

// Without a desktop of its own, xdg-open takes seconds to find that no browser is there; its
// refusal after the answer wait still reaches the caller, on the main thread. One that ends
// well, or ends after the late-answer time, tells nothing.
TEST(ShellSpawnTest, ALateRefusalOfTheDesktopIsHeard) {
  zvtest::TempDir dir;
  plat::WriteFile(dir / "Index.htm", "<html>");
  // Late answers are delivered through the application's loop, so it has to be up before ShellOpen
  // is called.
  if (!plat::App().Initialized()) plat::App().Initialize();
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  struct Case {
    const char* what;
    const char* script;
    bool told;
  };
  // Each script outlasts the answer wait, so ShellOpen reports success first; only the later exit
  // code decides whether the callback runs.
  const Case cases[] = {
      {"no browser, found out late (exit 3)", "sleep 2; exit 3", true},
      {"the action failed, late (exit 4)", "sleep 2; exit 4", true},
      {"a program took it, late", "sleep 2; exit 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tool = dir / "xdg-open";
    plat::WriteFile(tool, std::string("#!/bin/sh\n") + c.script + "\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    ::setenv("PATH", (dir.Path() + ":" + savedPath).c_str(), 1);
    bool told = false;
    const int32_t result = plat::ShellOpen(dir / "Index.htm", [&told] { told = true; });
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_GE(result, 32) << "no answer within the wait";
    // Serving stops as soon as told is set, so 15000 ms is just an upper limit for the refusals.
    // The success case always runs its full 2500 ms, longer than the script's 2 seconds, so a
    // wrong callback would have time to arrive.
    plat::App().ServeUntil([&told] { return told; }, c.told ? 15000 : 2500);
    EXPECT_EQ(told, c.told);
  }
}

}  // namespace
