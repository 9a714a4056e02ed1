// Class-name lists: the names of the numbered visual classes (unit classes, map elements,
// cursors, effects, interface elements), read from a list file ("GP_R\0", the double 1.2,
// then five lists of int32-length names each ended by the int32 7777), and the resource
// folders beside the program in which loose description and picture files lie.
//
// Owns: the five global lists (1-based, fixed capacity) and the folder strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/binary_io.h"

enum class TClassListKind : uint8_t {
  Unit = 0,
  MapElement = 1,
  Cursor = 2,
  Effect = 3,
  Interface = 4
};

constexpr int32_t kUnitClassCount = 166;
constexpr int32_t kMapElementCount = 17;
constexpr int32_t kCursorCount = 20;
constexpr int32_t kEffectCount = 35;
constexpr int32_t kInterfaceCount = 120;
constexpr int32_t kClassListEnd = 7777;

class TClassNameList {
 public:
  explicit TClassNameList(int32_t capacity) : names_(static_cast<size_t>(capacity)) {}
  int32_t Capacity() const { return static_cast<int32_t>(names_.size()); }
  // Name at position n (1-based); empty outside 1..capacity or when unset.
  const std::string& Name(int32_t n) const;
  void SetName(int32_t n, std::string name);
  void Clear();

 private:
  std::vector<std::string> names_;
};

TClassNameList& ClassNames(TClassListKind kind);
inline const std::string& UnitClassName(int32_t n) {
  return ClassNames(TClassListKind::Unit).Name(n);
}

// Reads a class-name list file from the archive's (or any stream's) current position, or
// opens fileName when stream is nullptr (plat::EFOpenError when missing). 0 on success. A wrong
// signature (-2) or version (-1) raises EFLReadHeder "Ошибка загрузки списка классов"; a
// list cut short raises plat::EReadError. Lists change only when the whole file reads: every list
// is replaced, so numbers beyond a new list find no name from an earlier one. Names beyond
// a list's capacity are ignored.
int32_t LoadClassLists(const std::string& fileName, plat::TStream* stream);

// Writes a list file (signature, version, five lists).
void WriteClassLists(plat::TStream& stream, const std::vector<std::vector<std::string>>& lists);

// The resource folders, "/"-separated with a trailing "/": ExeDir is the program folder.
// DataDir is where the run writes its loose files (save previews, level-set previews, and
// PrnScrDir below it): the resource folder, or the player's own folder for a read-only install.
struct TResourceDirs {
  std::string ExeDir, ResourceDir, SoundDir, MidiDir, FontsDir, FormsDir, PrnScrDir, DataDir;
};
const TResourceDirs& ResourceDirs();
// Sets the folders from the program folder (plat::ProgramDir() when empty); DataDir is the
// resource folder.
void InitResourceDirs(const std::string& programDir = {});
// Moves the written files (DataDir and PrnScrDir) to `dir` (the resource folder when empty).
void SetResourceDataDir(const std::string& dir);
// The loose file `fileName` the run wrote or the install holds: the one in DataDir when it
// is there, else the one in the resource folder (found ignoring letter case either way).
std::string DataFilePath(const std::string& fileName);

// A loose file name + extension in the resource folder, found ignoring letter case; empty
// when the name is not a plain file name or no such file exists.
std::string FindResourceFile(const std::string& name, const std::string& extension);
