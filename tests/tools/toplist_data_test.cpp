// The local top-list page's folder as the build writes it (ZV_BIN_DIR/TopList/Data): a
// picture for every difficulty, rank and medal name the game gives the list (read from the
// built main archive), named as the page names it, at the page's sizes, as a PNG a browser
// can decode; and the Russian templates in the game's 8-bit text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/resources/archive.h"
#include "platform/cp1251.h"

namespace {

namespace fs = std::filesystem;

fs::path BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin ? fs::path(bin) : fs::path("bin");
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t BE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

struct PngInfo {
  uint32_t Width = 0, Height = 0;
  size_t PixelBytes = 0;  // the inflated scan lines
};

// Reads the header and inflates the stored blocks the writer makes; false on anything else.
bool ReadPng(const std::string& png, PngInfo& info) {
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0 || png.compare(12, 4, "IHDR") != 0)
    return false;
  info.Width = BE32(png, 16);
  info.Height = BE32(png, 20);
  if (png[24] != 8 || png[25] != 6) return false;  // 8-bit RGBA
  size_t at = 33;
  bool ended = false;
  while (at + 12 <= png.size()) {
    const uint32_t len = BE32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IDAT") {
      size_t z = at + 8 + 2;  // past the zlib header
      for (bool last = false; !last;) {
        last = (png[z] & 1) != 0;
        if ((png[z] & 6) != 0) return false;  // stored blocks only
        const size_t n = static_cast<uint8_t>(png[z + 1]) | (static_cast<uint8_t>(png[z + 2]) << 8);
        info.PixelBytes += n;
        z += 5 + n;
      }
    }
    if (type == "IEND") ended = true;
    at += 12 + len;
  }
  return ended;
}

TEST(TopListData, EveryNameTheGameStoresHasItsPictureAtThePageSize) {
  const fs::path data = BinDir() / "TopList" / "Data";
  TGPResource archive((BinDir() / "Resource" / "Zarvelune3.bif").string(), 64);
  if (!std::getenv("ZV_BIN_DIR") && archive.Status != 0) GTEST_SKIP() << "ZV_BIN_DIR not set";
  ASSERT_EQ(archive.Status, 0);
  struct Kind {
    const char* format;
    int count;
    uint32_t width;
  } kinds[] = {{"Name_Difficulty_", 3, 96}, {"Name_Rank_", 19, 32}, {"Name_Medals_", 10, 32}};
  for (const Kind& k : kinds)
    for (int n = 1; n <= k.count; ++n) {
      const std::string key = k.format + std::to_string(n);
      std::string name = archive.ReadString("Strings", key);
      ASSERT_FALSE(name.empty()) << key;
      for (char& c : name)
        if (c == ' ') c = '_';
      const fs::path file = data / (name + ".png");
      SCOPED_TRACE(file.string());
      ASSERT_TRUE(fs::is_regular_file(file));
      PngInfo info;
      ASSERT_TRUE(ReadPng(Read(file), info));
      EXPECT_EQ(info.Width, k.width);
      EXPECT_EQ(info.Height, 32u);
      EXPECT_EQ(info.PixelBytes, static_cast<size_t>(info.Height) * (info.Width * 4 + 1));
    }
}

TEST(TopListData, TheTemplatesAreRussianInTheGamesCharacterSet) {
  const fs::path data = BinDir() / "TopList" / "Data";
  if (!std::getenv("ZV_BIN_DIR") && !fs::exists(data)) GTEST_SKIP() << "ZV_BIN_DIR not set";
  const std::string header = Read(data / "header.htm");
  EXPECT_NE(header.find(plat::FromUtf8("<TITLE>Зарвелюн — Зал славы</TITLE>")), std::string::npos) << header;
  EXPECT_NE(header.find("charset=utf-8"), std::string::npos) << "the library writes the page as UTF-8";
  EXPECT_LT(header.find("</HEAD>"), header.find("<BODY"));
  const std::string footer = Read(data / "footer.htm");
  EXPECT_LT(footer.find("</TBODY>"), footer.find("</TABLE>"));
  EXPECT_LT(footer.find("</BODY>"), footer.find("</HTML>"));
}

// The list stores ranks by their English names (its pictures are filed under them); the
// page's style shows each rank the game can give by its Russian name, found by its picture.
TEST(TopListData, ThePageNamesEveryRankInRussian) {
  const fs::path data = BinDir() / "TopList" / "Data";
  TGPResource archive((BinDir() / "Resource" / "Zarvelune3.bif").string(), 64);
  if (!std::getenv("ZV_BIN_DIR") && archive.Status != 0) GTEST_SKIP() << "ZV_BIN_DIR not set";
  ASSERT_EQ(archive.Status, 0);
  const std::string header = Read(data / "header.htm");
  for (int n = 1; n <= 19; ++n) {
    std::string name = archive.ReadString("Strings", "Name_Rank_" + std::to_string(n));
    for (char& c : name)
      if (c == ' ') c = '_';
    const std::string russian = archive.ReadString("Strings", "Rank_" + std::to_string(n) + "_419");
    ASSERT_FALSE(russian.empty()) << n;
    const std::string rule = "img[src$=\"/" + name + ".png\"]) { --rank: \"" + russian + "\"; }";
    EXPECT_NE(header.find(rule), std::string::npos) << plat::ToUtf8(rule);
  }
}

}  // namespace
