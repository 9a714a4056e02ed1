/*
 * Keeps a tree of keys and typed values in one SQLite file, reached through Registry, which has a
 * movable current key, and TRegIniFile, which maps sections and idents onto it. A path is split
 * into names and walked row by row from a fixed root row to a key id, under which values are read
 * or written. The current key is held as path text and walked again at each use. Opening creates
 * and checks the tables unless process-wide state under g_pathLock shows the file unchanged.
 * Writes run in a Db::Tx, which rolls back unless committed.
 */
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/string_list.h"

namespace plat {

namespace {

// Guards the path override, the repair notices and the list of checked files. It is not recursive
// and is held only for short list or string work, not while SQLite runs.
std::mutex g_pathLock;
std::string g_defaultPathOverride;
std::vector<std::string> g_repairNotices;  // under g_pathLock

// A database file this process has already opened with its tables in place and its pages
// checked, as it stood then. Every accessor opens its own connection (the game builds one for
// nearly each setting it reads at start-up), and the schema transaction and the full page
// check are most of an open's cost; a file that changed since (another writer, damage, a new
// file under the name) is checked again.
struct CheckedFile {
  // dev and ino identify the file whatever path led to it; size and mtimeNs tell whether its
  // content has changed since the check.
  dev_t dev;
  ino_t ino;
  off_t size;
  int64_t mtimeNs;
  bool operator==(const CheckedFile&) const = default;
};
std::vector<CheckedFile> g_checked;  // under g_pathLock

// Write transactions on one file from this process queue on a lock of their own. SQLite's
// busy wait polls with growing sleeps, so a writer can lose to the others again and again until
// its time-out passes and its write fails; blocked here, it simply has its turn. Other processes
// still meet the busy wait.
std::recursive_mutex& WriteLock(const std::string& file) {
  // mapLock covers only the lookup. Entries are never removed, so the returned reference stays
  // valid after it is released. Locks are keyed by the path text, so only connections opened under
  // the same spelling share a queue.
  static std::mutex mapLock;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
  std::lock_guard<std::mutex> lock(mapLock);
  auto& l = locks[file];
  if (!l) l = std::make_unique<std::recursive_mutex>();
  return *l;
}

std::optional<CheckedFile> FileIdentity(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return CheckedFile{st.st_dev, st.st_ino, st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool AlreadyChecked(const std::optional<CheckedFile>& id) {
  if (!id) return false;
  std::lock_guard<std::mutex> lock(g_pathLock);
  for (const auto& c : g_checked)
    if (c == *id) return true;
  return false;
}

// Replaces the entry of the same file instead of adding one, so a file that is rewritten and
// checked many times keeps a single entry with its latest size and time.
void RememberChecked(const std::optional<CheckedFile>& id) {
  if (!id) return;
  std::lock_guard<std::mutex> lock(g_pathLock);
  for (auto& c : g_checked)
    if (c.dev == id->dev && c.ino == id->ino) {
      c = *id;
      return;
    }
  g_checked.push_back(*id);
}

// The low byte of an extended result code is the primary code, so the mask also catches the finer
// variants: 267 & 0xFF is 11, SQLITE_CORRUPT.
bool IsDamage(int rc) { return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB; }

// "registry.db" -> "registry.db.damaged-20261219-061502" (a second one the same second
// gets a counter), so an earlier damaged copy is never overwritten.
std::string AsideName(const std::string& file) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string name = file + ".damaged-" + stamp;
  for (int i = 2; FileExists(name); ++i) name = file + ".damaged-" + stamp + "-" + std::to_string(i);
  return name;
}

// Windows registry type numbers, stored as they are.
enum : int { kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4 };

// These ids must match the four root rows that OpenOnce inserts; every walk starts from one of
// them.
int64_t RootId(RootKey r) {
  switch (r) {
    case RootKey::HKEY_CLASSES_ROOT: return 1;
    case RootKey::HKEY_CURRENT_USER: return 2;
    case RootKey::HKEY_LOCAL_MACHINE: return 3;
    case RootKey::HKEY_USERS: return 4;
  }
  return 2;
}

// Empty pieces are dropped, so leading, trailing and doubled backslashes do no harm: "\A\\B\"
// gives A and B. The leading backslash is lost here, so callers test for an absolute path
// themselves.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    const size_t j = path.find('\\', i);
    const size_t end = j == std::string_view::npos ? path.size() : j;
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return parts;
}

// Gives the form kept in current_, without a leading backslash; SplitPath turns it back into the
// same parts.
std::string JoinKeyPath(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

[[noreturn]] void Fail(const std::string& what) { throw ERegistryException(what); }

}  // namespace

// One connection; statements are prepared per call with bound parameters only.
struct Registry::Db {
  sqlite3* db = nullptr;
  std::string path;

  ~Db() {
    if (db) sqlite3_close_v2(db);
  }

  bool damaged = false;  // the last failure was the file's own damage, not access or space

  [[noreturn]] void Error(const std::string& what) {
    // Open decides from this flag whether to replace the file, so it must be set before Fail
    // throws. A busy or full disk error leaves it false.
    if (db) damaged = IsDamage(sqlite3_extended_errcode(db));
    Fail("Registry database \"" + path + "\": " + what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
  }

  class Stmt {
   public:
    Stmt(Db& d, const char* sql) : d_(d) {
      if (sqlite3_prepare_v2(d.db, sql, -1, &s_, nullptr) != SQLITE_OK) d.Error("prepare");
    }
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // Parameters are numbered from 1, while the column readers below count from 0. Returning the
    // statement lets the binds be chained.
    Stmt& Bind(int i, int64_t v) {
      check(sqlite3_bind_int64(s_, i, v));
      return *this;
    }
    Stmt& BindBlob(int i, std::string_view v) {
      // Names and strings are bytes; an empty blob must still not be NULL.
      check(sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
      return *this;
    }
    // True while a row is available.
    bool Step() {
      const int rc = sqlite3_step(s_);
      if (rc == SQLITE_ROW) return true;
      if (rc == SQLITE_DONE) return false;
      d_.Error("step");
    }
    int64_t Int(int col) { return sqlite3_column_int64(s_, col); }
    bool IsNull(int col) { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
    std::string Blob(int col) {
      // SQLite returns a null pointer for an empty blob, which becomes an empty string. The bytes
      // are copied because the pointer dies with the next step or finalize.
      const void* p = sqlite3_column_blob(s_, col);
      const int n = sqlite3_column_bytes(s_, col);
      return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

   private:
    void check(int rc) {
      if (rc != SQLITE_OK) d_.Error("bind");
    }
    Db& d_;
    sqlite3_stmt* s_ = nullptr;
  };

  void Exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      damaged = IsDamage(rc);
      // The message is copied before sqlite3_free, since Fail leaves by exception and would
      // otherwise leak it.
      const std::string msg = err ? err : "error";
      sqlite3_free(err);
      Fail("Registry database \"" + path + "\": " + msg);
    }
  }

  // A write transaction; rolled back unless committed.
  class Tx {
   public:
    // The process lock is taken before BEGIN, so threads wait there and not in SQLite. IMMEDIATE
    // claims the write lock at once: what the transaction looks up cannot be changed by another
    // writer before it writes. If BEGIN throws, queued_ is still released.
    explicit Tx(Db& d) : d_(d), queued_(WriteLock(d.path)) { d_.Exec("BEGIN IMMEDIATE"); }
    ~Tx() {
      // The result is ignored because this may run while an exception is unwinding, as well as on
      // an early return.
      if (!done_) sqlite3_exec(d_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      d_.Exec("COMMIT");
      // Set only once COMMIT has succeeded; when it throws, the destructor still rolls back.
      done_ = true;
    }

   private:
    Db& d_;
    std::lock_guard<std::recursive_mutex> queued_;  // released after the rollback above
    bool done_ = false;
  };

  // A damaged database is moved aside (kept for whoever looks into it) and a new one started,
  // so the options persist again; the move is reported through TakeRepairNotices.
  void Open(const std::string& file) {
    try {
      OpenOnce(file);
    } catch (const ERegistryException&) {
      // Only damage justifies a new file. A locked, unreadable or full one may hold good data, so
      // its error goes to the caller.
      if (!damaged) throw;
      // The failed attempt may have left a handle in db, which the second OpenOnce would overwrite
      // and leak.
      Close();
      const std::string aside = AsideName(file);
      if (std::rename(file.c_str(), aside.c_str()) != 0) throw;
      // A journal left beside the damaged file belongs to it, not to the new one.
      std::rename((file + "-journal").c_str(), (aside + "-journal").c_str());
      // Tried once more only; a second failure reaches the caller, and no notice is recorded.
      OpenOnce(file);
      std::lock_guard<std::mutex> lock(g_pathLock);
      g_repairNotices.push_back("Registry database \"" + file + "\" was damaged; kept as \"" + aside +
                                "\", a new one was started");
    }
  }

  void Close() {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  // The order of steps matters: connection settings come first because they are needed on every
  // connection, then the check that may end the call early, then the schema, and last the page
  // check on the finished tables.
  void OpenOnce(const std::string& file) {
    path = file;
    damaged = false;
    const std::string dir = ExtractFilePath(file);
    if (!dir.empty()) ForceDirectories(dir);
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
      Error("cannot open");
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    // A damaged file fails here with "file is not a database" or a malformed schema.
    Exec("PRAGMA foreign_keys = ON");
    if (AlreadyChecked(FileIdentity(file))) return;
    Tx tx(*this);
    // Names are stored twice: name keeps the spelling, fold is the lower-case form used for
    // lookups and uniqueness. UNIQUE treats NULL parents as distinct, so it is the fixed ids that
    // let OR IGNORE skip root rows already present.
    Exec(
        "CREATE TABLE IF NOT EXISTS reg_keys("
        " id INTEGER PRIMARY KEY,"
        " parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
        " name BLOB NOT NULL,"
        " fold BLOB NOT NULL,"
        " UNIQUE(parent, fold));"
        "CREATE TABLE IF NOT EXISTS reg_values("
        " key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
        " name BLOB NOT NULL,"
        " fold BLOB NOT NULL,"
        " type INTEGER NOT NULL,"
        " data BLOB NOT NULL,"
        " PRIMARY KEY(key, fold));"
        "INSERT OR IGNORE INTO reg_keys(id, parent, name, fold) VALUES"
        " (1, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),"
        " (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
        " (3, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
        " (4, NULL, 'HKEY_USERS', 'hkey_users');");
    tx.Commit();
    Stmt check(*this, "PRAGMA quick_check");
    // quick_check reports trouble as rows rather than as an error code, so damaged has to be set
    // by hand for Open to act on it.
    if (!check.Step() || check.Blob(0) != "ok") {
      damaged = true;
      Fail("Registry database \"" + path + "\" is damaged");
    }
    // The identity is taken afresh because the transaction above may have changed the size and
    // time. A later write changes them again, so the next open after it repeats the check.
    RememberChecked(FileIdentity(file));
  }

  // -1 when missing.
  int64_t Child(int64_t parent, std::string_view name) {
    // Matching on fold makes names case-insensitive: "OPTIONS" finds a key stored as "Options".
    Stmt s(*this, "SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2");
    s.Bind(1, parent).BindBlob(2, AnsiLowerCase(name));
    return s.Step() ? s.Int(0) : -1;
  }

  // An empty list of parts returns the starting id, which is how an empty path comes to mean the
  // root.
  int64_t Walk(int64_t from, const std::vector<std::string>& parts) {
    int64_t id = from;
    for (const auto& p : parts) {
      id = Child(id, p);
      if (id < 0) return -1;
    }
    return id;
  }

  // Inside a transaction.
  int64_t WalkCreate(int64_t from, const std::vector<std::string>& parts) {
    int64_t id = from;
    for (const auto& p : parts) {
      int64_t next = Child(id, p);
      if (next < 0) {
        Stmt ins(*this, "INSERT INTO reg_keys(parent, name, fold) VALUES (?1, ?2, ?3)");
        ins.Bind(1, id).BindBlob(2, p).BindBlob(3, AnsiLowerCase(p));
        ins.Step();
        // The row id counter belongs to this connection, so inserts made by others cannot be
        // mistaken for this one.
        next = sqlite3_last_insert_rowid(db);
      }
      id = next;
    }
    return id;
  }

  // found separates a missing value from one stored with empty data.
  struct Value {
    bool found = false;
    int type = 0;
    std::string data;
  };

  void Put(int64_t key, std::string_view name, int type, std::string_view data) {
    // An existing value is overwritten, including its spelling and type: writing "Volume" and then
    // "VOLUME" leaves one row named "VOLUME". Keys differ here, as they keep the spelling they
    // were created with.
    Stmt s(*this,
           "INSERT INTO reg_values(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
           " ON CONFLICT(key, fold) DO UPDATE SET name = excluded.name, type = excluded.type,"
           " data = excluded.data");
    s.Bind(1, key).BindBlob(2, name).BindBlob(3, AnsiLowerCase(name)).Bind(4, type).BindBlob(5, data);
    s.Step();
  }

  Value Get(int64_t key, std::string_view name) {
    Value v;
    // A missing key reads as a missing value, so callers can pass the result of
    // CurrentKeyId(false) unchecked.
    if (key < 0) return v;
    Stmt s(*this, "SELECT type, data FROM reg_values WHERE key = ?1 AND fold = ?2");
    s.Bind(1, key).BindBlob(2, AnsiLowerCase(name));
    if (s.Step()) {
      v.found = true;
      v.type = static_cast<int>(s.Int(0));
      v.data = s.Blob(1);
    }
    return v;
  }
};

// Evaluated when a Registry is constructed without a path; a later override does not move objects
// that are already open.
std::string Registry::DefaultDatabasePath() {
  {
    std::lock_guard<std::mutex> lock(g_pathLock);
    if (!g_defaultPathOverride.empty()) return g_defaultPathOverride;
  }
  const char* env = std::getenv("ZV_REGISTRY_DB");
  // A variable that is set but empty counts as not set.
  if (env && *env) return env;
  return UserConfigDir() + "Zarvelune3/registry.db";
}

std::vector<std::string> Registry::TakeRepairNotices() {
  std::lock_guard<std::mutex> lock(g_pathLock);
  // Emptied under the same lock, so each notice is handed out once even if several threads ask.
  return std::exchange(g_repairNotices, {});
}

void Registry::SetDefaultDatabasePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_defaultPathOverride = path;
}

Registry::Registry() : Registry(DefaultDatabasePath()) {}

// If Open throws, db_ is already built and its destructor closes the connection.
Registry::Registry(const std::string& databasePath) : db_(std::make_unique<Db>()) { db_->Open(databasePath); }

// Defaulted here and not in the header because unique_ptr needs the full definition of Db to
// destroy it.
Registry::~Registry() = default;
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;

void Registry::SetRootKey(RootKey root) {
  root_ = root;
  current_.clear();
}

int64_t Registry::CurrentKeyId(bool mustExist) {
  // Resolved at every call: another accessor may have deleted or recreated the key.
  const int64_t id = db_->Walk(RootId(root_), SplitPath(current_));
  if (id < 0 && mustExist) Fail("Registry key \"" + current_ + "\" does not exist");
  return id;
}

bool Registry::OpenKey(std::string_view path, bool canCreate) {
  // With "A\B" as the current key, "C" leads to A\B\C and "\C" to C directly under the root. An
  // empty path means the current key itself.
  const bool absolute = !path.empty() && path.front() == '\\';
  std::vector<std::string> parts = absolute ? std::vector<std::string>() : SplitPath(current_);
  for (auto& p : SplitPath(path)) parts.push_back(std::move(p));
  int64_t id;
  if (canCreate) {
    // Taken even if nothing turns out to be missing, so that no other writer can add or delete a
    // key between the lookup and the insert.
    Db::Tx tx(*db_);
    id = db_->WalkCreate(RootId(root_), parts);
    tx.Commit();
  } else {
    id = db_->Walk(RootId(root_), parts);
  }
  // current_ is still untouched at this point, so a failed open keeps the previous key. On success
  // it takes the caller's spelling, not the stored one.
  if (id < 0) return false;
  current_ = JoinKeyPath(parts);
  return true;
}

bool Registry::OpenKeyReadOnly(std::string_view path) { return OpenKey(path, false); }

void Registry::CloseKey() { current_.clear(); }

// Leaves the current key where it was, and returns true for a key that already exists; failures
// are raised.
bool Registry::CreateKey(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '\\';
  std::vector<std::string> parts = absolute ? std::vector<std::string>() : SplitPath(current_);
  for (auto& p : SplitPath(path)) parts.push_back(std::move(p));
  Db::Tx tx(*db_);
  db_->WalkCreate(RootId(root_), parts);
  tx.Commit();
  return true;
}

bool Registry::DeleteKey(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '\\';
  std::vector<std::string> parts = absolute ? std::vector<std::string>() : SplitPath(current_);
  for (auto& p : SplitPath(path)) parts.push_back(std::move(p));
  // Only a path that resolves to the root is refused. An empty path with a key open deletes that
  // key; current_ goes on naming it, and lookups find nothing until it is created again.
  if (parts.empty()) return false;  // a root is never deleted
  Db::Tx tx(*db_);
  const int64_t id = db_->Walk(RootId(root_), parts);
  if (id < 0) return false;
  // Subkeys and values go with it (ON DELETE CASCADE).
  Db::Stmt del(*db_, "DELETE FROM reg_keys WHERE id = ?1");
  del.Bind(1, id);
  del.Step();
  tx.Commit();
  return true;
}

bool Registry::KeyExists(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '\\';
  std::vector<std::string> parts = absolute ? std::vector<std::string>() : SplitPath(current_);
  for (auto& p : SplitPath(path)) parts.push_back(std::move(p));
  return db_->Walk(RootId(root_), parts) >= 0;
}

bool Registry::HasSubKeys() { return !GetKeyNames().empty(); }

std::vector<std::string> Registry::GetKeyNames() {
  std::vector<std::string> out;
  const int64_t id = CurrentKeyId(false);
  if (id < 0) return out;
  // Sorting by fold gives an order that ignores case: "b" and "A" come out as A, b. A missing key
  // yields the same empty list as a key without subkeys.
  Db::Stmt s(*db_, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold");
  s.Bind(1, id);
  while (s.Step()) out.push_back(s.Blob(0));
  return out;
}

std::vector<std::string> Registry::GetValueNames() {
  std::vector<std::string> out;
  const int64_t id = CurrentKeyId(false);
  if (id < 0) return out;
  Db::Stmt s(*db_, "SELECT name FROM reg_values WHERE key = ?1 ORDER BY fold");
  s.Bind(1, id);
  while (s.Step()) out.push_back(s.Blob(0));
  return out;
}

void Registry::GetKeyNames(TStringList& list) {
  list.Clear();
  for (auto& n : GetKeyNames()) list.Add(std::move(n));
}

void Registry::GetValueNames(TStringList& list) {
  list.Clear();
  for (auto& n : GetValueNames()) list.Add(std::move(n));
}

bool Registry::ValueExists(std::string_view name) { return db_->Get(CurrentKeyId(false), name).found; }

bool Registry::DeleteValue(std::string_view name) {
  Db::Tx tx(*db_);
  const int64_t id = CurrentKeyId(false);
  if (id < 0) return false;
  Db::Stmt s(*db_, "DELETE FROM reg_values WHERE key = ?1 AND fold = ?2");
  s.Bind(1, id).BindBlob(2, AnsiLowerCase(name));
  s.Step();
  // Counts the rows of the DELETE just run; 0 means there was no such value.
  const bool removed = sqlite3_changes(db_->db) > 0;
  tx.Commit();
  return removed;
}

namespace {

TRegDataType TypeOf(int t) {
  switch (t) {
    case kRegSz: return TRegDataType::rdString;
    case kRegExpandSz: return TRegDataType::rdExpandString;
    case kRegDword: return TRegDataType::rdInteger;
    case kRegBinary: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
  }
}

// The stored data has no terminating zero, so "abc" reports 4 and an empty string 1, while binary
// data reports its exact length.
int32_t SizeOf(int type, const std::string& data) {
  // Windows counts the terminating zero of strings.
  const auto n = static_cast<int32_t>(data.size());
  return (type == kRegSz || type == kRegExpandSz) ? n + 1 : n;
}

}  // namespace

bool Registry::GetDataInfo(std::string_view name, TRegDataInfo& info) {
  const auto v = db_->Get(CurrentKeyId(false), name);
  // Reset before the test, because GetDataType ignores the result and relies on rdUnknown being
  // there for a missing value.
  info = TRegDataInfo{};
  if (!v.found) return false;
  info.RegData = TypeOf(v.type);
  info.DataSize = SizeOf(v.type, v.data);
  return true;
}

TRegDataType Registry::GetDataType(std::string_view name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

int32_t Registry::GetDataSize(std::string_view name) {
  TRegDataInfo info;
  // Missing needs its own number, since 0 is a valid size for empty binary data.
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

std::string Registry::ReadString(std::string_view name) {
  const auto v = db_->Get(CurrentKeyId(false), name);
  if (!v.found) return std::string();
  if (v.type != kRegSz && v.type != kRegExpandSz) Fail("Invalid data type for '" + std::string(name) + "'");
  return v.data;
}

int32_t Registry::ReadInteger(std::string_view name) {
  const auto v = db_->Get(CurrentKeyId(false), name);
  if (!v.found) Fail("Failed to get data for '" + std::string(name) + "'");
  if (v.type != kRegDword || v.data.size() != 4) Fail("Invalid data type for '" + std::string(name) + "'");
  uint32_t u = 0;
  // The bytes are stored lowest first and taken from the top down: 2C 01 00 00 gives 0, 0, 1, then
  // 0x12C, which is 300. The cast to uint8_t keeps a signed char such as FF from spreading into
  // the higher bits.
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(v.data[static_cast<size_t>(i)]);
  return static_cast<int32_t>(u);
}

int32_t Registry::ReadBinaryData(std::string_view name, void* buffer, int32_t bufSize) {
  const auto v = db_->Get(CurrentKeyId(false), name);
  if (!v.found) return 0;
  // Compared as 64-bit numbers, so a negative bufSize is refused for any stored value, even an
  // empty one. Nothing is copied before this check passes.
  if (v.type != kRegBinary || static_cast<int64_t>(v.data.size()) > bufSize)
    Fail("Invalid data type for '" + std::string(name) + "'");
  if (!v.data.empty()) std::memcpy(buffer, v.data.data(), v.data.size());
  return static_cast<int32_t>(v.data.size());
}

std::string Registry::ReadBinary(std::string_view name) {
  const auto v = db_->Get(CurrentKeyId(false), name);
  if (!v.found) return std::string();
  if (v.type != kRegBinary) Fail("Invalid data type for '" + std::string(name) + "'");
  return v.data;
}

void Registry::WriteString(std::string_view name, std::string_view value) {
  Db::Tx tx(*db_);
  // Looked up inside the transaction, so the key cannot be deleted between here and Put. The same
  // order holds in the other write methods.
  const int64_t id = CurrentKeyId(false);
  if (id < 0) Fail("Failed to set data for '" + std::string(name) + "'");
  db_->Put(id, name, kRegSz, value);
  tx.Commit();
}

void Registry::WriteExpandString(std::string_view name, std::string_view value) {
  Db::Tx tx(*db_);
  const int64_t id = CurrentKeyId(false);
  if (id < 0) Fail("Failed to set data for '" + std::string(name) + "'");
  // The text is stored as given, with only the type marking it; ReadString accepts both string
  // types and expands nothing.
  db_->Put(id, name, kRegExpandSz, value);
  tx.Commit();
}

void Registry::WriteInteger(std::string_view name, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  // Shifts fix the byte order whatever the host uses: 300 becomes 2C 01 00 00, as ReadInteger
  // expects. Going through unsigned lets -1 become four FF bytes.
  const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  Db::Tx tx(*db_);
  const int64_t id = CurrentKeyId(false);
  if (id < 0) Fail("Failed to set data for '" + std::string(name) + "'");
  db_->Put(id, name, kRegDword, std::string_view(bytes, 4));
  tx.Commit();
}

void Registry::WriteBinaryData(std::string_view name, const void* buffer, int32_t size) {
  // A null buffer is accepted with size 0 and stores an empty value. The size is checked before it
  // is cast to an unsigned type.
  if (size < 0 || (size > 0 && !buffer)) Fail("Failed to set data for '" + std::string(name) + "'");
  Db::Tx tx(*db_);
  const int64_t id = CurrentKeyId(false);
  if (id < 0) Fail("Failed to set data for '" + std::string(name) + "'");
  db_->Put(id, name, kRegBinary, std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(size)));
  tx.Commit();
}

TRegIniFile::TRegIniFile(std::string_view fileName) : TRegIniFile(fileName, Registry::DefaultDatabasePath()) {}

TRegIniFile::TRegIniFile(std::string_view fileName, const std::string& databasePath)
    : reg_(databasePath), fileName_(fileName) {
  reg_.OpenKey(fileName_, true);
}

bool TRegIniFile::OpenSection(std::string_view section, bool canCreate) {
  // OpenKey works relative to the current key, so without this a section left open by the last
  // call would become the parent of fileName_. The opened section stays current, and the callers'
  // value operations act on it.
  reg_.CloseKey();
  if (!reg_.OpenKey(fileName_, canCreate)) return false;
  if (section.empty()) return true;
  return reg_.OpenKey(section, canCreate);
}

std::string TRegIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view def) {
  // Registry::ReadString returns an empty string for a missing value, so existence is tested
  // first: a stored empty string is returned as such, and only a missing one gives def. A value of
  // another type gives def too, where Registry would raise.
  if (!OpenSection(section, false) || !reg_.ValueExists(ident)) return std::string(def);
  const auto type = reg_.GetDataType(ident);
  if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString) return std::string(def);
  return reg_.ReadString(ident);
}

int32_t TRegIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) {
  if (!OpenSection(section, false) || !reg_.ValueExists(ident)) return def;
  const auto type = reg_.GetDataType(ident);
  // Both forms are read: true 32-bit values, and the text that WriteInteger below stores, which is
  // parsed with def as the fallback.
  if (type == TRegDataType::rdInteger) return reg_.ReadInteger(ident);
  if (type != TRegDataType::rdString) return def;
  return StrToIntDef(reg_.ReadString(ident), def);
}

bool TRegIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) {
  // The default travels as 1 or 0 and comes back unchanged when nothing is stored; any number
  // other than 0 reads as true.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  OpenSection(section, true);
  reg_.WriteString(ident, value);
}

void TRegIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
  // Stores text, so 7 becomes "7" with the string type, and a 32-bit value of the same name is
  // replaced by it.
  WriteString(section, ident, std::to_string(value));
}

void TRegIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

void TRegIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  // Removes one value, not a key. The section is opened without creating it, so deleting from a
  // missing section leaves no empty key behind.
  if (OpenSection(section, false)) reg_.DeleteValue(ident);
}

void TRegIniFile::EraseSection(std::string_view section) {
  reg_.CloseKey();
  // Reopening fileName_ makes section relative to it; subkeys of the section go as well. An empty
  // section names the fileName_ key itself.
  if (reg_.OpenKey(fileName_, false)) reg_.DeleteKey(section);
}

}  // namespace plat
