/*
 * Checks finding, listing, reading and writing files whose names may be given in another case than
 * on disk, together with the path helpers and the program and user folders. FilesTest fills a
 * temporary folder before each of its tests, so they can delete and rename without affecting one
 * another. The mask and path tests work on strings alone. The last two change process-wide state,
 * the program folder and environment variables, which other tests in the same run share.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/support/temp_dir.h"

namespace {

// Keeps the order of the listing, so a comparison checks the sorting too.
std::vector<std::string> Names(const std::vector<plat::FileEntry>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each file holds its own name, which gives known sizes and contents: X.LV has four bytes.
    // With Resource below, the folder has six files and one subfolder.
    for (const char* n : {"X.LV", "b.lv", "A.Lv", "readme.txt", "noext", "Level.LV.bak"})
      plat::WriteFile(dir / n, n);
    std::filesystem::create_directory(dir / "Resource");
    plat::WriteFile(dir / "Resource/Main.GPR", "archive");
  }
  zvtest::TempDir dir;
};

TEST(FileMask, MatchesIgnoringCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // An asterisk also matches nothing, and *.* accepts a name without a dot. A question mark stands
  // for exactly one character, not one byte: it matches the Cyrillic letter that takes two bytes
  // in UTF-8, and ?b.lv rejects b.lv.
  const Case cases[] = {
      {"X.LV", "*.lv", true},    {"x.lv", "*.LV", true},  {"x.lvx", "*.lv", false},
      {"ab.lv", "?b.lv", true},  {"b.lv", "?b.lv", false}, {"noext", "*.*", true},
      {"a.b.c", "*.c", true},    {"abc", "a*c", true},     {"abc", "a*d", false},
      {"", "*", true},           {"Save1.sav", "save?.SAV", true}, {"Сохр.lv", "сохр.LV", true},
      {"ы.lv", "?.lv", true},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(FilesTest, ListingIsSortedAndMaskedCaseInsensitively) {
  // Plain byte order would put X.LV before b.lv. Level.LV.bak is left out because the mask must
  // cover the whole name.
  EXPECT_EQ(Names(plat::ListFiles(dir.Path(), "*.lv")), (std::vector<std::string>{"A.Lv", "b.lv", "X.LV"}));
  EXPECT_EQ(plat::ListFiles(dir.Path(), "*.*").size(), 6u);  // folders left out
  const auto withDirs = plat::ListFiles(dir.Path(), "res*", true);
  ASSERT_EQ(withDirs.size(), 1u);
  EXPECT_TRUE(withDirs[0].isDirectory);
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(plat::ListFiles(dir / "missing", "*").empty());
  EXPECT_EQ(plat::ListFiles(dir.Path(), "x.lv")[0].size, 4);
}

TEST_F(FilesTest, LookupFindsNamesMadeOnWindows) {
  EXPECT_TRUE(plat::FileExists(dir / "x.lv"));
  EXPECT_TRUE(plat::FileExists(dir / "RESOURCE/main.gpr"));
  // The result carries the spelling on disk, not the one asked for.
  EXPECT_EQ(plat::FindPathCaseInsensitive(dir / "resource/MAIN.gpr").value(), dir / "Resource/Main.GPR");
  EXPECT_FALSE(plat::FindPathCaseInsensitive(dir / "resource/other.gpr").has_value());
  // Only the last name cased otherwise, in a folder written as it is, also through "..".
  EXPECT_EQ(plat::FindPathCaseInsensitive(dir / "Resource/MAIN.gpr").value(), dir / "Resource/Main.GPR");
  // The step through .. stays in the result; only the wrongly cased name is replaced.
  EXPECT_EQ(plat::FindPathCaseInsensitive(dir / "Resource/../resource/main.GPR").value(),
            dir / "Resource/../Resource/Main.GPR");
  // A file in the middle of a path can't be entered, so nothing is found.
  EXPECT_FALSE(plat::FindPathCaseInsensitive(dir / "Resource/Main.GPR/inside").has_value());
  EXPECT_TRUE(plat::DirectoryExists(dir / "resource/"));
  EXPECT_FALSE(plat::FileExists(dir / "resource"));
  EXPECT_EQ(plat::ReadFile(dir / "README.TXT"), "readme.txt");
  EXPECT_EQ(plat::FileSize(dir / "resource/main.gpr"), 7);
  // Missing files give -1, which keeps them apart from empty ones.
  EXPECT_EQ(plat::FileSize(dir / "nothing"), -1);
  // A new file in a differently cased folder lands in the existing folder.
  plat::WriteFile(dir / "RESOURCE/new.bin", "n");
  EXPECT_TRUE(std::filesystem::exists(dir / "Resource/new.bin"));
}

TEST_F(FilesTest, ReadWriteWholeFilesAndErrors) {
  // The length is passed because the data contains a zero byte. Stopping there or translating the
  // line ending would change the nine bytes.
  const std::string data("bin\0ary\r\n", 9);
  plat::WriteFile(dir / "data.bin", data);
  EXPECT_EQ(plat::ReadFile(dir / "data.bin"), data);
  // Unlike RenameFile below, this replaces an existing file.
  plat::WriteFileAtomic(dir / "data.bin", "new");
  EXPECT_EQ(plat::ReadFile(dir / "data.bin"), "new");
  EXPECT_THROW(plat::ReadFile(dir / "missing.bin"), plat::EFOpenError);
  EXPECT_THROW(plat::ReadFile(dir.Path()), plat::EFOpenError);
  // Writing doesn't create missing folders; ForceDirectories does, several levels at once.
  EXPECT_THROW(plat::WriteFile(dir / "no/such/folder/f", "x"), plat::EFCreateError);
  EXPECT_TRUE(plat::DeleteFile(dir / "DATA.BIN"));
  // Already deleted under its other spelling, so there is nothing left to remove.
  EXPECT_FALSE(plat::DeleteFile(dir / "data.bin"));
  EXPECT_TRUE(plat::ForceDirectories(dir / "a/b/c"));
  EXPECT_TRUE(plat::DirectoryExists(dir / "a/b/c"));
  EXPECT_TRUE(plat::RenameFile(dir / "noext", dir / "renamed"));
  EXPECT_FALSE(plat::RenameFile(dir / "readme.txt", dir / "renamed"));  // never overwrites
}

TEST(FileNames, PlainNameCheck) {
  struct Case {
    const char* name;
    bool plain;
  };
  // A plain name is a single path component. Backslashes are refused as well as slashes, while
  // three dots are an ordinary name.
  const Case cases[] = {{"Save1.sav", true}, {"", false},        {".", false},      {"..", false},
                        {"../x", false},     {"a/b", false},     {"a\\b", false},   {"/etc/passwd", false},
                        {"...", true},       {"level.LV", true}, {"C:\\x", false}};
  for (const auto& c : cases) EXPECT_EQ(plat::IsPlainFileName(c.name), c.plain) << c.name;
  // A C function would see only the a before the zero byte, so such a name is refused.
  EXPECT_FALSE(plat::IsPlainFileName(std::string("a\0b", 3)));
}

TEST(FileNames, PathPieces) {
  EXPECT_EQ(plat::ExtractFilePath("/a/b/c.lv"), "/a/b/");
  EXPECT_EQ(plat::ExtractFileName("/a/b/c.lv"), "c.lv");
  EXPECT_EQ(plat::ExtractFileExt("/a/b.d/c.LV"), ".LV");
  // The dot belongs to the folder b.d, so the file has no extension, and ChangeFileExt appends one
  // instead of cutting the path there.
  EXPECT_EQ(plat::ExtractFileExt("/a/b.d/c"), "");
  EXPECT_EQ(plat::ChangeFileExt("/a/b.d/c.lv", ".sav"), "/a/b.d/c.sav");
  EXPECT_EQ(plat::ChangeFileExt("/a/b.d/c", ".sav"), "/a/b.d/c.sav");
  // Slashes on both sides of the joint become one, and a missing one is added.
  EXPECT_EQ(plat::JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(plat::JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(plat::ToSlashes("Resource\\PRNSCR\\"), "Resource/PRNSCR/");
  EXPECT_EQ(plat::IncludeTrailingSlash("/x"), "/x/");
}

TEST(ProgramDir, IsTheExecutablesFolderAndCanBeOverridden) {
  const std::string real = plat::ProgramDir();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.back(), '/');
  // This test program itself must lie in the folder that was found.
  EXPECT_TRUE(std::filesystem::exists(real + "tests_platform"));
  plat::SetProgramDir("/opt/zv");
  EXPECT_EQ(plat::ProgramDir(), "/opt/zv/");
  // Takes the override back; it would otherwise stay in force for later tests.
  plat::SetProgramDir("");
  EXPECT_EQ(plat::ProgramDir(), real);
}

TEST(UserDirs, FollowXdgWithDefaults) {
  const char* savedHome = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string home = savedHome ? savedHome : "";
  setenv("HOME", "/home/player", 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(plat::UserDataDir(), "/home/player/.local/share/");
  EXPECT_EQ(plat::UserConfigDir(), "/home/player/.config/");
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);  // XDG says relative paths are invalid
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(plat::UserDataDir(), "/xdg/data/");
  EXPECT_EQ(plat::UserConfigDir(), "/home/player/.config/");
  EXPECT_EQ(plat::UserRuntimeDir(), "/run/user/1000/");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_RUNTIME_DIR");
  // With the variable gone, the runtime folder falls back to the temporary one.
  EXPECT_EQ(plat::UserRuntimeDir(), plat::TempDir());
  if (savedHome) setenv("HOME", home.c_str(), 1);
}

}  // namespace
