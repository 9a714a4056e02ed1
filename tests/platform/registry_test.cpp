/*
 * Runs the registry store against a real database file in a temporary directory that is new for
 * each fixture test. Tests write through one Registry and usually read through another opened on
 * the same path, so a passing read shows the data went through the file and not just through one
 * object's memory. A Registry works on a current key, so OpenKey or SetRootKey has to come before
 * the value calls that depend on it. Repair notices and the default path are static state shared
 * by the whole process, so tests that touch them drain or reset them.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/string_list.h"
#include "platform/support/temp_dir.h"

namespace {

using plat::Registry;

class RegistryTest : public ::testing::Test {
 protected:
  // Gives the same path on each call within a test, so every Registry built from Db() there shares
  // one file.
  std::string Db() const { return dir / "registry.db"; }
  zvtest::TempDir dir;
};

TEST_F(RegistryTest, TypedValuesRoundTripUnderCaseInsensitiveNames) {
  Registry r(Db());
  // The leading and trailing backslashes only mark the path as absolute and closed; CurrentPath
  // returns it without either.
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Lunaris\\Zarvelune3\\", true));
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Lunaris\\Zarvelune3");
  r.WriteString("Bif", "Zarvelune3.bif");
  r.WriteInteger("CheckInternet", -7);
  // Starts with a zero byte and ends with 255, so handling the blob as a C string would lose all
  // of it.
  const unsigned char blob[] = {0, 1, 2, 255};
  r.WriteBinaryData("Blob", blob, 4);
  r.WriteString("\xC8\xEC\xFF", "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5");  // Cyrillic name and value

  Registry q(Db());
  ASSERT_TRUE(q.OpenKey("\\software\\LUNARIS\\zarvelune3", false));
  EXPECT_EQ(q.ReadString("BIF"), "Zarvelune3.bif");
  EXPECT_EQ(q.ReadInteger("checkinternet"), -7);
  unsigned char back[8] = {};
  EXPECT_EQ(q.ReadBinaryData("blob", back, sizeof back), 4);
  EXPECT_EQ(std::memcmp(back, blob, 4), 0);
  // Each byte of this name differs by 0x20 from the one written (C8/E8, EC/CC, FF/DF), so names
  // must fold case beyond ASCII. The value bytes must come back unchanged.
  EXPECT_EQ(q.ReadString("\xE8\xCC\xDF"), "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5");
  EXPECT_EQ(q.GetDataType("Bif"), plat::TRegDataType::rdString);
  EXPECT_EQ(q.GetDataType("checkinternet"), plat::TRegDataType::rdInteger);
  EXPECT_EQ(q.GetDataType("Blob"), plat::TRegDataType::rdBinary);
  EXPECT_EQ(q.GetDataType("none"), plat::TRegDataType::rdUnknown);
  // "Zarvelune3.bif" has 14 characters, and the terminator makes 15. A blob has no terminator, so
  // its size is exactly the 4 bytes written.
  EXPECT_EQ(q.GetDataSize("Bif"), 15);  // with the terminator, as Windows counts
  EXPECT_EQ(q.GetDataSize("Blob"), 4);
  EXPECT_EQ(q.GetDataSize("none"), -1);
  // The value keeps the spelling it was first written with; a later write by another
  // spelling replaces the value, not adds one.
  r.WriteString("BIF", "other.bif");
  // q was opened before this write and still sees it. Four names were written in all; a
  // case-sensitive store would now list five.
  EXPECT_EQ(q.GetValueNames().size(), 4u);
  EXPECT_EQ(q.ReadString("bif"), "other.bif");
}

TEST_F(RegistryTest, MissingAndMistypedValuesBehaveAsTRegistry) {
  Registry r(Db());
  ASSERT_TRUE(r.OpenKey("Key", true));
  r.WriteString("S", "text");
  r.WriteInteger("I", 5);
  // A missing string reads as empty, while a missing integer raises because no integer result
  // could signal absence. ValueExists tells a missing string from a stored empty one.
  EXPECT_EQ(r.ReadString("missing"), "");
  EXPECT_THROW(r.ReadInteger("missing"), plat::ERegistryException);
  EXPECT_THROW(r.ReadInteger("S"), plat::ERegistryException);
  EXPECT_THROW(r.ReadString("I"), plat::ERegistryException);
  char small[2];
  EXPECT_EQ(r.ReadBinaryData("missing", small, 2), 0);
  const char big[3] = {1, 2, 3};
  r.WriteBinaryData("B", big, 3);
  // Three stored bytes do not fit the two-byte buffer, so the read raises instead of returning a
  // cut value.
  EXPECT_THROW(r.ReadBinaryData("B", small, 2), plat::ERegistryException);
  try {
    // The throw itself is already proved above; this repeat is caught through the base class to
    // check the message and the class name.
    r.ReadInteger("S");
  } catch (const plat::Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'S'");
    EXPECT_STREQ(e.ClassName(), "ERegistryException");
  }
  EXPECT_TRUE(r.ValueExists("s"));
  EXPECT_TRUE(r.DeleteValue("S"));
  // The result says whether something was removed, so deleting the same name again gives false
  // without raising.
  EXPECT_FALSE(r.DeleteValue("S"));
  EXPECT_FALSE(r.ValueExists("S"));
}

TEST_F(RegistryTest, OpenWithoutCreateDoesNotCreate) {
  Registry r(Db());
  EXPECT_FALSE(r.OpenKey("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", false));
  // Checks the first component of the failed path: a walk that created keys as it went would have
  // left this one behind.
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE"));
  EXPECT_EQ(r.CurrentPath(), "");
  EXPECT_FALSE(r.OpenKeyReadOnly("\\SOFTWARE"));
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\A", true));
  EXPECT_TRUE(r.KeyExists("\\software\\a"));
}

TEST_F(RegistryTest, RelativePathsAndRootsAreSeparate) {
  Registry r(Db());
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE", true));
  ASSERT_TRUE(r.OpenKey("Maker", true));  // relative to the current key
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Maker");
  ASSERT_TRUE(r.OpenKey("Sub\\Deeper", true));
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Maker\\Sub\\Deeper");
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE", false));  // absolute again
  // Only direct children are listed, so Sub and Deeper, which lie below Maker, do not appear.
  EXPECT_EQ(r.GetKeyNames(), (std::vector<std::string>{"Maker"}));
  EXPECT_TRUE(r.HasSubKeys());

  // Each root holds its own tree. SOFTWARE is invisible from here, and CLSID, created below, is
  // invisible again once the root is switched back.
  r.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE"));
  ASSERT_TRUE(r.OpenKey("\\CLSID\\{1234}\\InprocServer32", true));
  r.WriteString("", "/usr/lib/telvanet3.so");  // the default value
  EXPECT_EQ(r.ReadString(""), "/usr/lib/telvanet3.so");
  r.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
  EXPECT_FALSE(r.KeyExists("\\CLSID"));
  // Values on the root itself when no key is open.
  r.CloseKey();
  r.WriteInteger("AtRoot", 1);
  EXPECT_EQ(r.ReadInteger("atroot"), 1);
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeysAndValues) {
  Registry r(Db());
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\M\\P\\Local Top List", true));
  r.WriteString("Entries", "x");
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\M\\Other", true));
  r.CloseKey();
  // P goes together with its child key, while its sibling Other under the same parent stays.
  EXPECT_TRUE(r.DeleteKey("\\SOFTWARE\\M\\P"));
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\M\\P\\Local Top List"));
  EXPECT_TRUE(r.KeyExists("\\SOFTWARE\\M\\Other"));
  EXPECT_FALSE(r.DeleteKey("\\SOFTWARE\\M\\P"));
  // Recreating the key finds no stale values.
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\M\\P\\Local Top List", true));
  EXPECT_FALSE(r.ValueExists("Entries"));
}

TEST_F(RegistryTest, NoCacheTwoAccessorsSeeEachOthersWritesAtOnce) {
  Registry game(Db());
  Registry library(Db());
  ASSERT_TRUE(game.OpenKey("\\SOFTWARE\\M\\P", true));
  ASSERT_TRUE(library.OpenKey("\\SOFTWARE\\M\\P", false));
  // Each round passes one value in each direction, so a copy cached by either side would fail on
  // the following round at the latest.
  for (int i = 0; i < 50; ++i) {
    game.WriteInteger("Counter", i);
    ASSERT_EQ(library.ReadInteger("Counter"), i);
    library.WriteString("Entries", std::to_string(i));
    ASSERT_EQ(game.ReadString("Entries"), std::to_string(i));
  }
  // A key deleted by the other accessor: reads see nothing, writes raise.
  library.CloseKey();
  ASSERT_TRUE(library.DeleteKey("\\SOFTWARE\\M\\P"));
  // game still has the deleted key open, so its current key now refers to something that no longer
  // exists.
  EXPECT_FALSE(game.ValueExists("Counter"));
  EXPECT_THROW(game.WriteInteger("Counter", 1), plat::ERegistryException);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  // Separate connections writing at once must wait for each other, not drop a write.
  constexpr int kThreads = 4, kWrites = 40;
  std::vector<std::thread> threads;
  std::atomic<int> errors{0};
  // t is captured by value because the loop changes it while the threads run. The rest is captured
  // by reference and outlives the threads, since they are joined before it goes out of scope.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // An exception escaping a thread function would terminate the whole test program, so
      // failures are counted here and checked after the join.
      try {
        Registry r(Db());
        r.OpenKey("\\Shared\\T" + std::to_string(t), true);
        for (int i = 0; i < kWrites; ++i) r.WriteInteger("V" + std::to_string(i), t * 1000 + i);
      } catch (const plat::Exception&) {
        ++errors;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(errors.load(), 0);
  Registry r(Db());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(r.OpenKey("\\Shared\\T" + std::to_string(t), false));
    ASSERT_EQ(r.GetValueNames().size(), static_cast<size_t>(kWrites));
    // Numbers encode their writer: thread 2 stores 2007 under V7, so a value that landed under
    // another thread's key would show.
    EXPECT_EQ(r.ReadInteger("V7"), t * 1000 + 7);
  }
}

TEST_F(RegistryTest, WritesSurviveReopeningTheFile) {
  {
    Registry r(Db());
    ASSERT_TRUE(r.OpenKey("\\K", true));
    r.WriteString("V", "kept");
  }  // no flush call: each write committed on its own
  Registry r(Db());
  ASSERT_TRUE(r.OpenKey("\\K", false));
  EXPECT_EQ(r.ReadString("V"), "kept");
}

TEST_F(RegistryTest, ADamagedFileIsKeptAsideAndANewOneStarted) {
  const std::string damaged = std::string(4096, 'G') + "not a database";
  plat::WriteFile(Db(), damaged);
  // Drops notices left by earlier tests, so the single notice expected below can only come from
  // this file.
  Registry::TakeRepairNotices();
  {
    // Opening is what detects the damage: the constructor moves the bad file away and starts an
    // empty one, so the key has to be created.
    Registry r(Db());
    ASSERT_TRUE(r.OpenKey("\\K", true));
    r.WriteString("V", "kept");
  }
  Registry again(Db());  // the new file persists
  ASSERT_TRUE(again.OpenKey("\\K", false));
  EXPECT_EQ(again.ReadString("V"), "kept");

  std::vector<std::string> aside;
  // rfind with position 0 matches only at the start of the name, which makes it a prefix test.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("registry.db.damaged-", 0) == 0) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(plat::ReadFile(aside[0]), damaged);
  const auto notices = Registry::TakeRepairNotices();
  ASSERT_EQ(notices.size(), 1u);
  // The notice has to contain the full path of the copy, so that a user can find the old data.
  EXPECT_NE(notices[0].find(aside[0]), std::string::npos) << notices[0];
  // Taking the notices also clears them, so each is delivered once.
  EXPECT_TRUE(Registry::TakeRepairNotices().empty());

  // A second damaged file the same second keeps the first one's copy.
  plat::WriteFile(Db(), damaged);
  Registry third(Db());
  Registry::TakeRepairNotices();
  int copies = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    copies += e.path().filename().string().rfind("registry.db.damaged-", 0) == 0;
  EXPECT_EQ(copies, 2);
}

// Opens after the first skip the file's checks only while it is as it was checked: a file
// damaged in place since, at the same size, is still found and kept aside.
TEST_F(RegistryTest, AFileDamagedAfterItWasCheckedIsStillFound) {
  {
    Registry r(Db());
    ASSERT_TRUE(r.OpenKey("\\K", true));
    r.WriteString("V", "old");
  }
  // The braces matter: with parentheses this statement would declare a function named Db and open
  // nothing.
  Registry{Db()};  // checked again after the write, then remembered
  Registry::TakeRepairNotices();
  const auto size = std::filesystem::file_size(Db());
  {
    // Opening for both input and output does not truncate, so the garbage overwrites the bytes in
    // place and the size stays equal. A check that compared sizes alone would miss it.
    std::fstream f(Db(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(size, 'G');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  ASSERT_EQ(std::filesystem::file_size(Db()), size);
  Registry after(Db());
  EXPECT_EQ(Registry::TakeRepairNotices().size(), 1u);
  ASSERT_TRUE(after.OpenKey("\\K", true));
  // The old value went away with the damaged file, so the recreated key starts without it.
  EXPECT_EQ(after.ReadString("V"), "");
  after.WriteString("V", "new");
  Registry again(Db());
  ASSERT_TRUE(again.OpenKey("\\K", false));
  EXPECT_EQ(again.ReadString("V"), "new");
}

TEST_F(RegistryTest, AnUnopenablePathGivesAClearErrorAndIsNotMoved) {
  // A directory can't be opened as a database, but it isn't a damaged one either: the constructor
  // must raise, leave it in place and record no repair notice.
  std::filesystem::create_directory(dir / "adir.db");
  EXPECT_THROW(Registry(dir / "adir.db"), plat::ERegistryException);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "adir.db"));
  EXPECT_TRUE(Registry::TakeRepairNotices().empty());
}

TEST_F(RegistryTest, DefaultLocationFollowsOverridesThenEnvironmentThenXdg) {
  const char* env = std::getenv("ZV_REGISTRY_DB");
  // Copied because the pointer from getenv may stop being valid once the environment is changed
  // below.
  const std::string saved = env ? env : "";
  unsetenv("ZV_REGISTRY_DB");
  setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(Registry::DefaultDatabasePath(), dir / "Zarvelune3/registry.db");
  {
    Registry r;  // creates the folder
    r.WriteInteger("x", 1);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "Zarvelune3/registry.db"));
  setenv("ZV_REGISTRY_DB", (dir / "env.db").c_str(), 1);
  EXPECT_EQ(Registry::DefaultDatabasePath(), dir / "env.db");
  // The explicit path wins even while the environment variable is set, just as the variable won
  // over the XDG folder above.
  Registry::SetDefaultDatabasePath(dir / "set.db");
  EXPECT_EQ(Registry::DefaultDatabasePath(), dir / "set.db");
  Registry::SetDefaultDatabasePath("");
  if (env) setenv("ZV_REGISTRY_DB", saved.c_str(), 1);
  else unsetenv("ZV_REGISTRY_DB");
}

TEST_F(RegistryTest, RegIniFileSectionsAndDefaults) {
  // The section name is appended to this base path, so section Zarvelune3 is the key that r opens
  // directly further down.
  plat::TRegIniFile ini("\\SOFTWARE\\Lunaris\\", Db());
  EXPECT_EQ(ini.ReadString("Zarvelune3", "Bif", "Zarvelune3.bif"), "Zarvelune3.bif");
  EXPECT_EQ(ini.ReadInteger("Zarvelune3", "AutoUpDate", 0), 0);
  ini.WriteInteger("Zarvelune3", "AutoUpDate", 1);
  ini.WriteString("Zarvelune3", "Language", "419");
  ini.WriteBool("Zarvelune3", "PlayAVI", false);
  EXPECT_EQ(ini.ReadInteger("zarvelune3", "autoupdate", 0), 1);
  // The default passed is the opposite of what was stored, so false can only come from the file.
  EXPECT_FALSE(ini.ReadBool("Zarvelune3", "PlayAVI", true));
  EXPECT_EQ(ini.ReadInteger("Zarvelune3", "Language", 0), 419);

  Registry r(Db());
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Lunaris\\Zarvelune3", false));
  EXPECT_EQ(r.GetDataType("AutoUpDate"), plat::TRegDataType::rdString);  // as the original stores it
  r.WriteInteger("Typed", 9);
  // Although ini stores its own numbers as text, it also reads a value stored with the integer
  // type.
  EXPECT_EQ(ini.ReadInteger("Zarvelune3", "Typed", 0), 9);
  r.WriteString("Bad", "x1");
  // Text that is not a number gives the caller's default, where Registry::ReadInteger would raise.
  EXPECT_EQ(ini.ReadInteger("Zarvelune3", "Bad", 42), 42);
  // In this class DeleteKey removes one value of a section; EraseSection removes the key itself.
  ini.DeleteKey("Zarvelune3", "Language");
  EXPECT_FALSE(r.ValueExists("Language"));
  ini.EraseSection("Zarvelune3");
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\Lunaris\\Zarvelune3"));
}

TEST_F(RegistryTest, KeyAndValueListsIntoAStringList) {
  Registry r(Db());
  ASSERT_TRUE(r.OpenKey("\\P", true));
  // CreateKey adds below the current key without moving into it, so the string written next still
  // belongs to P.
  r.CreateKey("b");
  r.CreateKey("A");
  r.WriteString("z", "");
  plat::TStringList keys, values;
  r.GetKeyNames(keys);
  r.GetValueNames(values);
  EXPECT_EQ(keys.Count(), 2);
  // Created second but listed first, so the names do not come in creation order.
  EXPECT_EQ(keys[0], "A");
  EXPECT_EQ(values.Count(), 1);
  EXPECT_TRUE(r.ValueExists("z"));  // an empty string is still a value
  EXPECT_EQ(r.ReadString("z"), "");
}

}  // namespace
