/*
 * Finds, reads, lists and replaces files on a case-sensitive disk for callers whose spelling of a
 * name may differ in letter case. Most operations first turn the given path into the real one
 * through FindPathCaseInsensitive, or through ResolvePath when the file may not exist yet. Safe
 * rewriting goes through ReplaceFile, which fills a temporary beside the target, flushes it and
 * renames it over the old file. The writing steps pass through PassWritePoint, a process-wide
 * counter that lets a chosen step fail or kill the process. Queries answer with false, -1 or an
 * empty result, while reading and writing whole files throws.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/cp1251.h"
#include "platform/stream.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Guards g_programDirOverride, which one thread may set while another asks for the folder.
std::mutex g_dirLock;
std::string g_programDirOverride;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// File names on disk are UTF-8; letter case folds for ASCII, and for the two-byte Cyrillic
// and Latin-1 letters by their code points.
std::string FoldName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == 0xD0 && i + 1 < s.size()) {  // U+0400..U+043F
      const auto b2 = static_cast<uint8_t>(s[i + 1]);
      // A lead byte of D0 contributes 0x400. Capitals up to U+042F move by 0x20 and those of
      // U+0400 to U+040F by 0x50. The lead byte has to be rebuilt because the result may leave the
      // D0 block: D0 A0 (U+0420) becomes U+0440, which is D1 80.
      uint32_t cp = ((b & 0x1F) << 6) | (b2 & 0x3F);
      if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;
      else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      ++i;
    } else {
      out += Lower(s[i]);
    }
  }
  return out;
}

// Both arguments must already be folded, since characters are compared byte for byte. Only the
// last '*' is remembered: an earlier one never needs to take more once a later one has been
// reached.
bool MatchFolded(std::string_view n, std::string_view m) {
  // Iterative glob with backtracking to the last '*'.
  size_t ni = 0, mi = 0, starM = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
      // '?' takes one whole UTF-8 character.
      if (m[mi] == '?') {
        ++ni;
        while (ni < n.size() && (static_cast<uint8_t>(n[ni]) & 0xC0) == 0x80) ++ni;
      } else {
        ++ni;
      }
      ++mi;
    } else if (mi < m.size() && m[mi] == '*') {
      // The star first matches nothing. starN marks where the name continues after what the star
      // has taken so far.
      starM = mi++;
      starN = ni;
    } else if (starM != std::string_view::npos) {
      // Mismatch after a star: let it take one more byte and try the rest of the mask again. For
      // "aab" against "*ab", the try at 0 fails on the second 'a' and the try at 1 succeeds.
      mi = starM + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  // The name is used up, so it matches only if nothing but stars was left in the mask.
  return mi == m.size();
}

// Only an absolute path is accepted from the environment; an unset, empty or relative value gives
// the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v && v[0] == '/') ? std::string(v) : fallback;
}

}  // namespace

// An empty folder name becomes "/", not the current folder.
std::string IncludeTrailingSlash(std::string_view dir) {
  std::string d(dir);
  if (d.empty() || d.back() != '/') d += '/';
  return d;
}

// The override wins; otherwise the folder comes from the link to the running executable, so it
// does not depend on the current directory. If the link cannot be read, the current directory is
// used.
std::string ProgramDir() {
  {
    std::lock_guard<std::mutex> lock(g_dirLock);
    if (!g_programDirOverride.empty()) return g_programDirOverride;
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return IncludeTrailingSlash(exe.parent_path().string());
}

void SetProgramDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_dirLock);
  // An empty argument removes the override, and ProgramDir looks at the executable again.
  g_programDirOverride = dir.empty() ? std::string() : IncludeTrailingSlash(dir);
}

// Exactly one slash joins the parts: "data/" and "/x" give "data/x". With an empty `a`, `b` comes
// back untouched, leading slash included.
std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

std::string ToSlashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The separator stays on the result, so path and file name put together give the input again. Both
// kinds of slash count.
std::string ExtractFilePath(std::string_view path) {
  const auto p = path.find_last_of("/\\");
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view path) {
  const auto p = path.find_last_of("/\\");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// The dot belongs to the extension. It is searched for in the last name only, so a dot in a folder
// name does not count.
std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const auto p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::string name = ExtractFileName(path);
  const auto p = name.rfind('.');
  // Cuts at the dot, counted from the end of the whole path: "dir/save.dat" has 12 characters and
  // its name 8 with the dot at 4, so 12 - (8 - 4) = 8 keeps "dir/save". Without a dot, `ext` is
  // simply appended.
  const size_t cut = p == std::string::npos ? path.size() : path.size() - (name.size() - p);
  return std::string(path.substr(0, cut)) + std::string(ext);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // "*.*" means every file, as on Windows; the matcher alone would demand a dot in the name.
  if (mask == "*.*" || mask == "*") return true;
  return MatchFolded(FoldName(name), FoldName(mask));
}

// Returns the path as it is spelled on disk, or nothing when some part has no match. An exact hit
// returns at once, so folders are scanned only for names whose case differs or that are missing.
std::optional<std::string> FindPathCaseInsensitive(const std::string& path) {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  if (fs::exists(fs::path(path), ec)) return path;
  const fs::path p(path);
  fs::path cur = p.is_absolute() ? fs::path("/") : fs::path();
  fs::path rest = p.relative_path();
  // Mostly only the last name differs (or is missing): when the folder exists as written,
  // the walk from the root would arrive there unchanged, so start in it.
  const fs::path leaf = p.filename();
  if (const fs::path parent = p.parent_path();
      !leaf.empty() && leaf != "." && leaf != ".." && !parent.empty() && parent != p.root_path() &&
      fs::is_directory(parent, ec)) {
    cur = parent;
    rest = leaf;
  }
  for (const auto& comp : rest) {
    const std::string c = comp.string();
    if (c.empty()) continue;
    fs::path cand = cur / comp;
    // An exact name is preferred to one that differs in case. "." and ".." are kept as they are,
    // as a folder scan never lists them.
    if (c == "." || c == ".." || fs::exists(cand, ec)) {
      cur = cand;
      continue;
    }
    // A relative path starts with an empty `cur`: the scan then needs ".", but the result gets no
    // "./" in front.
    const fs::path dir = cur.empty() ? fs::path(".") : cur;
    const std::string want = FoldName(c);
    std::vector<std::string> hits;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string n = it->path().filename().string();
      if (FoldName(n) == want) hits.push_back(n);
    }
    if (hits.empty()) return std::nullopt;
    // Several names may fold alike, such as "A.dat" and "a.dat". Sorting makes the choice
    // independent of the order in which the folder lists them.
    std::sort(hits.begin(), hits.end());
    cur = cur / hits.front();
  }
  return cur.string();
}

std::string QuotedPath(const std::string& path) {
  // File names are UTF-8 on disk, but exception messages are Windows-1251, hence the conversion.
  std::string quoted(1, '"');
  quoted.append(FromUtf8(path)).push_back('"');
  return quoted;
}

// Unlike FindPathCaseInsensitive this always gives a path, so it also serves for files about to be
// created. With a folder "Data" on disk, "data/new.sav" becomes "Data/new.sav"; if the folder is
// not found either, the path stays as given.
std::string ResolvePath(const std::string& path) {
  auto found = FindPathCaseInsensitive(path);
  if (found) return *found;
  // A missing file in an existing (differently cased) folder: keep the folder's real name.
  const std::string dir = ExtractFilePath(path);
  if (!dir.empty()) {
    auto d = FindPathCaseInsensitive(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
    if (d) return JoinPath(*d, ExtractFileName(path));
  }
  return path;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto p = FindPathCaseInsensitive(path);
  return p && fs::is_regular_file(*p, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  std::string q = path;
  while (q.size() > 1 && q.back() == '/') q.pop_back();
  auto p = FindPathCaseInsensitive(q);
  return p && fs::is_directory(*p, ec);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(ResolvePath(path), ec);
  // The answer comes from looking again, because create_directories also returns false for a
  // folder that was already there.
  return DirectoryExists(path);
}

bool DeleteFile(const std::string& path) {
  auto p = FindPathCaseInsensitive(path);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec) && fs::remove(*p, ec);
}

bool RenameFile(const std::string& from, const std::string& to) {
  auto p = FindPathCaseInsensitive(from);
  if (!p) return false;
  std::error_code ec;
  // POSIX rename would silently replace an existing target, so it has to be looked for first.
  if (fs::exists(ResolvePath(to), ec)) return false;  // as MoveFile: never overwrite
  fs::rename(*p, ResolvePath(to), ec);
  return !ec;
}

int64_t FileSize(const std::string& path) {
  auto p = FindPathCaseInsensitive(path);
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec)) return -1;
  const auto s = fs::file_size(*p, ec);
  return ec ? -1 : static_cast<int64_t>(s);
}

std::vector<FileEntry> ListFiles(const std::string& dir, std::string_view mask, bool includeDirectories) {
  std::vector<FileEntry> out;
  std::string d = dir.empty() ? std::string(".") : dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  auto real = FindPathCaseInsensitive(d);
  if (!real) return out;
  std::error_code ec;
  for (fs::directory_iterator it(*real, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code e2;
    const bool isDir = it->is_directory(e2);
    if (isDir && !includeDirectories) continue;
    if (!MatchesMask(n, mask)) continue;
    FileEntry fe;
    fe.name = n;
    fe.isDirectory = isDir;
    // If the size cannot be read, as for a dangling link, the library's error value becomes -1
    // here.
    fe.size = isDir ? 0 : static_cast<int64_t>(it->file_size(e2));
    out.push_back(std::move(fe));
  }
  // Sorted without regard to case; names that fold alike fall back to their bytes, so the order is
  // the same on each run.
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) {
    const std::string fa = FoldName(a.name), fb = FoldName(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return out;
}

std::string ReadFile(const std::string& path) {
  const std::string real = ResolvePath(path);
  std::ifstream in(real, std::ios::binary);
  std::error_code ec;
  // On Linux opening a folder for reading can succeed, so it is ruled out separately.
  if (!in || fs::is_directory(real, ec)) throw EFOpenError("Cannot open file " + QuotedPath(path));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EInOutError("Read error on " + QuotedPath(path));
  return data;
}

namespace {

std::atomic<int64_t> g_writePoints{0};
std::atomic<int64_t> g_faultAt{0};
std::atomic<int> g_faultAction{0};
std::once_flag g_faultFromEnv;

// The setting reads "number:action": "3:fail" makes the third write point fail, "3:kill" ends the
// process there. Anything malformed leaves the fault switched off.
void ReadFaultFromEnvironment() {
  const char* setting = std::getenv("ZV_WRITE_FAULT");
  if (!setting || !*setting) return;
  char* end = nullptr;
  const long long n = std::strtoll(setting, &end, 10);
  if (n <= 0 || !end || *end != ':') return;
  const std::string_view action(end + 1);
  TWriteFault fault = TWriteFault::None;
  if (action == "fail") fault = TWriteFault::Fail;
  else if (action == "kill") fault = TWriteFault::Kill;
  else return;
  g_faultAt = n;
  g_faultAction = static_cast<int>(fault);
}

// Writes all of `data` to `fd`, one write point per call; false on any failure.
bool WriteAll(int fd, std::string_view data) {
  if (!PassWritePoint()) return false;
  size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the data, so the loop goes on from `done`. A signal just repeats
    // the call; a result of 0 counts as failure, or the loop might never end.
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool SyncFd(int fd) { return PassWritePoint() && ::fsync(fd) == 0; }

// Flushes the folder's entry list, so that a rename survives a power cut too.
void SyncFolder(const std::string& path) {
  std::string dir = ExtractFilePath(path);
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors are ignored here: the rename has already happened, so the new file is in place either
  // way.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A temporary name beside `real` that no other writer of this process or another uses.
std::string TemporaryBeside(const std::string& real) {
  static std::atomic<unsigned> counter{0};
  // Being in the same folder keeps the rename within one file system. The process id after the
  // tilde is what RemoveStaleTemporaries reads back, so the two must agree on this format.
  return real + ".tmp~" + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// Temporaries of `real` that writers killed halfway left behind: their process is gone, and
// nothing else would ever remove them (a copy of the main archive is megabytes).
void RemoveStaleTemporaries(const std::string& real) {
  const std::string prefix = ExtractFileName(real) + ".tmp~";
  std::string dir = ExtractFilePath(real);
  if (dir.empty()) dir = ".";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.c_str() + prefix.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    // Our own process id is skipped because another thread may be writing that temporary right
    // now.
    if (end == digits || *end != '.' || pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only asks whether the process exists. Only ESRCH proves it gone; a process of
    // another user gives EPERM and its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

}  // namespace

void SetWriteFault(int64_t nthWrite, TWriteFault action) {
  std::call_once(g_faultFromEnv, [] {});  // an explicit setting wins over the environment
  // Counting restarts, so `nthWrite` is relative to this call.
  g_writePoints = 0;
  g_faultAt = action == TWriteFault::None ? 0 : nthWrite;
  g_faultAction = static_cast<int>(action);
}

int64_t WritePointsSoFar() { return g_writePoints.load(); }

bool PassWritePoint() {
  std::call_once(g_faultFromEnv, ReadFaultFromEnvironment);
  const int64_t n = ++g_writePoints;
  const int64_t at = g_faultAt.load();
  // The fault strikes once: with it set at 3, calls 1 and 2 pass, 3 fails and 4 passes again.
  if (at <= 0 || n != at) return true;
  if (static_cast<TWriteFault>(g_faultAction.load()) == TWriteFault::Kill) ::kill(::getpid(), SIGKILL);
  // The failure looks to callers like a full disk.
  errno = ENOSPC;
  return false;
}

// Overwrites in place: the old content is gone as soon as the file is opened. Where it must
// survive a failed write, use WriteFileAtomic.
void WriteFile(const std::string& path, std::string_view data) {
  const std::string real = ResolvePath(path);
  const int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EFCreateError("Cannot create file " + QuotedPath(path));
  NoteFileWritten();
  const bool ok = WriteAll(fd, data);
  // close comes first in the condition so that it runs even after a failed write; it can also
  // report a write error itself.
  if (::close(fd) != 0 || !ok) throw EInOutError("Write error on " + QuotedPath(path));
}

void WriteFileAtomic(const std::string& path, std::string_view data) {
  ReplaceFile(path, false, [&](const std::string& tmp) {
    // No O_CREAT: ReplaceFile has already made the temporary with the right permissions. For a
    // file written this way the write points are the data, the flush and the rename, three in all.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw EFCreateError("Cannot create file " + QuotedPath(path));
    const bool ok = WriteAll(fd, data);
    if (::close(fd) != 0 || !ok) throw EInOutError("Write error on " + QuotedPath(path));
  });
}

// `write` gets the path of a closed temporary, empty or holding a copy of the old file, and must
// leave its result under that same path. Until the rename the old file is untouched; on any
// exception from `write` the temporary is removed and the exception goes on to the caller.
void ReplaceFile(const std::string& path, bool startFromOld,
                 const std::function<void(const std::string& tempPath)>& write) {
  const std::string real = ResolvePath(path);
  RemoveStaleTemporaries(real);
  const std::string tmp = TemporaryBeside(real);
  // Always throws, so the code after each call to it can rely on the step having succeeded.
  const auto fail = [&]() -> void {
    ::unlink(tmp.c_str());
    throw EInOutError("Write error on " + QuotedPath(path));
  };
  // The old file's permission bits carry over, so a rewrite never widens access.
  mode_t mode = 0644;
  int oldFd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (oldFd >= 0) {
    struct stat st {};
    if (::fstat(oldFd, &st) == 0) mode = st.st_mode & 07777;
  }
  // O_EXCL refuses a name that already exists, so no other file is ever written over. The umask
  // may narrow `mode` further.
  const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (oldFd >= 0) ::close(oldFd);
    throw EFCreateError("Cannot create file " + QuotedPath(path));
  }
  bool ok = true;
  if (startFromOld && oldFd >= 0) {
    std::string chunk(1 << 16, '\0');
    for (;;) {
      const ssize_t r = ::read(oldFd, chunk.data(), chunk.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ok = false;
      if (r <= 0) break;
      if (!WriteAll(fd, std::string_view(chunk.data(), static_cast<size_t>(r)))) {
        ok = false;
        break;
      }
    }
  }
  if (oldFd >= 0) ::close(oldFd);
  if (::close(fd) != 0 || !ok) fail();
  try {
    write(tmp);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // Flush what `write` put there through a fresh descriptor: it may have used its own.
  const int syncFd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  if (syncFd < 0) fail();
  const bool synced = SyncFd(syncFd);
  ::close(syncFd);
  // The order matters: data is flushed before the rename, so after a power cut the real name does
  // not point at content that never reached the disk.
  if (!synced || !PassWritePoint() || ::rename(tmp.c_str(), real.c_str()) != 0) fail();
  SyncFolder(real);
}

std::string HomeDir() {
  const char* h = std::getenv("HOME");
  // Without HOME the user folders below end up under /tmp. The trailing slash lets them append
  // their part directly.
  return IncludeTrailingSlash((h && *h) ? h : "/tmp");
}

std::string TempDir() { return IncludeTrailingSlash(EnvOr("TMPDIR", "/tmp")); }

std::string UserDataDir() {
  return IncludeTrailingSlash(EnvOr("XDG_DATA_HOME", HomeDir() + ".local/share"));
}

std::string UserConfigDir() {
  return IncludeTrailingSlash(EnvOr("XDG_CONFIG_HOME", HomeDir() + ".config"));
}

std::string UserCacheDir() {
  return IncludeTrailingSlash(EnvOr("XDG_CACHE_HOME", HomeDir() + ".cache"));
}

// Falls back to the temporary folder, as there is no usual place for it under the home folder.
std::string UserRuntimeDir() { return IncludeTrailingSlash(EnvOr("XDG_RUNTIME_DIR", TempDir())); }

}  // namespace plat
