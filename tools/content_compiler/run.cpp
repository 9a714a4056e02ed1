/*
 * Runs the whole build: it parses the sources, builds the class, main and level archives, composes
 * the music and writes the program folder. Run holds the shared state and passes it from step to
 * step: sounds go into both the class and main archives, units from the class step go to the level
 * sets, and lists collects cursor names before it is serialized. Finished files wait in memory as
 * pairs of path and bytes, so a source error found while building them leaves earlier output
 * untouched. Fonts, help pages and the top list data follow after that.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/resources/binary_io.h"
#include "engine/resources/class_lists.h"
#include "platform/stream.h"
#include "tools/content_compiler/compiler.h"
#include "tools/music_gen/composer.h"

namespace fs = std::filesystem;

namespace content {

namespace {

// Reads the .txt files directly inside dir as one list of records. The strings_ files are left out
// because they hold Key=Value lines, which AddStrings parses instead.
std::vector<Record> ReadAll(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename().string().rfind("strings_", 0) != 0)
      files.push_back(e.path().string());
  // Directory iteration has no defined order, so sorting keeps the record order the same from one
  // machine or run to the next.
  std::sort(files.begin(), files.end());
  std::vector<Record> all;
  for (const std::string& f : files) {
    std::vector<Record> part = ReadRecords(f);
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Writes next to the target and renames, so that a failed run leaves no half archive.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  fs::path tmp = path;
  // The suffix is added to the full name, as in "Zarvelune3.bif.tmp", so the temporary file sits
  // in the target's folder and the rename stays within one file system.
  tmp += ".tmp";
  {
    // The enclosing block closes the stream before the rename, so the buffered bytes have left the
    // stream and the file is no longer held open.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw SourceError(path.string() + ": cannot write");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw SourceError(path.string() + ": cannot write");
  }
  fs::rename(tmp, path);
}

std::string ClassListBytes(const ClassLists& lists) {
  plat::TMemoryStream m;
  WriteClassLists(m, lists.AsLists());
  return m.Data();
}

}  // namespace

// Returns 0 or throws; main turns an exception into a message and exit code 1. The order of steps
// matters, because later ones use what earlier ones filled in.
int Run(const Options& o) {
  const fs::path resource = fs::path(o.OutDir) / "Resource";
  Sounds sounds = BuildSounds(ReadRecords(o.ContentDir + "/sounds.txt"));

  std::vector<Record> classes = ReadAll(o.ContentDir + "/classes");
  TGPResourceBuilder classArchive;
  // Goes in empty, is filled while the class archive is built, and is then handed to each
  // BuildLevelSet call.
  std::map<std::string, UnitClass> units;
  ClassLists lists = BuildClassArchive(o, classes, sounds, classArchive, units);

  std::vector<Record> main = ReadAll(o.ContentDir + "/main");
  for (const Record& r : main)
    if (r.Kind == "cursor") {
      int id = r.NeedInt("id");
      if (id < 1 || id > kCursorCount) throw SourceError(r.Where() + "cursor number outside 1..20");
      // Ids count from 1 and may come in any order, so the list grows to the highest id seen. Id 3
      // makes it three long and stores the name at index 2.
      if (static_cast<int>(lists.Cursors.size()) < id) lists.Cursors.resize(static_cast<size_t>(id));
      lists.Cursors[static_cast<size_t>(id - 1)] = r.Name;
    }
  // Gaps get a placeholder name so that positions still match ids: with cursors 1 and 3 alone,
  // slot 2 becomes Unused_Cursor_2.
  for (size_t i = 0; i < lists.Cursors.size(); ++i)
    if (lists.Cursors[i].empty()) lists.Cursors[i] = "Unused_Cursor_" + std::to_string(i + 1);
  TGPResourceBuilder mainArchive;
  BuildMainArchive(o, main, lists, sounds, mainArchive);
  // Taken after the cursor names are complete, and once, so that both archives carry identical
  // lists.
  const std::string pixSet = ClassListBytes(lists);
  mainArchive.AddEntry("Strings", "PixSetGP", pixSet);
  classArchive.AddEntry("Strings", "PixSetGP", pixSet);

  std::vector<std::pair<fs::path, std::string>> outputs;
  std::string classArchiveName;
  for (const auto& e : fs::directory_iterator(o.ContentDir + "/levels")) {
    if (e.path().extension() != ".txt") continue;
    TGPResourceBuilder lv;
    std::string name, file;
    BuildLevelSet(o, ReadRecords(e.path().string()), units, lv, name, file);
    // Each level set names the class archive it uses. The first name is kept and the later ones
    // must equal it, since a single class archive is written.
    if (!classArchiveName.empty() && name != classArchiveName)
      throw SourceError(e.path().string() + ": every level set shares the one class archive");
    classArchiveName = name;
    outputs.push_back({resource / file, lv.WriteToBytes()});
  }
  // The class archive takes its file name from the level sets, so without one there is nothing to
  // save it under.
  if (classArchiveName.empty()) throw SourceError("no level set in content/levels");
  outputs.push_back({resource / "Zarvelune3.bif", mainArchive.WriteToBytes()});
  // The wave list as a loose file too (read when the program has no main archive): the
  // bases, then the names as plain lines.
  {
    plat::TMemoryStream wl;
    for (int b : sounds.Bases) le::WriteInt32(wl, b);
    std::string names;
    for (const std::string& n : sounds.Names) names += n + "\r\n";
    // The same bases and names as the ListWave entry in BuildMainArchive, but through WriteBytes
    // instead of WriteLongString. A change to the list has to be made in both places.
    le::WriteBytes(wl, names);
    outputs.push_back({resource / "Sound" / "ListWave.lw", wl.Data()});
  }
  outputs.push_back({resource / classArchiveName, classArchive.WriteToBytes()});

  // Loose files: the music, the fonts the display uses, and the folders the program writes.
  for (const Record& r : classes)
    if (r.Kind == "music") {
      // An empty prefix matches every key, so this turns the record's values into a map. A
      // repeated key keeps its last value, as with Get.
      std::map<std::string, std::string> params = r.WithPrefix("");
      try {
        auto midi = music::Compose(params);
        outputs.push_back({resource / "MIDI" / r.Need("file"), std::string(midi.begin(), midi.end())});
      } catch (const music::MusicError& e) {
        // Rethrown as a SourceError so that the message gains the file and line of the music
        // record.
        throw SourceError(r.Where() + e.what());
      }
    }
  // The first write of the run. The archives and the music are complete by now, and what can still
  // fail is file work and the steps below.
  for (const auto& [path, bytes] : outputs) {
    WriteFile(path, bytes);
    if (o.Verbose) std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), bytes.size());
  }
  if (!o.FontDir.empty()) {
    fs::create_directories(resource / "Fonts");
    for (const char* f : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSerif-Regular.ttf",
                          "LiberationMono-Regular.ttf"}) {
      fs::path src = fs::path(o.FontDir) / f;
      // A font missing from the font folder is skipped without an error.
      if (fs::exists(src)) fs::copy_file(src, resource / "Fonts" / f, fs::copy_options::overwrite_existing);
    }
    // The fonts' licence travels with them.
    if (!o.FontLicence.empty() && fs::exists(o.FontLicence))
      fs::copy_file(o.FontLicence, resource / "Fonts" / "LICENSE-Liberation.txt", fs::copy_options::overwrite_existing);
  }
  // Existing folders are left as they are, so this only adds those that nothing above has created.
  for (const char* d : {"Sound", "MIDI", "Fonts", "Forms", "PRNSCR"}) fs::create_directories(resource / d);
  // The help the program opens from its folder: a page, and a text file as the fallback.
  const fs::path help = fs::path(o.ContentDir) / "help";
  if (fs::exists(help / "Index.htm"))
    fs::copy_file(help / "Index.htm", fs::path(o.OutDir) / "Index.htm", fs::copy_options::overwrite_existing);
  // The text help, one file per language (the program opens the run's language's).
  for (const char* lang : {"419", "409", "407", "40C"}) {
    const std::string name = std::string("Zarvelune3_") + lang + ".TXT";
    if (!fs::exists(help / name)) continue;
    fs::create_directories(fs::path(o.OutDir) / "Help");
    fs::copy_file(help / name, fs::path(o.OutDir) / "Help" / name, fs::copy_options::overwrite_existing);
  }
  BuildTopListData(o);
  return 0;
}

}  // namespace content

