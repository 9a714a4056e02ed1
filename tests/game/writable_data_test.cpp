/*
 * Checks where WritableDataPath sends the program's writes: to the installed data file itself or
 * to a copy in the user's folder. Each test builds a throwaway install under a unique temporary
 * folder and fills a TWritableDataPlace, whose callbacks answer whether a path can be written and
 * merge the player's data into a renewed copy. The returned path and the contents on disk are then
 * compared.
 */
#include "game/writable_data.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

TEST(WritableDataTest, ChoosesWhereTheProgramWrites) {
  const fs::path dir = UniqueTempPath("zv_writable");
  struct Case {
    const char* what;
    bool installed, writable, copyExists;
    bool expectCopy;
  } cases[] = {
      {"writable install is used in place", true, true, false, false},
      {"read-only install gets a per-user copy", true, false, false, true},
      {"an existing per-user copy wins", true, true, true, true},
      {"a missing install is left for the caller to report", false, false, false, false},
  };
  for (const Case& c : cases) {
    // A copy left by the previous case would count as existing and win, so every case starts from
    // an empty tree.
    fs::remove_all(dir);
    fs::create_directories(dir / "Resource");
    const std::string installed = (dir / "Resource" / "Main.bif").string();
    TWritableDataPlace place;
    place.userDir = (dir / "user").string() + "/";
    // The answer comes from the table, not from file permissions, so the read-only case works
    // under any account.
    place.canWrite = [&](const std::string&) { return c.writable; };
    if (c.installed) plat::WriteFile(installed, "installed");
    if (c.copyExists) {
      fs::create_directories(dir / "user");
      plat::WriteFile(place.userDir + "Main.bif", "player's copy");
    }
    const std::string chosen = WritableDataPath(installed, place);
    EXPECT_EQ(chosen, c.expectCopy ? place.userDir + "Main.bif" : installed) << c.what;
    if (c.expectCopy && !c.copyExists) {
      EXPECT_EQ(plat::ReadFile(chosen), "installed") << c.what;
    }
    if (c.copyExists) {
      EXPECT_EQ(plat::ReadFile(chosen), "player's copy") << c.what;
    }
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(WritableDataTest, AnUpdatedInstallRefreshesTheCopyAndCarriesThePlayersData) {
  const fs::path dir = UniqueTempPath("zv_writable_update");
  fs::remove_all(dir);
  fs::create_directories(dir / "Resource");
  const std::string installed = (dir / "Resource" / "Main.bif").string();
  TWritableDataPlace place;
  place.userDir = (dir / "user").string() + "/";
  place.canWrite = [](const std::string&) { return false; };
  std::vector<std::string> carried;
  // Recording both contents before writing shows that the old copy is still intact when the fresh
  // one is already in place: the update below records "v1+settings>v2" and leaves "v2+settings".
  place.carryOver = [&](const std::string& oldCopy, const std::string& fresh) {
    carried.push_back(plat::ReadFile(oldCopy) + ">" + plat::ReadFile(fresh));
    plat::WriteFile(fresh, plat::ReadFile(fresh) + "+settings");
  };
  plat::WriteFile(installed, "v1");
  const std::string copy = WritableDataPath(installed, place);
  EXPECT_EQ(plat::ReadFile(copy), "v1");
  plat::WriteFile(copy, "v1+settings");  // the player's settings were saved into it
  // The copy now differs from the install, yet only a change of the installed file may cause a
  // refresh.
  EXPECT_EQ(WritableDataPath(installed, place), copy);
  EXPECT_TRUE(carried.empty()) << "an unchanged install keeps the copy as it is";
  EXPECT_EQ(plat::ReadFile(copy), "v1+settings");

  plat::WriteFile(installed, "v2");
  EXPECT_EQ(WritableDataPath(installed, place), copy);
  EXPECT_EQ(carried, std::vector<std::string>{"v1+settings>v2"});
  EXPECT_EQ(plat::ReadFile(copy), "v2+settings");
  fs::remove_all(dir);
}

}  // namespace
