/*
 * Builds the main archive in memory from content/main: language string tables, wave list,
 * interface definition, default configuration, pictures, layouts, cursors and sounds.
 * BuildMainArchive drives the work, and the helpers above it either add entries to the shared
 * TGPResourceBuilder or return the bytes of one entry. The string tables and the interface
 * definition are read from disk here, while the other records arrive already parsed from Run. A
 * malformed source throws SourceError naming its file, which ends the run before the archive is
 * saved.
 */
#include <fstream>
#include <sstream>

#include "engine/resources/component_stream.h"
#include "engine/resources/data_stream.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/slides.h"
#include "platform/stream.h"
#include "tools/content_compiler/compiler.h"

namespace content {

namespace {

std::string ReadFile(const std::string& path) {
  // Binary mode leaves the bytes as they are, so files with CR LF line ends still carry the CR,
  // and the line readers below strip it themselves.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path + ": cannot open");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string LongString(const std::string& s) {
  plat::TMemoryStream m;
  le::WriteLongString(m, s);
  return m.Data();
}

// String tables: "Key=Value" lines; each key gets the language code appended ("_419") unless
// the file is the language-neutral one.
void AddStrings(TGPResourceBuilder& archive, const std::string& path, const std::string& language) {
  std::istringstream in(ReadFile(path));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The first '=' splits the line, so a value may hold more of them: "Hint=a=b" gives the key
    // Hint and the value a=b. A line made of blanks is not skipped above and fails here, as does
    // an empty key.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
      throw SourceError(path + ":" + std::to_string(number) + ": expected Key=Value");
    std::string key = line.substr(0, eq);
    if (!language.empty()) key += "_" + language;
    // Escapes are resolved before the conversion to the code page, so Unescape sees the source
    // text and the entry holds converted bytes.
    archive.AddEntry("Strings", key, LongString(Cp1251(Unescape(line.substr(eq + 1)))));
  }
}

// The interface definition in its text form: the 136-byte header (version 1), the number
// of top-level blocks, then the blocks with CR LF line ends. The source may indent.
std::string InterfaceDefinition(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::string line, body;
  // depth is the number of blocks open at this line, and blocks counts those opened at depth 0.
  // "object A", "object B", "end", "end" reaches depth 2 but counts as one block.
  int depth = 0, blocks = 0, number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    if (line[0] == '#') continue;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // Trailing blanks are already gone, so "object" without a name does not match here and fails
    // the Name=Value test below.
    if (line.rfind("object ", 0) == 0) {
      if (depth == 0) ++blocks;
      ++depth;
    } else if (line == "end") {
      // Testing at each "end" matters: an "end" placed before its "object" would bring depth back
      // to 0 and pass the final check.
      if (--depth < 0) throw SourceError(path + ":" + std::to_string(number) + ": 'end' without 'object'");
    } else if (line.find('=') == std::string::npos) {
      throw SourceError(path + ":" + std::to_string(number) + ": expected Name=Value");
    }
    body += Cp1251(line) + "\r\n";
  }
  if (depth != 0) throw SourceError(path + ": a block is not closed");
  TLevelStreamHeader header;
  header.Version = kInterfaceStreamVersion;
  uint8_t raw[TLevelStreamHeader::kSize];
  header.Serialize(raw);
  plat::TMemoryStream m;
  m.WriteBuffer(raw, sizeof raw);
  // The block count precedes the text it describes, which is why the text is gathered in body
  // first and the stream is written last.
  le::WriteInt32(m, blocks);
  le::WriteBytes(m, body);
  return m.Data();
}

// Configuration records: the record stream header, and each record behind its own header.
void AddConfiguration(TGPResourceBuilder& archive) {
  archive.AddGroup("Cfg");
  TDataStreamHeader header;
  {
    // Constructing the TDataStream already puts the stream header into m. No record follows, so
    // this entry is the header alone.
    plat::TMemoryStream m;
    TDataStream ds(m, header, 65535);
    archive.AddEntry("Cfg", "DataStream", m.Data());
  }
  auto record = [&](const std::string& name, const std::vector<uint8_t>& data) {
    plat::TMemoryStream m;
    TDataStream ds(m, header, 65535);
    ds.WriteRecord(data.data(), TDataRecordHeader::ForSize(static_cast<int32_t>(data.size())));
    // Each record is written to a fresh stream, which begins with the stream header again. Cutting
    // that off leaves the record header and its data, since the stream header has its own entry.
    archive.AddEntry("Cfg", name, m.Data().substr(TDataStreamHeader::kSize));
  };
  // The layout is fixed by offset: single-byte flags at 0 to 3 and 8, and int32 values at 4 to 7
  // and 12 to 15. Bytes not set below stay zero.
  std::vector<uint8_t> cfg(40, 0);
  cfg[0] = 1;  // keyboard
  cfg[1] = 1;  // mouse moves the paddle
  cfg[2] = 0;  // joystick
  cfg[3] = 1;  // sound effects
  le::PutInt32(&cfg[4], -200);
  cfg[8] = 1;  // music
  le::PutInt32(&cfg[12], 26106);
  record("GPCfg", cfg);
  // Default keys: up, down, left, right, then buttons 1 to 19 (virtual-key codes).
  const int keys[] = {38, 40, 37, 39, 32, 16, 80, 119, 121, 123, 120, 113, 114, 118, 27, 112, 13, 49, 50, 51, 56, 57, 55};
  // The table has 36 slots of 12 bytes, and a key code fills the first int32 of its slot. The 23
  // defaults take slots 0 to 22, so button 1 (index 4) lands at byte 48; the rest stays zero.
  std::vector<uint8_t> table(432, 0);
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) le::PutInt32(&table[i * 12], keys[i]);
  record("KeyAssignList", table);
  // Entry i holds i, so both tables start out mapping each index to itself.
  std::vector<uint8_t> identity(36);
  for (int i = 0; i < 36; ++i) identity[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  record("KeyChange_Mouse", identity);
  record("KeyChange_Joystick", identity);
}

// A dialog layout record: 13 entries, one per Tag, of four int32 (left, top, width, height);
// a Tag the record does not name is all zero.
std::string LayoutRecord(const Record& r) {
  // 13 entries of 16 bytes make 208 bytes, zeroed up front so that unnamed Tags need no further
  // work.
  std::string bytes(13 * 16, '\0');
  for (const auto& [key, value] : r.Values) {
    if (key.rfind("tag", 0) != 0) throw SourceError(r.Where() + "layout keys are tag0 to tag12");
    const int tag = ParseInt(key.substr(3), r.Where());
    if (tag < 0 || tag > 12) throw SourceError(r.Where() + "layout keys are tag0 to tag12");
    std::string rest = value;
    for (int i = 0; i < 4; ++i) {
      const size_t comma = rest.find(',');
      // A comma must follow the first three numbers and must not follow the fourth. "1,2,3" fails
      // at i = 2 and "1,2,3,4,5" at i = 3.
      if ((comma == std::string::npos) != (i == 3)) throw SourceError(r.Where() + key + ": four numbers expected");
      // Number i of a Tag sits at tag * 16 + i * 4, so the top of tag2 (i = 1) goes to byte 36.
      le::PutInt32(reinterpret_cast<uint8_t*>(&bytes[static_cast<size_t>(tag * 16 + i * 4)]),
                   ParseInt(rest.substr(0, comma), r.Where()));
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
  }
  return bytes;
}

std::string Component(const TPublished& p, const std::string& name) {
  plat::TMemoryStream s;
  WriteComponent(s, p, name);
  return s.Data();
}

}  // namespace

void BuildMainArchive(const Options& o, const std::vector<Record>& main, const ClassLists& lists,
                      const Sounds& sounds, TGPResourceBuilder& archive) {
  (void)lists;
  for (const char* g : {"Strings", "Forms", "Cursors", "BMP_Cursors", "BMP"}) archive.AddGroup(g);
  const std::string dir = o.ContentDir + "/main/";
  AddStrings(archive, dir + "strings_common.txt", "");
  for (const char* lang : {"407", "409", "419", "40C"})
    AddStrings(archive, dir + "strings_" + std::string(lang) + ".txt", lang);

  // The wave list: seven bases, then the entry names, one per line.
  plat::TMemoryStream wl;
  for (int b : sounds.Bases) le::WriteInt32(wl, b);
  std::string names;
  for (const std::string& n : sounds.Names) names += n + "\r\n";
  le::WriteLongString(wl, names);
  archive.AddEntry("Strings", "ListWave", wl.Data());

  archive.AddEntry("Forms", "GPInterface", InterfaceDefinition(dir + "interface.def"));
  // This also creates the Cfg group, which the layout records in the loop below are added to.
  AddConfiguration(archive);

  for (const Record& r : main) {
    if (r.Kind == "picture") {
      archive.AddEntry(r.Get("group", "BMP"), r.Name, RenderPicture(r));
    } else if (r.Kind == "layout") {
      archive.AddEntry("Cfg", r.Name, LayoutRecord(r));
    } else if (r.Kind == "cursor") {
      // A cursor record yields two entries under the same name: its properties in Cursors and its
      // picture in BMP_Cursors. The id is read by hand into IDName.
      TOneCursor c;
      c.IDClasse = Cp1251(r.Name);
      c.IDName = r.NeedInt("id");
      ApplyProperties(r, c, {"id", "art"});
      archive.AddEntry("Cursors", r.Name, Component(c, r.Name));
      archive.AddEntry("BMP_Cursors", r.Name, RenderPicture(r));
    } else {
      // An unknown kind stops the build, so a misspelt one cannot silently drop a record from the
      // archive.
      throw SourceError(r.Where() + "unknown record kind " + r.Kind);
    }
  }
  AddSounds(archive, sounds);
}

}  // namespace content
