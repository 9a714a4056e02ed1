/*
 * Keeps five process-wide name tables and one set of folder strings, each held in a function-local
 * static built on first use. LoadClassLists parses a list file into temporaries and then copies
 * them into the tables; WriteClassLists produces the layout it reads. The folder functions share
 * Dirs(), where an empty ResourceDir means the folders are not set yet. SetResourceDataDir,
 * DataFilePath and FindResourceFile then call InitResourceDirs themselves, while ResourceDirs
 * returns the strings as they are.
 */
#include "engine/resources/class_lists.h"

#include <array>
#include <cstring>
#include <memory>

#include "engine/resources/stream_errors.h"
#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

// Indexed by list number, so the order must match Lists(), the TClassListKind values and the order
// of lists in the file.
constexpr std::array<int32_t, 5> kCapacities{kUnitClassCount, kMapElementCount, kCursorCount,
                                             kEffectCount, kInterfaceCount};
constexpr double kListVersion = 1.2;

std::array<TClassNameList, 5>& Lists() {
  static std::array<TClassNameList, 5> lists{
      TClassNameList(kUnitClassCount), TClassNameList(kMapElementCount),
      TClassNameList(kCursorCount), TClassNameList(kEffectCount), TClassNameList(kInterfaceCount)};
  return lists;
}

TResourceDirs& Dirs() {
  static TResourceDirs dirs;
  return dirs;
}

// Gives Name a string that outlives the call, since it returns a reference even for numbers out of
// range.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& TClassNameList::Name(int32_t n) const {
  if (n < 1 || n > Capacity()) return Empty();
  return names_[static_cast<size_t>(n - 1)];
}

void TClassNameList::SetName(int32_t n, std::string name) {
  if (n >= 1 && n <= Capacity()) names_[static_cast<size_t>(n - 1)] = std::move(name);
}

void TClassNameList::Clear() {
  for (auto& n : names_) n.clear();
}

TClassNameList& ClassNames(TClassListKind kind) { return Lists()[static_cast<size_t>(kind)]; }

int32_t LoadClassLists(const std::string& fileName, plat::TStream* stream) {
  std::unique_ptr<plat::TStream> owned;
  if (stream == nullptr) {
    owned = std::make_unique<plat::TFileStream>(fileName, plat::fmOpenRead | plat::fmShareDenyNone);
    stream = owned.get();
  }
  // Five signature bytes plus an eight-byte double. The zero fill and plain Read let a file
  // shorter than this fail the checks below as a bad header.
  uint8_t head[13] = {};
  stream->Read(head, sizeof head);
  // The signature is compared up to its first zero byte.
  int32_t result = 0;
  if (std::strncmp(reinterpret_cast<const char*>(head), "GP_R", 5) != 0) {
    result = -2;
  } else {
    double version;
    std::memcpy(&version, head + 5, 8);
    if (version != kListVersion) result = -1;
  }
  if (result != 0) throw EFLReadHeder(plat::FromUtf8("Ошибка загрузки списка классов"));

  // Read everything first: the lists change only when the whole file is good.
  std::array<std::vector<std::string>, 5> read;
  for (size_t list = 0; list < read.size(); ++list) {
    for (;;) {
      const int32_t length = le::ReadInt32(*stream);
      // The end marker occupies the length field, so it must be tested before the value is used as
      // a byte count.
      if (length == kClassListEnd) break;
      if (length <= 0) continue;
      // The bytes are consumed even when the list is full, which keeps the stream aligned on the
      // next length.
      std::string name = le::ReadBytes(*stream, length);
      // Names beyond a list's capacity have no place and are dropped.
      if (static_cast<int32_t>(read[list].size()) < kCapacities[list])
        read[list].push_back(std::move(name));
    }
  }
  // A later list (a level set's) overwrites position by position; the names beyond it stay
  // (the main archive's).
  for (size_t list = 0; list < read.size(); ++list) {
    auto& target = Lists()[list];
    // Index 0 becomes number 1. Loading three names over five replaces 1 to 3 and leaves 4 and 5.
    for (size_t i = 0; i < read[list].size(); ++i)
      target.SetName(static_cast<int32_t>(i + 1), read[list][i]);
  }
  return 0;
}

void WriteClassLists(plat::TStream& stream, const std::vector<std::vector<std::string>>& lists) {
  le::WriteBytes(stream, std::string_view("GP_R\0", 5));
  le::WriteDouble(stream, kListVersion);
  for (size_t list = 0; list < 5; ++list) {
    if (list < lists.size())
      for (const auto& name : lists[list])
        if (!name.empty()) le::WriteLongString(stream, name);
    le::WriteInt32(stream, kClassListEnd);
  }
}

const TResourceDirs& ResourceDirs() { return Dirs(); }

void InitResourceDirs(const std::string& programDir) {
  auto& d = Dirs();
  d.ExeDir = plat::IncludeTrailingSlash(programDir.empty() ? plat::ProgramDir() : programDir);
  d.ResourceDir = d.ExeDir + "Resource/";
  d.SoundDir = d.ResourceDir + "Sound/";
  d.MidiDir = d.ResourceDir + "MIDI/";
  d.FontsDir = d.ResourceDir + "Fonts/";
  d.FormsDir = d.ResourceDir + "Forms/";
  d.PrnScrDir = d.ResourceDir + "PRNSCR/";
  // Calling this again also undoes an earlier SetResourceDataDir.
  d.DataDir = d.ResourceDir;
}

void SetResourceDataDir(const std::string& dir) {
  // Initialising must come first, because it would overwrite the DataDir and PrnScrDir set below.
  if (Dirs().ResourceDir.empty()) InitResourceDirs();
  auto& d = Dirs();
  d.DataDir = dir.empty() ? d.ResourceDir : plat::IncludeTrailingSlash(dir);
  d.PrnScrDir = d.DataDir + "PRNSCR/";
}

std::string DataFilePath(const std::string& fileName) {
  if (Dirs().ResourceDir.empty()) InitResourceDirs();
  const std::string written = plat::ResolvePath(Dirs().DataDir + fileName);
  if (Dirs().DataDir == Dirs().ResourceDir || plat::FileExists(written)) return written;
  // This fallback is not checked for existence, so the returned path may name no file.
  return plat::ResolvePath(Dirs().ResourceDir + fileName);
}

std::string FindResourceFile(const std::string& name, const std::string& extension) {
  // Names come from content: only plain file names may become paths.
  if (!plat::IsPlainFileName(name + extension)) return {};
  if (Dirs().ResourceDir.empty()) InitResourceDirs();
  const auto found =
      plat::FindPathCaseInsensitive(Dirs().ResourceDir + plat::ToUtf8(name + extension));
  return found && plat::FileExists(*found) ? *found : std::string();
}
