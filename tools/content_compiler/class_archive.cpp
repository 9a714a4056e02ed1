/*
 * Turns the class records into the entries of the class archive and, in the same pass, fills the
 * numbered name lists and the unit map that the level compiler reads. Slides are gathered by unit
 * beforehand, since a unit's entry holds all its slides; the main loop then handles each record by
 * its kind. Gaps in the name lists are filled only after that loop, when no further number can be
 * claimed. The unit map keeps pointers into the class records, so these must stay alive and
 * unmoved while the map is in use.
 */
#include <cstring>
#include <set>

#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "platform/stream.h"
#include "tools/content_compiler/compiler.h"

namespace content {

namespace {

// Indexed by a slide's IDCondition, which is checked to be 1..6 before use, so index 0 is not
// reached. Condition 4 of a unit named X gives the picture entry X_Move.
const char* const kConditions[7] = {"", "Birth", "Quietness", "Work", "Move", "Attack", "Death"};

// Puts name at position id of a 1-based list, filling the gap with placeholders (a list
// item takes a position only when it has a name).
void Place(std::vector<std::string>& list, int id, const std::string& name, int capacity, const Record& r) {
  // Checked before the resize, so a bad number can neither grow the list past its capacity nor
  // index below its start.
  if (id < 1 || id > capacity)
    throw SourceError(r.Where() + "number " + std::to_string(id) + " outside 1.." + std::to_string(capacity));
  // The list only grows. Number 5 placed in a list of two leaves positions 3 and 4 empty, and an
  // empty name is what marks a position as free for a later record.
  if (static_cast<int>(list.size()) < id) list.resize(static_cast<size_t>(id));
  std::string& slot = list[static_cast<size_t>(id - 1)];
  if (!slot.empty()) throw SourceError(r.Where() + "number " + std::to_string(id) + " used by " + slot + " already");
  slot = name;
}

// Names each free position after its 1-based number, so an empty third unit becomes Unused_Unit_3.
// It must run after the last Place, which would take a placeholder for a name already in use.
// Positions above the highest one used are not added.
void FillGaps(std::vector<std::string>& list, const std::string& prefix) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].empty()) list[i] = prefix + std::to_string(i + 1);
}

std::string Component(const TPublished& p, const std::string& name) {
  plat::TMemoryStream s;
  WriteComponent(s, p, name);
  return s.Data();
}

// A weapon description, written as a component record: its class lives with the weapons.
std::string WeaponComponent(const Record& r) {
  TComponentRecord rec;
  rec.ClassName = "TGPWeaponStructure";
  rec.Name = r.Name;
  for (const auto& [key, value] : r.Values) {
    // The number is not written as a property of the component.
    if (key == "number") continue;
    TComponentProperty prop;
    prop.Name = key;
    if (value == "True" || value == "False") {
      prop.Value.Type = value == "True" ? TValueType::vaTrue : TValueType::vaFalse;
    } else {
      // A value other than True or False has to be an integer. It gets the smallest type that
      // holds it: 127 is vaInt8, 128 is vaInt16 and 40000 is vaInt32.
      int v = ParseInt(value, r.Where() + key + ": ");
      prop.Value.Type = (v >= -128 && v <= 127) ? TValueType::vaInt8
                        : (v >= -32768 && v <= 32767) ? TValueType::vaInt16 : TValueType::vaInt32;
      prop.Value.Int = v;
    }
    rec.Properties.push_back(prop);
  }
  plat::TMemoryStream s;
  WriteComponentRecord(s, rec);
  return s.Data();
}

// Joins two records by order alone: the base values come first and those of over follow, so
// ApplyProperties sets a repeated key last from over. Name, kind and source position are those of
// over.
Record Merge(const Record& base, const Record& over) {
  Record m = over;
  m.Values = base.Values;
  for (auto& kv : over.Values) m.Values.push_back(kv);
  return m;
}

}  // namespace

ClassLists BuildClassArchive(const Options& o, const std::vector<Record>& classes, const Sounds& sounds,
                             TGPResourceBuilder& archive, std::map<std::string, UnitClass>& units) {
  (void)o;
  ClassLists lists;
  for (const char* g : {"Strings", "Default", "Classes_Unit", "GeneralObject_Unit", "BMP_Unit", "Classes_MapElement",
                        "BMP_MapElement", "Classes_Effects", "BMP_Effects", "Classes_Interface", "BMP_Interface",
                        "Classes_Weapons", "Code_Unit"})
    archive.AddGroup(g);

  // Slides by unit, in source order.
  std::map<std::string, std::vector<const Record*>> slides;
  // A separate pass, so that a slide may stand before or after its unit in the sources. Source
  // order is kept within a unit because copy= looks back along it.
  for (const Record& r : classes)
    if (r.Kind == "slide") slides[r.Name].push_back(&r);

  std::set<std::string> written;                     // BMP_Unit entries already added
  std::map<std::string, std::string> pictureCache;  // rendered sheets by their source values
  // Renders a record's picture once for each distinct set of art, art.*, Pattern* and Lines*
  // values. The key joins them in record order, so the same values in another order are rendered
  // again.
  auto picture = [&](const Record& r) -> std::string {
    std::string key = r.Get("art");
    for (auto& kv : r.Values)
      if (kv.first.rfind("art.", 0) == 0 || kv.first.rfind("Pattern", 0) == 0 || kv.first.rfind("Lines", 0) == 0)
        key += "|" + kv.first + "=" + kv.second;
    auto it = pictureCache.find(key);
    if (it != pictureCache.end()) return it->second;
    return pictureCache[key] = RenderPicture(r);
  };

  for (const Record& r : classes) {
    if (r.Kind == "unit") {
      int id = r.NeedInt("id");
      Place(lists.Units, id, r.Name, kUnitClassCount, r);
      units[r.Name] = UnitClass{id, r.Name, &r};
      TGPGeneralObject go(id);
      // AddParamInt4 is the lifetime in ticks, and 0 would end the object at once: a class
      // that gives none lives until it is destroyed.
      go.AddParamInt4 = -1;
      // These keys are read straight from the record, most of them by the level compiler when it
      // places objects. ApplyProperties would reject any that is not a published property.
      ApplyProperties(r, go, {"id", "order", "row", "visible", "weight", "code", "param", "width", "nation", "preview"});
      archive.AddEntry("GeneralObject_Unit", r.Name, Component(go, r.Name));

      auto it = slides.find(r.Name);
      if (it == slides.end()) throw SourceError(r.Where() + "unit " + r.Name + " has no slide");
      // Seven places let conditions 1..6 index directly; place 0 stays unused.
      std::vector<Record> merged(7);
      std::vector<bool> defined(7, false);
      for (const Record* s : it->second) {
        int k = s->NeedInt("condition");
        if (k < 1 || k > 6) throw SourceError(s->Where() + "condition outside 1..6");
        Record m = *s;
        // The source must already have been handled, so a slide can copy only from an earlier one.
        // Merged values are copied, so a copy of a copy carries the whole chain. The place k comes
        // from the slide's own record, not from the inherited condition.
        if (s->Has("copy")) {
          int from = s->NeedInt("copy");
          if (from < 1 || from > 6 || !defined[static_cast<size_t>(from)])
            throw SourceError(s->Where() + "copy of a slide not defined before");
          m = Merge(merged[static_cast<size_t>(from)], *s);
        }
        merged[static_cast<size_t>(k)] = m;
        defined[static_cast<size_t>(k)] = true;
      }
      // The lowest condition given. A unit that gets here has at least one slide with a checked
      // condition, so first ends in 1..6.
      int first = 0;
      for (int k = 1; k <= 6 && !first; ++k)
        if (defined[static_cast<size_t>(k)]) first = k;
      plat::TMemoryStream ss;
      // Six components are written back to back whatever the unit defines. With only condition 3
      // given, all six places hold that slide, with IDCondition 3 and the picture entry ending in
      // _Work.
      for (int k = 1; k <= 6; ++k) {
        Record m = defined[static_cast<size_t>(k)] ? merged[static_cast<size_t>(k)] : merged[static_cast<size_t>(first)];
        // A slide given only by its first one is that slide, condition and picture included.
        if (!defined[static_cast<size_t>(k)] && !m.Has("IDCondition"))
          m.Values.push_back({"IDCondition", std::to_string(first)});
        TOneSlide slide;
        slide.IDName = id;
        slide.IDCondition = k;
        // A slide may declare another condition than its place (the paddle's first slide
        // is its moving one, so that it can launch what it holds).
        ApplyProperties(m, slide, {"condition", "copy", "art"});
        // Has to follow ApplyProperties, which can replace k by any number from the record, and
        // precede the use as an index into kConditions.
        if (slide.IDCondition < 1 || slide.IDCondition > 6)
          throw SourceError(m.Where() + "IDCondition outside 1..6");
        if (m.Has("art")) {
          std::string entry = r.Name + "_" + kConditions[slide.IDCondition];
          slide.IDSlide = Cp1251(entry);
          // Several places can lead to the same entry name; the first one adds the picture and the
          // others only refer to it.
          if (written.insert(entry).second) archive.AddEntry("BMP_Unit", entry, picture(m));
        } else {
          slide.IDSlide = "No";
        }
        WriteComponent(ss, slide, r.Name);
      }
      archive.AddEntry("Classes_Unit", r.Name, ss.Data());
    } else if (r.Kind == "effect" || r.Kind == "panel") {
      bool panel = r.Kind == "panel";
      int id = r.NeedInt("id");
      Place(panel ? lists.Interfaces : lists.Effects, id, r.Name, panel ? kInterfaceCount : kEffectCount, r);
      // Panels and effects share this path through the base class; only the object made, the
      // number range and the groups differ.
      std::unique_ptr<TOneEffects> e = panel ? std::make_unique<TOneInterface>() : std::make_unique<TOneEffects>();
      e->IDName = id;
      e->IDClasse = r.Has("art") ? Cp1251(r.Name) : "No";
      ApplyProperties(r, *e, {"id", "art"});
      archive.AddEntry(panel ? "Classes_Interface" : "Classes_Effects", r.Name, Component(*e, r.Name));
      if (r.Has("art")) archive.AddEntry(panel ? "BMP_Interface" : "BMP_Effects", r.Name, picture(r));
    } else if (r.Kind == "mapelement") {
      int id = r.NeedInt("id");
      Place(lists.MapElements, id, r.Name, kMapElementCount, r);
      // The prefix keeps a map element apart from a unit of the same name. BuildLevelSet looks up
      // backgrounds with it.
      units["map:" + r.Name] = UnitClass{id, r.Name, &r};
      TOneSlide slide;
      slide.IDSlide = Cp1251(r.Name);
      slide.IDName = id;
      ApplyProperties(r, slide, {"id", "art"});
      archive.AddEntry("Classes_MapElement", r.Name, Component(slide, r.Name));
      archive.AddEntry("BMP_MapElement", r.Name, picture(r));
    } else if (r.Kind == "weapon") {
      archive.AddEntry("Classes_Weapons", r.Name, WeaponComponent(r));
    } else if (r.Kind == "tuning") {
      std::string bytes;
      // Appends the low byte first, so 258 becomes 02 01 00 00. The unsigned cast keeps the shifts
      // well defined for negative values.
      auto put32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
      };
      if (r.Has("int")) {
        put32(r.NeedInt("int"));
      } else if (r.Has("ints")) {
        std::string all = r.Get("ints");
        size_t pos = 0;
        // Cuts at single spaces and skips empty pieces, so a double space adds no value: two
        // numbers give 8 bytes.
        while (pos < all.size()) {
          size_t sp = all.find(' ', pos);
          std::string one = all.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
          if (!one.empty()) put32(ParseInt(one, r.Where()));
          if (sp == std::string::npos) break;
          pos = sp + 1;
        }
      } else if (r.Has("doubles")) {
        std::string all = r.Get("doubles");
        size_t pos = 0;
        while (pos < all.size()) {
          size_t sp = all.find(' ', pos);
          std::string one = all.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
          if (!one.empty()) {
            double d = std::stod(one);
            char raw[8];
            // Each double goes in as its 8 bytes in memory, in the byte order of the machine that
            // runs the compiler.
            std::memcpy(raw, &d, 8);
            bytes.append(raw, 8);
          }
          if (sp == std::string::npos) break;
          pos = sp + 1;
        }
      } else {
        throw SourceError(r.Where() + "tuning needs int=, ints= or doubles=");
      }
      archive.AddEntry("Default", r.Name, bytes);
    } else if (r.Kind == "script") {
      archive.AddEntry("Code_Unit", r.Name, CompileScript(r));
    } else if (r.Kind != "slide" && r.Kind != "music") {
      throw SourceError(r.Where() + "unknown record kind " + r.Kind);
    }
  }
  FillGaps(lists.Units, "Unused_Unit_");
  FillGaps(lists.MapElements, "Unused_Map_");
  FillGaps(lists.Effects, "Unused_Effect_");
  FillGaps(lists.Interfaces, "Unused_Panel_");

  // Music list: the track names, one per line.
  std::string midi;
  for (const Record& r : classes)
    if (r.Kind == "music" && r.Get("list", "level") == "level") midi += r.Need("file") + "\r\n";
  plat::TMemoryStream ms;
  le::WriteLongString(ms, midi);
  archive.AddEntry("Strings", "MIDI_List", ms.Data());

  AddSounds(archive, sounds);
  return lists;
}

}  // namespace content
