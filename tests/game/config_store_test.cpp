/*
 * Runs the loading and saving of the game's settings against real archive files in a temporary
 * directory, with a fake object in place of the input and sound devices. A test adjusts layout_ or
 * the fake, Write turns layout_ into an archive, Load pushes its records into the fake and a state
 * object, and Save collects both back into the same file. Write has to come first, because Load
 * and Save only open what it created. Log lines gather in logged_, and simulated write errors are
 * set through plat, outside the fixture. The last two tests cover version parsing and the copying
 * of records between two archives without using the fixture.
 */
#include "game/config_store.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
#include <memory>

#include "engine/resources/archive.h"
#include "game/main_form_errors.h"
#include "platform/files.h"
#include "support/cfg_archive.h"
#include "support/fake_config_devices.h"

namespace {

namespace fs = std::filesystem;

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current test's name is part of the directory name, so two tests of this fixture ask for
    // different directories.
    dir_ = UniqueTempPath(("zv_cfg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears whatever an earlier run left under this name, so a test begins without an archive.
    // Removing a path that does not exist is not an error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "Zarvelune3.bif").string();
    // The defaults are filled in before the test body runs, so a test states only the values it
    // changes, and whatever differs from the defaults after a load must have come from the file.
    DefaultGPCfg(layout_.cfg);
    DefaultKeyAssignments(layout_.keys);
  }
  void TearDown() override {
    // The write fault belongs to plat and outlives the fixture object, so it is reset here to keep
    // one test's setting from reaching the next.
    plat::SetWriteFault(0, plat::TWriteFault::None);
    fs::remove_all(dir_);
  }

  void Write() { WriteCfgArchive(path_, layout_); }

  // The archive object lives only for this call, so a later Save can open the same file by itself.
  // A failed ASSERT_EQ leaves only this helper: the calling test goes on with devices that were
  // never loaded.
  void Load(FakeConfigDevices& devices, TConfigState& state) {
    TGPResource archive(path_, 64);
    ASSERT_EQ(archive.Status, 0);
    LoadCFG(&archive, devices, state, log_);
  }

  // The owning pointer is passed by reference, so SaveCFG can close the archive and leave the
  // pointer null; the check after the call holds it to that.
  void Save(const FakeConfigDevices& devices, const TConfigState& state) {
    auto archive = std::make_unique<TGPResource>(path_, 64);
    SaveCFG(archive, devices, state, log_);
    EXPECT_EQ(archive, nullptr) << "the main archive stays closed after saving";
  }

  fs::path dir_;
  std::string path_;
  CfgArchiveLayout layout_;
  // Tag and text of the log lines in the order they came. Loads and saves within one test all
  // append here, so a test that checks several rounds clears it before each.
  std::vector<std::pair<std::string, std::string>> logged_;
  TConfigLogProc log_ = [this](const std::string& tag, const std::string& text) { logged_.emplace_back(tag, text); };
};

TEST_F(ConfigStoreTest, LoadSwitchesOnWhatTheRecordsSay) {
  layout_.cfg.Music = 1;
  layout_.cfg.MusicVolume = 12345;
  layout_.cfg.EffectsVolume = -700;
  layout_.keys[plat::isButton1][1] = 'X';
  Write();
  FakeConfigDevices d;
  TConfigState s;
  Load(d, s);
  EXPECT_TRUE(d.keyboardEnabled);
  ASSERT_TRUE(d.keysGiven);
  EXPECT_EQ(d.keys, layout_.keys) << "the input layer receives the stored key table";
  EXPECT_TRUE(d.mouseEnabled);
  EXPECT_TRUE(s.MouseControl);
  EXPECT_TRUE(d.musicEnabled);
  EXPECT_EQ(d.musicVolume, 12345);
  EXPECT_EQ(d.effectsVolume, -700);
  EXPECT_TRUE(d.soundEnabled);
  // Only the bits of kSoundCommandFilter are compared, as other bits of the filter are no concern
  // of this check.
  EXPECT_EQ(d.filter & kSoundCommandFilter, 0u) << "positional sounds are queued";
}

TEST_F(ConfigStoreTest, RoundTripThroughTheArchive) {
  // Save works on an existing archive, so one holding the defaults is written first. The values
  // set by hand in live then have to replace them.
  Write();
  FakeConfigDevices live;
  live.keyboardEnabled = true;
  live.joystickPresent = true;
  live.joystickEnabled = true;
  live.musicEnabled = false;
  live.musicVolume = 5000;
  live.soundEnabled = true;
  live.effectsVolume = -1500;
  live.filter = 0;
  DefaultKeyAssignments(live.keys);
  live.keys[plat::isUp][1] = 'W';
  live.keys[plat::isDown][1] = 'S';
  TConfigState state;
  // The mouse switch travels in the state object; false here has to come back both as MouseControl
  // false and as Cfg.Mouse 0.
  state.MouseControl = false;
  Save(live, state);

  // A fresh fake and a fresh state make sure that the values compared below come from the file and
  // not from the objects that were saved.
  FakeConfigDevices next;
  next.joystickPresent = true;
  TConfigState loaded;
  Load(next, loaded);
  EXPECT_EQ(next.keys, live.keys);
  EXPECT_TRUE(next.joystickEnabled);
  EXPECT_FALSE(loaded.MouseControl);
  EXPECT_EQ(loaded.Cfg.Mouse, 0);
  EXPECT_FALSE(next.musicEnabled);
  EXPECT_EQ(next.musicVolume, 5000);
  EXPECT_EQ(next.effectsVolume, -1500);
  EXPECT_EQ(loaded.Cfg.Keyboard, 1);
  EXPECT_EQ(loaded.Cfg.Effects, 1);
}

TEST_F(ConfigStoreTest, EffectsOffSetsTheSoundFilterAndSurvivesASave) {
  layout_.cfg.Effects = 0;
  Write();
  FakeConfigDevices d;
  // A bit that is set beforehand shows that loading adds its own bits to the filter instead of
  // overwriting it: 0x1 becomes 0x1 | kSoundCommandFilter.
  d.filter = 0x1;
  TConfigState s;
  Load(d, s);
  EXPECT_EQ(d.filter, 0x1u | kSoundCommandFilter);
  Save(d, s);
  FakeConfigDevices again;
  TConfigState s2;
  Load(again, s2);
  EXPECT_EQ(s2.Cfg.Effects, 0);
}

TEST_F(ConfigStoreTest, DamagedGPCfgFallsBackAndTheFailureSticks) {
  // Both records get a value of their own, so reading either one despite the damage would show up
  // as 777 or 'Z'.
  layout_.cfg.MusicVolume = 777;
  layout_.keys[plat::isButton1][0] = 'Z';
  Write();
  // One flipped data byte of GPCfg: its checksum no longer matches.
  const int32_t at = EntryOffset(path_, "Cfg", "GPCfg");
  ASSERT_GT(at, 0);
  std::string bytes = plat::ReadFile(path_);
  // XOR with a nonzero value changes the byte whatever it held, so the damage does not depend on
  // the stored data. The key record itself stays intact, yet its 'Z' must not be loaded.
  bytes[static_cast<size_t>(at) + 24 + 12] ^= 0x55;
  plat::WriteFile(path_, bytes);

  FakeConfigDevices d;
  TConfigState s;
  Load(d, s);
  TGPCfg defaults{};
  DefaultGPCfg(defaults);
  EXPECT_EQ(s.Cfg, defaults);
  EXPECT_EQ(d.musicVolume, defaults.MusicVolume);
  TKeyAssignList defaultKeys;
  DefaultKeyAssignments(defaultKeys);
  EXPECT_EQ(d.keys, defaultKeys) << "a failed record stream fails every record after it";
}

TEST_F(ConfigStoreTest, EffectsVolumeOutOfRangeGivesTheFallback) {
  // The accepted range runs from -20000 to 0 with both ends included: 0 and -20000 pass unchanged,
  // while 1 and -20001, one step outside, give kFallbackEffectsVolume.
  struct Case {
    int32_t stored, given;
  } cases[] = {{100, kFallbackEffectsVolume}, {-20001, kFallbackEffectsVolume}, {1, kFallbackEffectsVolume},
               {0, 0}, {-20000, -20000}, {-200, -200}};
  for (const Case& c : cases) {
    layout_.cfg.EffectsVolume = c.stored;
    Write();
    FakeConfigDevices d;
    TConfigState s;
    Load(d, s);
    EXPECT_EQ(d.effectsVolume, c.given) << "stored " << c.stored;
  }
}

TEST_F(ConfigStoreTest, KeyTableWithF9MovedIsReplacedByTheDefaults) {
  // Replacing the first key of isButton7 is enough to reject the whole table. The 'Q' on isButton1
  // would be acceptable alone, but it must vanish too, since the table is taken or dropped as one.
  layout_.keys[plat::isButton7][0] = plat::VK_F11;
  layout_.keys[plat::isButton1][0] = 'Q';
  Write();
  FakeConfigDevices d;
  TConfigState s;
  Load(d, s);
  TKeyAssignList defaults;
  DefaultKeyAssignments(defaults);
  EXPECT_EQ(d.keys, defaults);
}

TEST_F(ConfigStoreTest, NoJoystickThisRunKeepsTheJoystickOption) {
  layout_.cfg.Joystick = 1;
  Write();
  FakeConfigDevices d;
  TConfigState s;
  Load(d, s);
  EXPECT_TRUE(s.NoJoystick);
  EXPECT_FALSE(d.joystickEnabled);
  EXPECT_EQ(s.Cfg.Joystick, 1) << "the player's choice stays";
  // At this point the joystick is off in the fake but 1 in s.Cfg. Save has to keep the 1; storing
  // the device's present state would lose the option after one run without a joystick.
  Save(d, s);
  FakeConfigDevices again;
  again.joystickPresent = true;
  TConfigState s2;
  Load(again, s2);
  EXPECT_EQ(s2.Cfg.Joystick, 1);
  EXPECT_TRUE(again.joystickEnabled) << "the joystick is on again once it is there";
}

TEST_F(ConfigStoreTest, MouseThatCannotBeAcquiredTurnsMouseControlOff) {
  Write();
  FakeConfigDevices d;
  d.mouseFails = true;
  TConfigState s;
  Load(d, s);
  EXPECT_TRUE(s.NoMouse);
  EXPECT_FALSE(s.MouseControl);
  EXPECT_FALSE(d.mouseEnabled);
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(logged_.empty());
  EXPECT_EQ(logged_.back().first, "FDXInput.Mouse.Enabled");
}

TEST_F(ConfigStoreTest, SoundLibraryVersionGatesEffects) {
  // Effects need a major version of at least 4, compared as a number: "10.0.1" counts as 10 and
  // passes, although as text it would sort before "4". Text without a leading number, such as ""
  // or "x4", switches them off.
  struct Case {
    const char* version;
    bool on;
  } cases[] = {{"4.07.00.0700", true}, {"4", true}, {"3.9", false}, {"10.0.1", true}, {"", false}, {"x4", false}};
  // One Write serves all the cases, because the loop only loads and never saves.
  Write();
  for (const Case& c : cases) {
    FakeConfigDevices d;
    d.soundVersion = c.version;
    TConfigState s;
    Load(d, s);
    EXPECT_EQ(d.soundEnabled, c.on) << c.version;
    ASSERT_FALSE(d.events.empty());
    EXPECT_EQ(d.events.back().second, c.on ? "Sound Effect := true" : "Sound Effect := false");
  }
}

TEST_F(ConfigStoreTest, NoSoundDeviceSwitchesEffectsOffForThisRunOnly) {
  Write();
  FakeConfigDevices d;
  d.soundOpen = false;
  TConfigState s;
  Load(d, s);
  // Stored choice and running state part ways here: Cfg.Effects stays 1 while the filter bits are
  // set, which otherwise goes with a stored 0. Saving from Cfg therefore keeps the player's
  // setting.
  EXPECT_EQ(s.Cfg.Effects, 1) << "the stored choice stays";
  EXPECT_FALSE(d.soundEnabled);
  EXPECT_EQ(d.voiceCount, 0);
  EXPECT_FALSE(d.effectsVolumeSet);
  EXPECT_EQ(d.filter & kSoundCommandFilter, kSoundCommandFilter) << "no effect is queued this run";
  ASSERT_FALSE(d.events.empty());
  EXPECT_EQ(d.events.back().first, "TDlg_Zarvelune");
  EXPECT_EQ(d.events.back().second, "LoadCFG (Kernel.DXSound = nil): sfEffect := false");
}

// A device missing for one run changes only that run: what the player chose is saved back
// as it was and switched on again in the next run that has the device.
TEST_F(ConfigStoreTest, ARunWithoutADeviceSavesThePlayersChoice) {
  struct Case {
    const char* missing;
    // A lambda without captures converts to a plain function pointer, so each row can carry its
    // own way of taking a device away.
    void (*unplug)(FakeConfigDevices&);
  } cases[] = {
      {"sound device", [](FakeConfigDevices& d) { d.soundOpen = false; }},
      {"music", [](FakeConfigDevices& d) { d.musicAvailable = false; }},
      {"joystick", [](FakeConfigDevices& d) { d.joystickPresent = false; }},
      {"mouse", [](FakeConfigDevices& d) { d.mouseFails = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // The settings are written anew for each case, since the Save of the case before has already
    // worked on the same file.
    layout_.cfg.Effects = 1;
    layout_.cfg.EffectsVolume = -900;
    layout_.cfg.Music = 1;
    layout_.cfg.MusicVolume = 12000;
    layout_.cfg.Joystick = 1;
    layout_.cfg.Mouse = 1;
    Write();
    FakeConfigDevices without;
    // The joystick is the device the fake lacks unless told otherwise, so it is plugged in first;
    // unplug then removes exactly one device.
    without.joystickPresent = true;
    c.unplug(without);
    TConfigState s;
    Load(without, s);
    Save(without, s);

    FakeConfigDevices with;
    with.joystickPresent = true;
    TConfigState s2;
    Load(with, s2);
    // All four options are checked in each case, not just that of the missing device, so a save
    // that spoils a neighbouring option is caught as well.
    EXPECT_EQ(s2.Cfg.Effects, 1);
    EXPECT_EQ(with.filter & kSoundCommandFilter, 0u) << "effects are on";
    EXPECT_EQ(with.effectsVolume, -900) << "with the old volume";
    EXPECT_TRUE(with.musicEnabled);
    EXPECT_EQ(with.musicVolume, 12000);
    EXPECT_TRUE(with.joystickEnabled);
    EXPECT_TRUE(s2.MouseControl);
  }
}

TEST_F(ConfigStoreTest, RecordsAreWrittenOnlyWhenTheyChange) {
  Write();
  FakeConfigDevices d;
  TConfigState s;
  Load(d, s);
  // Brings the fake in line with what the archive holds. A single value that differed would make
  // Save write its record, and the count of zero below would fail.
  d.keyboardEnabled = true;
  d.musicEnabled = true;
  d.musicVolume = layout_.cfg.MusicVolume;
  d.effectsVolume = layout_.cfg.EffectsVolume;
  const std::string before = plat::ReadFile(path_);
  plat::SetWriteFault(0, plat::TWriteFault::None);  // the count starts here
  Save(d, s);
  EXPECT_EQ(plat::WritePointsSoFar(), 0) << "unchanged settings write nothing";
  EXPECT_EQ(plat::ReadFile(path_), before);

  // One changed key is now the only difference. The write count was still zero after the first
  // save, so a count above zero must come from the second.
  d.keys[plat::isLeft][0] = 'A';
  Save(d, s);
  EXPECT_GT(plat::WritePointsSoFar(), 0);
  FakeConfigDevices next;
  TConfigState s2;
  Load(next, s2);
  EXPECT_EQ(next.keys[plat::isLeft][0], 'A');
}

TEST_F(ConfigStoreTest, AFailedWriteIsLoggedAndLeavesTheArchiveAsItWas) {
  Write();
  const std::string before = plat::ReadFile(path_);
  FakeConfigDevices d;
  d.keyboardEnabled = true;
  DefaultKeyAssignments(d.keys);
  // The changed key gives each save something to write; without a difference no write point would
  // be reached and the loop would end in its first round.
  d.keys[plat::isUp][0] = 'U';
  TConfigState s;
  // Every write point of the save fails in turn, as a full disk would.
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    logged_.clear();
    plat::SetWriteFault(n, plat::TWriteFault::Fail);  // counts from here
    Save(d, s);
    // The count has to be read before the fault is cleared, because SetWriteFault starts it again.
    const int64_t done = plat::WritePointsSoFar();
    plat::SetWriteFault(0, plat::TWriteFault::None);
    // If a save has three write points, rounds 1 to 3 fail and round 4 ends with done = 3, below
    // n, so the loop stops. That last save ran without a fault and is the one loaded below.
    if (done < n) break;  // the save was over before point n
    // Compared byte for byte after each failure. It also means that the next round starts from the
    // same file and passes the same write points in the same order.
    EXPECT_EQ(plat::ReadFile(path_), before);
    ASSERT_FALSE(logged_.empty());
    EXPECT_EQ(logged_.back().first, "SaveCFG");
    EXPECT_NE(logged_.back().second.find("settings not saved"), std::string::npos) << logged_.back().second;
  }
  FakeConfigDevices next;
  TConfigState s2;
  Load(next, s2);
  EXPECT_EQ(next.keys[plat::isUp][0], 'U') << "the save without a fault went through";
}

// Damaged or impossible stored values give the defaults and say so in the log.
TEST_F(ConfigStoreTest, ValuesOutOfRangeGiveTheDefaultsAndALogLine) {
  // Each row spoils one stored value and names a piece of the log line that must report it.
  struct Case {
    const char* what;
    void (*spoil)(CfgArchiveLayout&);
    const char* logged;
  } cases[] = {
      {"a switch byte", [](CfgArchiveLayout& l) { l.cfg.Music = 7; }, "GPCfg: music 7 out of range"},
      {"the music volume", [](CfgArchiveLayout& l) { l.cfg.MusicVolume = 70000; }, "GPCfg: music volume 70000"},
      {"the effects volume", [](CfgArchiveLayout& l) { l.cfg.EffectsVolume = 100; }, "GPCfg: effects volume 100"},
      {"a key code", [](CfgArchiveLayout& l) { l.keys[plat::isLeft][0] = 4000; }, "KeyAssignList: key code 4000"},
      {"a negative key code", [](CfgArchiveLayout& l) { l.keys[plat::isUp][2] = -5; }, "KeyAssignList: key code -5"},
  };
  TGPCfg defaults{};
  DefaultGPCfg(defaults);
  TKeyAssignList defaultKeys;
  DefaultKeyAssignments(defaultKeys);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp fills layout_ only once per test, so it is rebuilt here; otherwise the value spoiled
    // by one case would still be there in the next.
    layout_ = {};
    DefaultGPCfg(layout_.cfg);
    DefaultKeyAssignments(layout_.keys);
    c.spoil(layout_);
    Write();
    logged_.clear();
    FakeConfigDevices d;
    TConfigState s;
    Load(d, s);
    EXPECT_EQ(s.Cfg.Music, defaults.Music);
    EXPECT_EQ(d.musicVolume, defaults.MusicVolume);
    // One check has to fit all rows, and the row with 100 yields kFallbackEffectsVolume, so only
    // the limits are tested here. The exact fallback is checked in
    // EffectsVolumeOutOfRangeGivesTheFallback.
    EXPECT_GE(d.effectsVolume, kMinEffectsVolume);
    EXPECT_LE(d.effectsVolume, kMaxEffectsVolume);
    EXPECT_EQ(d.keys, defaultKeys);
    bool found = false;
    for (const auto& [tag, text] : logged_) found = found || (tag == "LoadCFG" && text.find(c.logged) != std::string::npos);
    EXPECT_TRUE(found) << "no log line with " << c.logged;
  }
}

TEST_F(ConfigStoreTest, ADamagedKeyTableGivesTheDefaultKeysAndALogLine) {
  layout_.keys[plat::isLeft][0] = 'A';
  Write();
  const int32_t at = EntryOffset(path_, "Cfg", "KeyAssignList");
  ASSERT_GT(at, 0);
  std::string bytes = plat::ReadFile(path_);
  // The changed byte lies in a table whose 'A' is a legal key. The table is refused because its
  // checksum no longer fits, not because a key code is out of range.
  bytes[static_cast<size_t>(at) + 24 + 8] ^= 0x21;  // left's first key, under the checksum
  plat::WriteFile(path_, bytes);
  FakeConfigDevices d;
  TConfigState s;
  Load(d, s);
  TKeyAssignList defaults;
  DefaultKeyAssignments(defaults);
  EXPECT_EQ(d.keys, defaults);
  ASSERT_FALSE(logged_.empty());
  EXPECT_EQ(logged_.back().second, "KeyAssignList: missing or damaged, default keys used");
}

TEST_F(ConfigStoreTest, MissingConfigurationGroupRaisesAndTouchesNothing) {
  // The first round has no group at all, the second has the group but no data stream. Both must
  // raise before any device is touched, which the untouched keyboard and keys confirm.
  for (bool withGroup : {false, true}) {
    layout_.withCfgGroup = withGroup;
    layout_.withDataStream = false;
    Write();
    FakeConfigDevices d;
    TConfigState s;
    TGPResource archive(path_, 64);
    EXPECT_THROW(LoadCFG(&archive, d, s, log_), EMainForm);
    EXPECT_FALSE(d.keyboardEnabled);
    EXPECT_FALSE(d.keysGiven);
  }
  FakeConfigDevices d;
  TConfigState s;
  EXPECT_THROW(LoadCFG(nullptr, d, s, log_), EMainForm);
}

TEST_F(ConfigStoreTest, EntryTooSmallLeavesTheArchiveUntouched) {
  layout_.gpCfgRoom = 50;  // needs 64
  Write();
  const std::string before = plat::ReadFile(path_);
  FakeConfigDevices d;
  d.keyboardEnabled = true;
  // The key table differs as well, and its entry was not made smaller. The file must still stay
  // identical, so the room for GPCfg has to be known before any record is written; saving only the
  // keys would fail this test.
  d.keys[plat::isUp][0] = 'U';
  TConfigState s;
  Save(d, s);
  EXPECT_EQ(plat::ReadFile(path_), before);
  ASSERT_FALSE(logged_.empty());
  EXPECT_EQ(logged_.back().first, "SaveCFG");
}

TEST_F(ConfigStoreTest, SaveWithoutConfigurationGroupWritesNothing) {
  layout_.withCfgGroup = false;
  Write();
  const std::string before = plat::ReadFile(path_);
  FakeConfigDevices d;
  TConfigState s;
  // Unlike LoadCFG, which raises for an archive without its settings, SaveCFG has to return
  // normally here: an exception would fail the test.
  Save(d, s);
  EXPECT_EQ(plat::ReadFile(path_), before);
}

TEST_F(ConfigStoreTest, SaveWithoutKeyboardKeepsTheStoredTable) {
  layout_.keys[plat::isButton1][2] = 'K';
  Write();
  FakeConfigDevices d;
  // Without a keyboard the key table in the fake says nothing about the player's keys. Writing it
  // out would lose the stored 'K'.
  d.keyboardPresent = false;
  TConfigState s;
  Save(d, s);
  FakeConfigDevices next;
  TConfigState s2;
  Load(next, s2);
  EXPECT_EQ(next.keys, layout_.keys);
}

TEST(VersionMajorTest, ReadsTheWholeLeadingNumber) {
  // All digits up to the first other character count, so "10.1" gives 10 and not 1. A leading
  // blank is skipped, and -1 means that no number was found.
  struct Case {
    const char* text;
    int32_t major;
  } cases[] = {{"4.07", 4}, {"10.1", 10}, {"", -1}, {"abc", -1}, {" 5.0", 5}, {"12", 12}};
  for (const Case& c : cases) EXPECT_EQ(VersionMajor(c.text), c.major) << c.text;
}

}  // namespace

namespace {

// Works without the fixture, so it creates and removes its directory itself.
TEST(CopyConfigRecordsTest, CarriesThePlayersRecordsIntoAFreshArchive) {
  const fs::path dir = UniqueTempPath("zv_cfg_carry");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string oldPath = (dir / "old.bif").string();
  const std::string freshPath = (dir / "fresh.bif").string();
  CfgArchiveLayout player;
  DefaultGPCfg(player.cfg);
  player.cfg.MusicVolume = 4242;
  DefaultKeyAssignments(player.keys);
  player.keys[plat::isUp][1] = 'W';
  WriteCfgArchive(oldPath, player);
  CfgArchiveLayout shipped;
  DefaultGPCfg(shipped.cfg);
  DefaultKeyAssignments(shipped.keys);
  WriteCfgArchive(freshPath, shipped);

  // The records go from the first path to the second. The fresh archive held only defaults, so the
  // 4242 and the 'W' found below can only have come from the old one.
  EXPECT_EQ(CopyConfigRecords(oldPath, freshPath), 4);
  FakeConfigDevices d;
  TConfigState s;
  TGPResource fresh(freshPath, 64);
  // The empty braces pass a log procedure with no target, so this load has no log to report to.
  LoadCFG(&fresh, d, s, {});
  EXPECT_EQ(d.musicVolume, 4242);
  EXPECT_EQ(d.keys, player.keys);

  CfgArchiveLayout none;
  none.withCfgGroup = false;
  WriteCfgArchive(oldPath, none);
  EXPECT_EQ(CopyConfigRecords(oldPath, freshPath), 0) << "nothing to carry from an archive without settings";
  fs::remove_all(dir);
}

}  // namespace
