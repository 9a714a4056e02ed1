// The registry store: what the original kept in the Windows registry (options, the local top
// list, COM registration, proxy settings), in one SQLite database file. Keys are hierarchical
// under a root (HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, ...), key and value names compare
// case-insensitively (Windows-1251 letters), a leading "\" in a path means the root, values are
// strings, 32-bit integers or binary data. Every call goes to the database (no cache) and
// every write is its own transaction, so two Registry objects on one file -- the game and
// the internet library in one process -- see each other's writes at once.
//
// Location: $ZV_REGISTRY_DB when set, else $XDG_CONFIG_HOME/Zarvelune3/registry.db
// (~/.config/...). SetDefaultDatabasePath points it elsewhere (tests).
// A database that cannot be opened or is damaged raises ERegistryException; never a crash.
// Names and strings are bytes (Windows-1251), stored as they are. One Registry object belongs
// to one thread; other threads open their own (the database serialises the writes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace plat {

class TStringList;

enum class RootKey : uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
  HKEY_USERS = 0x80000003u,
};

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  int32_t DataSize = 0;
};

// A TRegistry-like accessor: a root, a current key, paths relative to the current key unless
// they start with "\". Value operations act on the current key (the root itself when no key
// is open). Move-only: it owns its database connection.
class Registry {
 public:
  Registry();  // the default database
  explicit Registry(const std::string& databasePath);
  ~Registry();
  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  static std::string DefaultDatabasePath();
  // "" restores the environment/XDG default.
  static void SetDefaultDatabasePath(const std::string& path);
  // What opening a database repaired since the last call: one line per damaged file that
  // was moved aside and started afresh. For the program's log.
  static std::vector<std::string> TakeRepairNotices();

  RootKey Root() const { return root_; }
  void SetRootKey(RootKey root);  // closes the current key
  // Path of the current key below the root, without leading "\" ("" = the root).
  const std::string& CurrentPath() const { return current_; }

  // Opens the key (relative, or absolute with a leading "\"); creates missing keys when
  // canCreate. False when it does not exist and may not be created.
  bool OpenKey(std::string_view path, bool canCreate);
  bool OpenKeyReadOnly(std::string_view path);
  void CloseKey();
  bool CreateKey(std::string_view path);
  // Deletes the key with its subkeys and values; false when it does not exist.
  bool DeleteKey(std::string_view path);
  bool KeyExists(std::string_view path);
  bool HasSubKeys();
  std::vector<std::string> GetKeyNames();   // subkeys of the current key, stored spelling
  std::vector<std::string> GetValueNames();
  void GetKeyNames(TStringList& list);
  void GetValueNames(TStringList& list);

  bool ValueExists(std::string_view name);
  bool DeleteValue(std::string_view name);
  TRegDataType GetDataType(std::string_view name);  // rdUnknown when missing
  int32_t GetDataSize(std::string_view name);        // -1 when missing
  bool GetDataInfo(std::string_view name, TRegDataInfo& info);

  // As TRegistry: ReadString gives "" for a missing value; ReadInteger of a missing value
  // raises ERegistryException ("Failed to get data for '%s'"); reading a value of another
  // type raises ("Invalid data type for '%s'"). The value name "" is the key's default value.
  // A write to a key that no longer exists raises ("Failed to set data for '%s'").
  std::string ReadString(std::string_view name);
  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  int32_t ReadInteger(std::string_view name);
  void WriteInteger(std::string_view name, int32_t value);
  bool ReadBool(std::string_view name) { return ReadInteger(name) != 0; }
  void WriteBool(std::string_view name, bool v) { WriteInteger(name, v ? 1 : 0); }
  // Copies the value into buffer; returns its size. 0 when missing; raises when it is not
  // binary or larger than bufSize (as the original does).
  int32_t ReadBinaryData(std::string_view name, void* buffer, int32_t bufSize);
  std::string ReadBinary(std::string_view name);
  void WriteBinaryData(std::string_view name, const void* buffer, int32_t size);

 private:
  struct Db;
  int64_t CurrentKeyId(bool mustExist);
  std::unique_ptr<Db> db_;
  RootKey root_ = RootKey::HKEY_CURRENT_USER;
  std::string current_;
};

// TRegIniFile: sections are subkeys of the key given at construction (under
// HKEY_CURRENT_USER, created when missing), read functions take a default and never raise for
// missing values. As the original, integers and booleans are stored as decimal strings.
class TRegIniFile {
 public:
  explicit TRegIniFile(std::string_view fileName);
  TRegIniFile(std::string_view fileName, const std::string& databasePath);
  std::string ReadString(std::string_view section, std::string_view ident, std::string_view def);
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def);
  bool ReadBool(std::string_view section, std::string_view ident, bool def);
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  void DeleteKey(std::string_view section, std::string_view ident);
  void EraseSection(std::string_view section);
  Registry& Reg() { return reg_; }

 private:
  bool OpenSection(std::string_view section, bool canCreate);
  Registry reg_;
  std::string fileName_;
};

}  // namespace plat
