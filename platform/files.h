// Files and folders. Paths use "/" separators. Content made on Windows names files in any
// letter case, so lookups fall back to a case-insensitive match; masks ("*.lv", "?") match
// case-insensitively as well, and listings come sorted. Nothing here changes the current
// folder. File names are UTF-8 on disk; callers convert Windows-1251 names at this boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace plat {

// Folder of the running executable (from /proc/self/exe), with a trailing "/".
std::string ProgramDir();
// Overrides ProgramDir for tests ("" restores the real one). A trailing "/" is added.
void SetProgramDir(const std::string& dir);

// Joins with one "/" between the parts.
std::string JoinPath(std::string_view a, std::string_view b);
// Backslashes become "/".
std::string ToSlashes(std::string_view path);
// The folder part with a trailing "/" ("" when none), the name part, the extension with its dot.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingSlash(std::string_view dir);

// A name that comes from content, a save or the network: not empty, no "/" or "\",
// not "." or "..", no NUL.
bool IsPlainFileName(std::string_view name);

// Case-insensitive glob of one name: '*' any run, '?' one character. "*.*" matches every
// name, also names without a dot (as FindFirst does).
bool MatchesMask(std::string_view name, std::string_view mask);

// The existing path for `path`: exact when it exists; otherwise each component that does
// not exist is looked up case-insensitively in its folder (the first in sorted order wins).
// nullopt when nothing matches.
std::optional<std::string> FindPathCaseInsensitive(const std::string& path);
// `path` (a file-system name, UTF-8) in double quotes as the program's own text, for the
// messages of file errors: those reach the log and the dialogs, which take Windows-1251.
std::string QuotedPath(const std::string& path);
// Like FindPathCaseInsensitive, but returns `path` itself when nothing matches (for opening
// a file that must then fail or be created with the name given).
std::string ResolvePath(const std::string& path);

bool FileExists(const std::string& path);       // a regular file (case-insensitive)
bool DirectoryExists(const std::string& path);  // a folder (case-insensitive)
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
int64_t FileSize(const std::string& path);  // -1 when missing

struct FileEntry {
  std::string name;  // name only
  bool isDirectory = false;
  int64_t size = 0;
};
// Entries of `dir` whose names match `mask`, sorted by name (byte order, case-insensitive
// first). "." and ".." are never listed. A missing folder gives an empty list.
std::vector<FileEntry> ListFiles(const std::string& dir, std::string_view mask = "*",
                                 bool includeDirectories = false);

// Whole-file helpers. Read raises EFOpenError when the file cannot be read; Write raises
// EFCreateError when it cannot be written. WriteFileAtomic writes a temporary then renames.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view data);
void WriteFileAtomic(const std::string& path, std::string_view data);

// Replaces the file at `path` so that the file on disk is at every moment whole: the old one
// or the new one, whatever happens (a kill, a full disk). `write` fills a temporary file in
// the same folder, which starts as a byte copy of the old file when `startFromOld` is true and
// the old file exists (empty otherwise); the temporary is then flushed to disk and renamed
// over `path`, and the folder flushed. Any failure removes the temporary, leaves the old file
// untouched and raises EInOutError (an exception thrown by `write` passes on as it is).
void ReplaceFile(const std::string& path, bool startFromOld,
                 const std::function<void(const std::string& tempPath)>& write);

// Write-fault hook for tests: every write of file data made through this layer
// (TFileStream::Write, WriteFile, WriteFileAtomic, ReplaceFile's copy, flush and rename) is a
// numbered write point, counted from 1. The N-th fails as a full disk would (ENOSPC) or ends
// the process at once (SIGKILL). A child process takes it from the environment variable
// ZV_WRITE_FAULT="N:fail" or "N:kill", read at its first write point.
enum class TWriteFault { None, Fail, Kill };
void SetWriteFault(int64_t nthWrite, TWriteFault action);  // (0, None) clears it
int64_t WritePointsSoFar();
// Counts one write point; false when this one must fail (errno is then ENOSPC). Used by the
// file layer's writers, and by any other writer of this layer that reaches a file.
bool PassWritePoint();

// Per-user folders (XDG base directories), with a trailing "/", not created here:
// $XDG_DATA_HOME or ~/.local/share; $XDG_CONFIG_HOME or ~/.config; $XDG_CACHE_HOME or
// ~/.cache; $XDG_RUNTIME_DIR or the temporary folder. The "Zarvelune3" subfolders are up to the callers.
std::string UserDataDir();
std::string UserConfigDir();
std::string UserCacheDir();
std::string UserRuntimeDir();
std::string TempDir();  // $TMPDIR or /tmp, trailing "/"
std::string HomeDir();

}  // namespace plat
