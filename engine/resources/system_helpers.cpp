/*
 * Turns platform queries into the number arrays, texts and lists that callers work with. The three
 * version getters share LibraryVersionText, which fills the parts first and derives the text from
 * them, and EnsureFontInstalled searches the list that GetFontNames builds. Nothing is cached here
 * between calls.
 */
#include "engine/resources/system_helpers.h"

#include <algorithm>

#include "engine/resources/class_lists.h"
#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/string_list.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

TVersionParts PartsOf(const plat::LibraryVersion& V) { return {V.major, V.minor, V.release, V.build}; }

// When the range check raises, Parts already holds the new numbers while Text keeps its old
// content.
void LibraryVersionText(const char* FileName, TVersionParts& Parts, std::string& Text) {
  ReadFixedFileVersion(FileName, Parts);
  Text = VersionPartsText(Parts);
}

}  // namespace

// The whole name is compared, so a name with a folder in front matches none of the libraries and
// leaves all parts at -1.
void ReadFixedFileVersion(const std::string& FileName, TVersionParts& Parts) {
  Parts = {-1, -1, -1, -1};
  if (plat::SameText(FileName, "DDraw.dll") || plat::SameText(FileName, "DInput.dll"))
    Parts = PartsOf(plat::VideoLibraryVersion());
  else if (plat::SameText(FileName, "DSound.dll"))
    Parts = PartsOf(plat::SoundLibraryVersion());
  // The parts are signed 16-bit numbers.
  for (int32_t P : Parts)
    if (P > 32767) throw plat::ERangeError("Range check error");
}

std::string VersionPartsText(const TVersionParts& Parts) {
  if (std::all_of(Parts.begin(), Parts.end(), [](int32_t P) { return P == -1; })) return {};
  return plat::Format("%D.%0.2D.%0.2D.%0.4D", {Parts[0], Parts[1], Parts[2], Parts[3]});
}

void GetDDrawVersion(TVersionParts& Parts, std::string& Text) { LibraryVersionText("DDraw.dll", Parts, Text); }
void GetDSoundVersion(TVersionParts& Parts, std::string& Text) { LibraryVersionText("DSound.dll", Parts, Text); }
void GetDInputVersion(TVersionParts& Parts, std::string& Text) { LibraryVersionText("DInput.dll", Parts, Text); }

void GetFontNames(plat::TStringList& List) {
  List.Clear();
  for (const std::string& Family : plat::InstalledFontFamilies()) {
    const std::string Name = plat::FromUtf8(Family);
    // Only the previous name is compared, so duplicates vanish only where the platform lists them
    // next to each other. The comparison uses the converted text, which is what the list stores.
    if (List.Count() > 0 && plat::SameText(List[List.Count() - 1], Name)) continue;
    List.Add(Name);
  }
}

bool EnsureFontInstalled(const std::string& FaceName, const std::string& FontsDir) {
  if (FaceName.empty()) return false;
  plat::TStringList Installed;
  GetFontNames(Installed);
  for (int32_t I = 0; I < Installed.Count(); ++I)
    if (plat::SameText(Installed[I], FaceName)) return true;
  // The font is added straight from the fonts folder: a copy under a fixed name in the
  // shared temporary folder could be a file someone else put there.
  const std::string FileName = FaceName + ".ttf";
  // Refused before a path is built, since FaceName becomes part of the file name.
  if (!plat::IsPlainFileName(FileName)) return false;
  const std::string Dir = FontsDir.empty() ? ResourceDirs().FontsDir : FontsDir;
  const std::string Source = plat::ResolvePath(plat::JoinPath(Dir, FileName));
  return plat::FileExists(Source) && plat::AddFontFile(Source);
}

// Each oversized file is inserted before the earlier ones, which reverses their order. With
// MaxSize 100 and files a (50), b (200) and c (300), the result is c, b, a. A file of exactly
// MaxSize bytes counts as normal.
std::vector<std::string> GetFileList(const std::string& Dir, const std::string& Mask, int64_t MaxSize) {
  std::vector<std::string> Front, Rest;
  for (const plat::FileEntry& E : plat::ListFiles(Dir, Mask)) {
    if (MaxSize != 0 && E.size > MaxSize)
      Front.insert(Front.begin(), E.name);
    else
      Rest.push_back(E.name);
  }
  Front.insert(Front.end(), Rest.begin(), Rest.end());
  return Front;
}

plat::MouseParams GetMouseParams() { return plat::QueryMouseParams(); }
