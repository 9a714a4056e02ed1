/*
 * Builds the level set in memory from its records and adds it to the archive together with the
 * level previews. A first pass sorts the records by kind, so legends, tables and levels may come
 * in any order. Each level then becomes a record whose nations hold the paddle, the ball, the
 * grid's objects and the objects of its tables. Classes are found by name in the map that
 * BuildClassArchive filled, and the values of a placed object come from their source records. The
 * Subject entry is added last, when the set is complete.
 */
#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/resources/binary_io.h"
#include "engine/resources/level_stream.h"
#include "platform/stream.h"
#include "tools/content_compiler/compiler.h"

namespace content {

namespace {

// Twelve columns of 48 make 576, the default field width.
constexpr int kCellWidth = 48;
constexpr int kCellHeight = 24;

// What a grid character stands for: the class to place and the legend record, whose keys override
// those of the class for that character.
struct Legend {
  std::string Unit;
  const Record* Source = nullptr;
};

// Makes an object of a class at a position. Values read through get come from the legend if it has
// the key, then from the class record, then from the fallback. Texts, True/False flags and
// MaxSpeedUp are read from the class alone, so a legend cannot change them.
std::shared_ptr<TGPGObj> Placed(const UnitClass& u, int x, int y, const Record* legend) {
  const Record& r = *u.Source;
  auto get = [&](const char* key, int fallback) {
    if (legend && legend->Has(key)) return legend->GetInt(key, fallback);
    return r.GetInt(key, fallback);
  };
  auto o = std::make_shared<TGPGObj>(u.Id);
  o->Media = static_cast<uint8_t>(get("Media", 0));
  o->CPBMoving = static_cast<uint8_t>(get("CPBMoving", 0));
  o->TicksPerRotate = static_cast<uint8_t>(get("TicksPerRotate", 0));
  o->ProcessingEvents = r.Get("ProcessingEvents", "False") == "True" ? 1 : 0;
  o->MDName = Cp1251(r.Get("MDName"));
  o->MinSpeed = get("MinSpeed", 0);
  o->MaxSpeed = get("MaxSpeed", 0);
  o->MaxSpeedUp = r.GetDouble("MaxSpeedUp", 0);
  o->ConnectWeapon = r.Get("ConnectWeapon", "False") == "True" ? 1 : 0;
  o->CurrentWeapon = get("CurrentWeapon", 0);
  o->IDWeapon = Cp1251(Unescape(r.Get("IDWeapon")));
  // Counts lines: Unescape has turned each written line break into CR LF, so two weapons hold one
  // line feed and give 2. An empty list gives 0.
  o->SizeWeapon = o->IDWeapon.empty() ? 0 : 1 + static_cast<int>(std::count(o->IDWeapon.begin(), o->IDWeapon.end(), '\n'));
  o->DefaultSlide = static_cast<uint8_t>(get("DefaultSlide", 1));
  o->Toughness = get("Toughness", 1);
  o->Rotate = static_cast<uint8_t>(get("Rotate", 0));
  o->PriceForDeath = get("PriceForDeath", 0);
  o->MinDamage = get("MinDamage", 0);
  o->MaxDamage = get("MaxDamage", 1);
  // The inner call is only the fallback, so a code key, even one of the class, wins over an
  // AddParamInt1 in the legend.
  o->AddParamInt1 = get("code", get("AddParamInt1", 0));
  o->AddParamInt2 = get("AddParamInt2", 0);
  o->AddParamInt3 = get("AddParamInt3", 0);
  o->X = x;
  o->Y = y;
  o->AnimationRow = get("row", 0);
  o->DefaultOrder = get("order", 0);
  o->BehaviourParam = get("param", 0);
  o->Weight = get("weight", 0);
  o->Visible = static_cast<uint8_t>(get("visible", 1));
  return o;
}

// The reference points into the map and is valid as long as its entry is. The record passed as
// where only gives the error its place.
const UnitClass& Find(const std::map<std::string, UnitClass>& units, const std::string& name, const Record& where) {
  auto it = units.find(name);
  if (it == units.end()) throw SourceError(where.Where() + "no class named " + name);
  return it->second;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Writes a length byte and then the text, cut to what fits: a room of 16 holds 15 characters. The
// room must be at least 1, or room - 1 would wrap around. Bytes after the text keep their old
// values.
void SetShortString(uint8_t* dst, size_t room, const std::string& text) {
  size_t n = std::min(text.size(), room - 1);
  dst[0] = static_cast<uint8_t>(n);
  std::memcpy(dst + 1, text.data(), n);
}

}  // namespace

void BuildLevelSet(const Options& o, const std::vector<Record>& records, const std::map<std::string, UnitClass>& units,
                   TGPResourceBuilder& archive, std::string& classArchiveName, std::string& levelSetFile) {
  (void)o;
  const Record* set = nullptr;
  std::map<char, Legend> legend;
  std::map<std::string, const Record*> groups;  // prize and special tables
  std::vector<const Record*> levels;
  const Record* display = nullptr;
  for (const Record& r : records) {
    if (r.Kind == "levelset") set = &r;
    else if (r.Kind == "display") {
      if (display) throw SourceError(r.Where() + "a level set has one display script");
      if (r.Text.empty()) throw SourceError(r.Where() + "the display script has no lines");
      display = &r;
    }
    else if (r.Kind == "legend") {
      if (r.Name.size() != 1) throw SourceError(r.Where() + "a legend names one character");
      // Called only for its check, so that an unknown class is reported at the legend even if no
      // grid uses the character.
      Find(units, r.Need("unit"), r);
      legend[r.Name[0]] = Legend{r.Need("unit"), &r};
    } else if (r.Kind == "prizes" || r.Kind == "specials" || r.Kind == "shots") groups[r.Kind + ":" + r.Name] = &r;
    else if (r.Kind == "level") levels.push_back(&r);
    else throw SourceError(r.Where() + "unknown record kind " + r.Kind);
  }
  if (!set) throw SourceError("level sources: no levelset record");
  if (levels.empty()) throw SourceError(set->Where() + "no levels");
  classArchiveName = set->Need("classes");
  levelSetFile = set->Need("file");
  // The part before the first dot names the set's own preview entry; a name without a dot is taken
  // whole.
  const std::string base = levelSetFile.substr(0, levelSetFile.find('.'));

  TLevelSet ls;
  ls.Header.SetClassArchiveName(classArchiveName);
  // The title is stored twice: as a length-prefixed text in the header and as the name in the game
  // record.
  SetShortString(ls.Header.Reserved.data(), ls.Header.Reserved.size(), Cp1251(set->Need("title")));
  ls.GameRecord.Name = Cp1251(set->Need("title"));
  ls.GameRecord.FieldWidth = set->GetInt("width", 576);
  ls.GameRecord.FieldHeight = set->GetInt("height", 576);
  // The default gives three nodes, Panel1 to Panel3, with classes 1 to 3.
  for (const std::string& p : Split(set->Get("panels", "1 2 3"))) {
    THierarchyOfInterface node;
    node.IDClass = ParseInt(p, set->Where());
    node.Name = "Panel" + p;
    ls.GameRecord.Panels.push_back(node);
  }
  const int top = set->GetInt("top", 48);
  const int baseLine = set->GetInt("baseline", 540);
  const UnitClass& paddle = Find(units, set->Get("paddle", "Paddle"), *set);
  const UnitClass& ball = Find(units, set->Get("ball", "Ball"), *set);

  archive.AddGroup("Subjects");
  archive.AddGroup("Default");
  archive.AddGroup("PreView_Level");
  if (display) {
    // The in-game display from the set's own script: one widget per line.
    std::string script;
    for (const std::string& line : display->Text) script += Cp1251(line) + "\r\n";
    plat::TMemoryStream m;
    le::WriteLongString(m, script);
    archive.AddGroup("Strings");
    archive.AddEntry("Strings", "Script_Interface", m.Data());
    ls.GameRecord.InterfaceFromScript = 1;
  }
  int key = 0;
  for (const Record* lv : levels) {
    TLevelSet::Level level;
    // Keys count from 0 in source order, while the preview entries below are numbered from 1.
    level.Key = key++;
    TStructureOfLevel& rec = level.Record;
    rec.TextA = Cp1251(lv->Need("title"));
    double speed = lv->GetDouble("speed", 1.0);
    // The level's one speed fills all six entries.
    for (int d = 0; d < 6; ++d) rec.DifficultyPairs[static_cast<size_t>(d)] = speed;
    rec.PrizeChance = lv->GetInt("prize", 20);
    rec.SpawnChance = lv->GetInt("spawn", 20);
    rec.NationTwoLimit = lv->GetInt("specials_max", 3);
    rec.NationFourLimit = lv->GetInt("balls_max", 8);
    rec.BaseLineY = baseLine;
    rec.NationFiveLimit = lv->GetInt("shots_max", 24);
    rec.LimitA = lv->GetInt("freeze", 100);
    rec.LimitB = lv->GetInt("floor", 300);
    rec.LimitC = lv->GetInt("charge", 400);
    const UnitClass& bg = Find(units, "map:" + lv->Need("background"), *lv);
    rec.Elements.push_back(TElement{bg.Id, 0});

    // Paddle and ball first, then the grid, then the prize, special and shot tables.
    int pw = paddle.Source->GetInt("width", 80);
    // Centred by its width: a field of 576 and a paddle of 80 give x = 248. With the default
    // baseline of 540 the ball starts at 278, 520.
    rec.Nations.GetNation(3).Objects.push_back(Placed(paddle, (ls.GameRecord.FieldWidth - pw) / 2, baseLine, nullptr));
    rec.Nations.GetNation(4).Objects.push_back(Placed(ball, ls.GameRecord.FieldWidth / 2 - 10, baseLine - 20, nullptr));
    std::string cells;
    // The bricks keep clear of the paddle's part of the field, so that a held ball has room.
    if (top + static_cast<int>(lv->Text.size()) * kCellHeight > baseLine - 120)
      throw SourceError(lv->Where() + "grid of " + std::to_string(lv->Text.size()) + " rows reaches the paddle's area");
    for (size_t row = 0; row < lv->Text.size(); ++row) {
      const std::string& line = lv->Text[row];
      if (line.size() > 12) throw SourceError(lv->Where() + "grid row " + std::to_string(row + 1) + " is wider than 12");
      for (size_t col = 0; col < 12; ++col) {
        // A short row is filled up with empty cells, so each row adds exactly 12 cells to the
        // preview text.
        char ch = col < line.size() ? line[col] : '.';
        if (ch == '.' || ch == ' ') {
          cells += '.';
          continue;
        }
        auto it = legend.find(ch);
        if (it == legend.end()) throw SourceError(lv->Where() + "character '" + std::string(1, ch) + "' is not in the legend");
        const UnitClass& u = Find(units, it->second.Unit, *it->second.Source);
        // The nation is taken from the class, not from the legend, and selects the list that
        // receives the object.
        int nation = u.Source->GetInt("nation", 0);
        // The placed lists of nations 1 and 2 are the level's capsule and special tables.
        if (nation == 1 || nation == 2)
          throw SourceError(lv->Where() + "'" + std::string(1, ch) + "' is a " + (nation == 1 ? "capsule" : "special") +
                            ": the level's " + (nation == 1 ? "prizes" : "specials") + " table brings it, a grid cannot place it");
        rec.Nations.GetNation(nation).Objects.push_back(
            Placed(u, static_cast<int>(col) * kCellWidth, top + static_cast<int>(row) * kCellHeight, it->second.Source));
        std::string colour = it->second.Source->Get("preview", u.Source->Get("preview", "#808890"));
        // The preview text has a dot for an empty cell, six hex digits for a filled one and a
        // semicolon after each row. A colour that is not seven characters long, as #808890 is,
        // falls back to grey.
        cells += colour.size() == 7 ? colour.substr(1) : "808890";
      }
      cells += ';';
    }
    for (const char* kind : {"prizes", "specials", "shots"}) {
      if (!lv->Has(kind)) continue;
      auto g = groups.find(std::string(kind) + ":" + lv->Get(kind));
      if (g == groups.end()) throw SourceError(lv->Where() + "no " + kind + " table " + lv->Get(kind));
      // The table kind fixes the nation: prizes go to 1, specials to 2 and shots to 5, whatever
      // nation the class itself names.
      int nation = std::string(kind) == "prizes" ? 1 : std::string(kind) == "specials" ? 2 : 5;
      for (const auto& [name, weight] : g->second->Values) {
        const UnitClass& u = Find(units, name, *g->second);
        // Table objects have no place in the grid, so they stand at 0, 0 and carry their weight
        // from the table.
        auto placed = Placed(u, 0, 0, nullptr);
        // "weight:code" gives a capsule the level's own effect code.
        const size_t colon = weight.find(':');
        // For 30:7 the weight is 30 and the code 7. Without a colon the whole text is the weight
        // and the code stays the one Placed chose.
        placed->Weight = ParseInt(weight.substr(0, colon), g->second->Where());
        if (colon != std::string::npos) placed->AddParamInt1 = ParseInt(weight.substr(colon + 1), g->second->Where());
        rec.Nations.GetNation(nation).Objects.push_back(placed);
      }
    }
    // The level's preview: its background with the bricks in their colours.
    std::map<std::string, std::string> art = bg.Source->WithPrefix("art.");
    // Replaces any cells or stars value that the background's own art brings.
    art["cells"] = cells;
    art["stars"] = "60";
    std::string preview = RenderPicture8("preview", art, 160, 120);
    archive.AddEntry("PreView_Level", "LevelPreView_" + std::to_string(level.Key + 1), preview);
    // The set's own preview, shown large beside its entry in the new-game list.
    if (level.Key == 0) archive.AddEntry("PreView_Level", base, RenderPicture8("preview", art, 288, 216));
    // Moves the level out, so rec, which refers into it, must not be used after this line.
    ls.Levels.push_back(std::move(level));
  }
  // The writer holds its own copy of the set, so it can run after this function has returned. The
  // copy is taken here, so changes to the set have to be made before this line.
  archive.AddEntryWriter("Subjects", "Subject", [ls](plat::TStream& s) { WriteLevelSet(s, ls); });
  plat::TMemoryStream t;
  le::WriteInt32(t, set->GetInt("typeig", 979797));
  archive.AddEntry("Default", "TypeIG", t.Data());
}

}  // namespace content
