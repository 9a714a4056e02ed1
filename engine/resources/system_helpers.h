// The engine's helpers around the system at start-up and in the menus: the versions of the
// libraries that stand in for DirectDraw, DirectInput and DirectSound (SDL2 and OpenAL Soft,
// for the system checks), the installed font families and the installation of a display font
// from the fonts folder, a file list by mask, and the pointer's speed-up settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysinfo.h"

namespace plat {
class TStringList;
}

// Major, minor, release, build; all -1 when the file has no version information.
using TVersionParts = std::array<int32_t, 4>;

// The fixed version of one of the libraries the system checks ask about ("DDraw.dll" and
// "DInput.dll" are SDL2's, "DSound.dll" OpenAL Soft's, in any letter case); all -1 for any
// other file. A part above 32767 raises the range error.
void ReadFixedFileVersion(const std::string& FileName, TVersionParts& Parts);
// "%D.%0.2D.%0.2D.%0.4D" of the parts (4.7.0.700 -> "4.07.00.0700"); "" when all are -1.
std::string VersionPartsText(const TVersionParts& Parts);
void GetDDrawVersion(TVersionParts& Parts, std::string& Text);
void GetDSoundVersion(TVersionParts& Parts, std::string& Text);
void GetDInputVersion(TVersionParts& Parts, std::string& Text);

// Empties List and adds the family names of the installed fonts; a name equal to the last
// one added (ignoring case) is not added again.
void GetFontNames(plat::TStringList& List);
// True when a family of that name is installed, or its file FaceName + ".ttf" in the fonts
// folder (FontsDir, or the resource folders' fonts folder when empty) could be added.
bool EnsureFontInstalled(const std::string& FaceName, const std::string& FontsDir = {});

// The names of the files in Dir that match Mask (plain files only, in name order); with
// MaxSize not 0, a file larger than MaxSize bytes goes to the front of the list instead.
std::vector<std::string> GetFileList(const std::string& Dir, const std::string& Mask, int64_t MaxSize = 0);

// The desktop's pointer settings (two thresholds and the acceleration).
plat::MouseParams GetMouseParams();
