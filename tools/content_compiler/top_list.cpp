// The local top list's page folder: the page templates and the pictures its rows name. The
// list stores the language-free names of strings_common.txt ("Name_Medals_3" = "Gilded
// Cannonball"); the page shows "<folder>\Gilded_Cannonball.png" for each, so every medal,
// rank and difficulty gets a PNG under that name, drawn with the recipes of the game's own
// message pictures on the page's background; the page's header and footer templates and the
// banner the header shows come along.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/content_compiler/compiler.h"
#include "tools/frame_shot/png.h"
#include "tools/picture_gen/pictures.h"

namespace fs = std::filesystem;

namespace content {

namespace {

// The page's background (the templates' BGCOLOR), under the pictures' transparent parts.
constexpr uint8_t kPageR = 0x0C, kPageG = 0x10, kPageB = 0x30;

std::map<std::string, std::string> ReadStrings(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SourceError(file.string() + ": cannot open");
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

std::string FileName(std::string name) {
  for (char& c : name)
    if (c == ' ') c = '_';
  return name + ".png";
}

std::string Png(const std::string& recipe, const std::map<std::string, std::string>& params, int w, int h) {
  const art::Image img = art::RenderPicture(recipe, art::Params(params), art::SheetLayout{w, h, 1, 1});
  shot::RgbImage out(img.Width(), img.Height());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const art::Color& c = img.At(x, y);
      const float a = std::clamp(c.a, 0.0f, 1.0f);
      auto mix = [a](float v, uint8_t bg) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255 * a + bg * (1 - a)));
      };
      uint8_t* p = out.At(x, y);
      p[0] = mix(c.r, kPageR);
      p[1] = mix(c.g, kPageG);
      p[2] = mix(c.b, kPageB);
    }
  const std::vector<uint8_t> bytes = shot::EncodePng(out);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> TopListFiles(const std::string& contentDir,
                                                              const std::string& templateDir) {
  std::vector<std::pair<std::string, std::string>> files;
  const auto names = ReadStrings(fs::path(contentDir) / "main" / "strings_common.txt");
  auto name = [&names](const std::string& key) {
    const auto it = names.find(key);
    if (it == names.end() || it->second.empty()) throw SourceError("strings_common.txt: no " + key);
    return it->second;
  };
  // Pictures twice the size the page shows them at (32 pixels high), for sharp scaling.
  for (int n = 1; n <= 10; ++n)
    files.push_back({FileName(name("Name_Medals_" + std::to_string(n))),
                     Png("insignia", {{"kind", "medal"}, {"n", std::to_string(n)}}, 64, 64)});
  for (int n = 1; n <= 19; ++n)
    files.push_back({FileName(name("Name_Rank_" + std::to_string(n))),
                     Png("insignia", {{"kind", "rank"}, {"n", std::to_string(n)}}, 64, 64)});
  const char* const labels[] = {"ЛЕГКО", "ОБЫЧНО", "ТРУДНО"};
  const char* const colours[] = {"#30A050", "#C08020", "#C03030"};
  for (int n = 1; n <= 3; ++n)
    files.push_back({FileName(name("Name_Difficulty_" + std::to_string(n))),
                     Png("icon", {{"color", colours[n - 1]}, {"labels", Cp1251(labels[n - 1])}}, 192, 64)});
  for (const char* t : {"header.htm", "footer.htm"}) {
    const fs::path src = fs::path(templateDir) / t;
    if (templateDir.empty() || !fs::exists(src)) continue;
    std::ifstream in(src, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // The page is written in the game's character set (and turned into UTF-8 as a whole).
    files.push_back({t, Cp1251(ss.str())});
  }
  // The banner the header shows.
  files.push_back({"Logo.png", Png("menuscreen", {{"title", "ZARVELUNE"}, {"title_scale", "6"}, {"title_y", "27"},
                                                  {"style", "nebula"}, {"color", "#0A1030"}, {"color2", "#2A0C46"},
                                                  {"seed", "2"}}, 480, 96)});
  return files;
}

}  // namespace content
