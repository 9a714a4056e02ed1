// Content compiler: turns the sources of content/ into the game's archives with the
// engine's own writers: the main archive (pictures, cursors, sounds, string tables,
// interface definitions, configuration records), the class archive of the level set (class
// lists, descriptions, slides, effects, panels, weapons, pictures, sounds, tuning values,
// music list), the level set (".LV": level stream, type, previews) and the loose files of
// the resource folder (music, fonts). Owns nothing beyond one run. Units: sources,
// picture_gen, sound_gen, music_gen, engine/resources.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/published.h"
#include "tools/content_compiler/sources.h"

namespace content {

struct Options {
  std::string ContentDir;  // content/
  std::string OutDir;      // the program folder; archives go to OutDir/Resource
  std::string FontDir;     // where the shipped fonts are copied from (may be empty)
  std::string FontLicence; // their licence file, copied beside them (may be empty)
  bool Verbose = false;
};

// Names of the numbered classes, 1-based, as the class-name lists hold them.
struct ClassLists {
  std::vector<std::string> Units, MapElements, Cursors, Effects, Interfaces;
  std::vector<std::vector<std::string>> AsLists() const;
};

// One class (unit) of the class archive, as the level compiler needs it.
struct UnitClass {
  int Id = 0;
  std::string Name;
  const Record* Source = nullptr;
};

struct Sounds {
  std::vector<int> Bases;                                  // seven wave-list bases
  std::vector<std::string> Names;                          // line k: entry of position k
  std::vector<std::pair<std::string, std::string>> Waves;  // entry name, WAVE bytes
};

// Text helpers.
std::string Cp1251(const std::string& utf8);
// Replaces "\n" by CR LF (string table values may hold line breaks).
std::string Unescape(const std::string& text);

// Sets the published properties of target from the record's values, skipping the keys in
// skip (and every key with a '.' in it, which belongs to a picture or a sound). A key that
// names no property of the class raises SourceError.
void ApplyProperties(const Record& r, ::TPublished& target, const std::vector<std::string>& skip);

// Draws a picture from a record: art=<recipe>, art.<param>=..., and the frame layout from
// PatternWidth/PatternHeight/LinesWidth/LinesHeight (or w/h/cols/rows). 24-bit BMP bytes.
std::string RenderPicture(const Record& r);
// The same from a recipe and parameters, as an 8-bit BMP (previews overwrite save slots of
// that format in place).
std::string RenderPicture8(const std::string& recipe, const std::map<std::string, std::string>& params,
                           int width, int height);

// An object script in its readable form (the record's text: section names on their own
// lines, one instruction per line) as a "_CPC" file of 32-bit words.
std::string CompileScript(const Record& r);

Sounds BuildSounds(const std::vector<Record>& records);
void AddSounds(TGPResourceBuilder& archive, const Sounds& sounds);

// Each builder adds its groups and entries; they raise SourceError on bad sources.
ClassLists BuildClassArchive(const Options& o, const std::vector<Record>& classes, const Sounds& sounds,
                             TGPResourceBuilder& archive, std::map<std::string, UnitClass>& units);
void BuildMainArchive(const Options& o, const std::vector<Record>& main, const ClassLists& lists,
                      const Sounds& sounds, TGPResourceBuilder& archive);
void BuildLevelSet(const Options& o, const std::vector<Record>& level, const std::map<std::string, UnitClass>& units,
                   TGPResourceBuilder& archive, std::string& classArchiveName, std::string& levelSetFile);

// The local top-list page's pictures and templates (content/toplist) in TopList/Data.
void BuildTopListData(const Options& o);

// Whole run: reads every source, writes every archive and loose file. 0 on success.
int Run(const Options& o);

}  // namespace content
