// Where the program writes the data files of its resource folder (the main archive with the
// configuration records, and the like). Installed in a read-only place, the program works
// on a per-user copy in $XDG_DATA_HOME/Zarvelune3/, made from the installed file on first
// use and preferred from then on, so the player's settings survive.
#pragma once

#include <functional>
#include <string>

// True when the file can be opened for writing in place.
bool CanWriteInPlace(const std::string& path);

struct TWritableDataPlace {
  std::string userDir;  // with a trailing "/"; "" = $XDG_DATA_HOME/Zarvelune3/
  std::function<bool(const std::string&)> canWrite;  // empty = CanWriteInPlace
};

// The path to open for `installedPath`: an existing per-user copy, else the installed file
// when it is writable (or missing: the caller reports that), else a fresh per-user copy.
// When the copy cannot be made the installed path is returned.
std::string WritableDataPath(const std::string& installedPath, const TWritableDataPlace& place = {});
