// The helpers around the system: the stand-in libraries' version texts, the installed font
// families and a display font added from the fonts folder, file lists by mask.
#include "engine/resources/system_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/string_list.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

namespace fs = std::filesystem;

// A folder with a random name that lives as long as the object, so tests running at the same time
// do not share files. It is removed with its contents even when an assertion leaves the test
// early.
class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("zv_helpers_" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  // Ends in a slash, so callers can append a file name directly.
  std::string Path() const { return path_.string() + "/"; }

 private:
  fs::path path_;
};

TEST(SystemHelpers, VersionTextsOfTheStandInLibraries) {
  // The minor and release parts are padded to two digits and the build to four, so 2, 26, 5, 0
  // reads 2.26.05.0000. Four times -1 means no version and gives an empty text.
  struct Case {
    TVersionParts parts;
    const char* text;
  } cases[] = {
      {{4, 7, 0, 700}, "4.07.00.0700"},
      {{2, 26, 5, 0}, "2.26.05.0000"},
      {{-1, -1, -1, -1}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionPartsText(c.parts), c.text);

  TVersionParts parts{};
  ReadFixedFileVersion("ddraw.DLL", parts);
  const plat::LibraryVersion video = plat::VideoLibraryVersion();
  EXPECT_EQ(parts, (TVersionParts{video.major, video.minor, video.release, video.build}));
  EXPECT_GE(parts[0], 2) << "SDL2 answers for DirectDraw";
  // The parts still hold the video library's version here, so this also shows that a failed read
  // overwrites them with -1.
  ReadFixedFileVersion("Kernel32.dll", parts);
  EXPECT_EQ(parts, (TVersionParts{-1, -1, -1, -1})) << "a file without version information";

  std::string ddraw, dinput, dsound;
  GetDDrawVersion(parts, ddraw);
  GetDInputVersion(parts, dinput);
  GetDSoundVersion(parts, dsound);
  // Both texts come from the same video library version, so they have to match.
  EXPECT_EQ(ddraw, dinput);
  EXPECT_EQ(ddraw, VersionPartsText({video.major, video.minor, video.release, video.build}));
  EXPECT_FALSE(dsound.empty()) << "OpenAL Soft answers for DirectSound";
}

TEST(SystemHelpers, LibraryVersionsAreReadFromTheirText) {
  // Parts left out at the end count as zero, and a text that does not start with a digit gives
  // zeros throughout.
  struct Case {
    const char* text;
    plat::LibraryVersion v;
  } cases[] = {
      {"1.22.2", {1, 22, 2, 0}}, {"1.23.1.7", {1, 23, 1, 7}}, {"2", {2, 0, 0, 0}}, {"", {}}, {"v1.2", {}},
  };
  for (const Case& c : cases) {
    const plat::LibraryVersion v = plat::ParseLibraryVersion(c.text);
    EXPECT_EQ((std::vector<int32_t>{v.major, v.minor, v.release, v.build}),
              (std::vector<int32_t>{c.v.major, c.v.minor, c.v.release, c.v.build}))
        << c.text;
  }
}

TEST(SystemHelpers, FontNamesAndADisplayFontFromTheFontsFolder) {
  plat::TStringList names;
  GetFontNames(names);
  ASSERT_GT(names.Count(), 0);
  // Compares neighbours only and ignores case, so it finds repeated names when they stand next to
  // each other.
  for (int32_t i = 1; i < names.Count(); ++i) EXPECT_FALSE(plat::SameText(names[i - 1], names[i])) << names[i];

  TempFolder fonts;
  // Already installed: nothing is added.
  EXPECT_TRUE(EnsureFontInstalled(names[0], fonts.Path()));
  // Missing from the system and from the folder: false, and nothing left behind.
  EXPECT_FALSE(EnsureFontInstalled("NoSuchFace", fonts.Path()));
  EXPECT_TRUE(fs::is_empty(fonts.Path()));
  // A font file in the folder under the face's name is added.
  const std::string source = plat::MatchFontFile("Arial", false, false);
  ASSERT_FALSE(source.empty());
  // The copy keeps the face name stored inside the font, so the next call succeeds through the
  // file's name.
  fs::copy_file(source, fonts.Path() + "ZvDisplayFace.ttf");
  EXPECT_TRUE(EnsureFontInstalled("ZvDisplayFace", fonts.Path()));
  // A name that is not a plain file name is never looked for.
  EXPECT_FALSE(EnsureFontInstalled("../ZvDisplayFace", fonts.Path()));
}

TEST(SystemHelpers, FileListsByMaskWithLargeFilesFirst) {
  TempFolder dir;
  plat::WriteFile(dir.Path() + "a.lv", "1");
  plat::WriteFile(dir.Path() + "b.lv", std::string(100, 'x'));
  plat::WriteFile(dir.Path() + "c.lv", "3");
  plat::WriteFile(dir.Path() + "d.lv", std::string(200, 'x'));
  plat::WriteFile(dir.Path() + "e.txt", "5");
  // A folder whose name fits the mask must not be listed.
  fs::create_directories(dir.Path() + "f.lv");
  // With maxSize 0 the files come in name order. With 50, the files of 200 and 100 bytes move to
  // the front as d, b, and the small ones follow as a, c. This order fits sorting by size as well
  // as putting each large file at the front in turn, so the case does not tell the two apart.
  struct Case {
    const char* mask;
    int64_t maxSize;
    std::vector<std::string> names;
  } cases[] = {
      {"*.lv", 0, {"a.lv", "b.lv", "c.lv", "d.lv"}},
      {"*.lv", 50, {"d.lv", "b.lv", "a.lv", "c.lv"}},
      {"*.bif", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileList(dir.Path(), c.mask, c.maxSize), c.names) << c.mask << " " << c.maxSize;
}

TEST(SystemHelpers, MouseParametersHaveTheirDefaultsWithoutADesktop) {
  // Headless (the dummy video driver): the Windows defaults.
  const plat::MouseParams p = GetMouseParams();
  // Compared as one list, so a failure prints the three values together.
  EXPECT_EQ(std::vector<int32_t>({p.threshold1, p.threshold2, p.acceleration}), std::vector<int32_t>({6, 10, 1}));
}

}  // namespace
