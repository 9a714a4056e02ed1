// Where the program writes the data files of its resource folder (the main archive with the
// configuration records, and the like). Installed in a read-only place, the program works
// on a per-user copy in $XDG_DATA_HOME/Zarvelune3/, made from the installed file on first
// use and preferred from then on, so the player's settings survive. Beside the copy a small
// "<name>.origin" file names the installed file it was made from (size and content hash):
// when the installed file changes (an update of the game), a fresh copy is made and the
// player's own data is carried over from the old one.
#pragma once

#include <functional>
#include <string>

// True when the file can be opened for writing in place.
bool CanWriteInPlace(const std::string& path);

struct TWritableDataPlace {
  std::string userDir;  // with a trailing "/"; "" = $XDG_DATA_HOME/Zarvelune3/
  std::function<bool(const std::string&)> canWrite;  // empty = CanWriteInPlace
  // Moves the player's data from an outdated copy into its fresh replacement.
  std::function<void(const std::string& oldCopy, const std::string& freshCopy)> carryOver;
};

// The path to open for `installedPath`: an existing per-user copy, else the installed file
// when it is writable (or missing: the caller reports that), else a fresh per-user copy.
// When the copy cannot be made the installed path is returned.
std::string WritableDataPath(const std::string& installedPath, const TWritableDataPlace& place = {});
