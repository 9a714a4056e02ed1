/*
 * Draws one picture for each difficulty, rank and medal name in strings_common.txt and writes
 * them, with the page's header and footer templates, to TopList/Data under the output folder. The
 * names are read first; each picture record is then matched to a name key, rendered and saved
 * under a file name made from that name's text. The keys drawn are collected on the way, so a
 * closing check can refuse a name left without a picture. An error stops the run with the files
 * written so far still on disk.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/content_compiler/compiler.h"
#include "tools/picture_gen/toplist_art.h"

namespace fs = std::filesystem;

namespace content {

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path.string() + ": cannot read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one check covers both the open
  // and the write.
  if (!out) throw SourceError(path.string() + ": cannot write");
}

// The language-free names the list stores, by key ("Name_Rank_4" -> "Sergeant").
std::map<std::string, std::string> StoredNames(const fs::path& stringsCommon) {
  std::map<std::string, std::string> names;
  std::istringstream in(ReadText(stringsCommon));
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary, so a CRLF line keeps its "\r", which would otherwise end up in
    // the picture's file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    for (const char* kind : {"Name_Difficulty_", "Name_Rank_", "Name_Medals_"}) {
      const std::string prefix = kind;
      // Only digits may follow the prefix: "Name_Rank_4" passes, while "Name_Rank_" and
      // "Name_Rank_4b" do not.
      if (key.size() > prefix.size() && key.rfind(prefix, 0) == 0 &&
          key.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
        names[key] = line.substr(eq + 1);
    }
  }
  return names;
}

// The page names a picture by the stored name with its blanks trimmed and collapsed, and
// each blank made "_".
std::string PictureFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ') {
      // Leading blanks add nothing and a run of blanks adds one "_", so "Gilded  Cannonball "
      // becomes "Gilded_Cannonball_" here and loses its last "_" below.
      if (!out.empty() && out.back() != '_') out += '_';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace

void BuildTopListData(const Options& o) {
  const fs::path src = fs::path(o.ContentDir) / "toplist";
  // Without pictures.txt nothing is written, not even the templates.
  if (!fs::exists(src / "pictures.txt")) return;
  const fs::path out = fs::path(o.OutDir) / "TopList" / "Data";
  const std::map<std::string, std::string> names = StoredNames(fs::path(o.ContentDir) / "main" / "strings_common.txt");
  std::set<std::string> drawn;
  for (const Record& r : ReadRecords((src / "pictures.txt").string())) {
    if (r.Kind != "picture") continue;
    const auto name = names.find(r.Name);
    if (name == names.end()) throw SourceError(r.Where() + r.Name + " is no difficulty, rank or medal name");
    // The picture is drawn ss times larger and reduced by the same factor, which smooths its
    // edges: w=64 with ss=2 is rendered 128 wide. Values below 1 count as 1.
    const int ss = std::max(1, r.GetInt("ss", 1));
    auto params = r.WithPrefix("art.");
    for (auto& kv : params) kv.second = Cp1251(kv.second);
    // Set after the "art." parameters are copied, so it replaces an "art.name" from the record.
    params["name"] = r.Name;
    try {
      const art::Image big = art::RenderPicture(r.Need("art"), art::Params(params),
                                                {r.NeedInt("w") * ss, r.NeedInt("h") * ss, 1, 1});
      const std::vector<uint8_t> png = art::EncodePng(art::Reduce(big, ss));
      WriteBytes(out / (PictureFileName(name->second) + r.Get("ext", ".png")), std::string(png.begin(), png.end()));
    } catch (const art::PictureError& e) {
      throw SourceError(r.Where() + e.what());
    }
    drawn.insert(r.Name);
  }
  for (const auto& [key, value] : names)
    if (!drawn.count(key)) throw SourceError((src / "pictures.txt").string() + ": no picture for " + key);
  // The templates are read as the game's 8-bit text, like every text the page holds.
  for (const char* t : {"header.htm", "footer.htm"})
    if (fs::exists(src / t)) WriteBytes(out / t, Cp1251(ReadText(src / t)));
}

}  // namespace content
