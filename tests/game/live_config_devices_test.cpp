/*
 * Stores a small configuration in a temporary archive, has LoadCFG read it back, and checks what
 * arrives on the device side, first with a real input object and then with none. The archive
 * object lives in an inner block in both tests, so it is closed before the results are checked and
 * the folder is removed.
 */
#include "game/live_config_devices.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>

#include "engine/resources/archive.h"
#include "platform/app.h"
#include "platform/input.h"
#include "support/cfg_archive.h"

namespace {

namespace fs = std::filesystem;

// The key table of the configuration reaches the real input layer and drives its states.
TEST(LiveConfigDevicesTest, InputLayerReceivesTheStoredKeyTable) {
  plat::App().Initialize();
  plat::App().SetActive(true);
  const fs::path dir = UniqueTempPath("zv_live_cfg");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "Zarvelune3.bif").string();
  CfgArchiveLayout layout;
  DefaultGPCfg(layout.cfg);
  DefaultKeyAssignments(layout.keys);
  // Slot 1 is the second key of a state. The rest of the table keeps its defaults, which is why F9
  // can drive isButton7 further down.
  layout.keys[plat::isLeft][1] = 'A';
  layout.keys[plat::isRight][1] = 'D';
  WriteCfgArchive(path, layout);

  plat::TDXInput input;
  // Switched off first, so that finding it enabled afterwards proves LoadCFG did it.
  input.Keyboard.SetEnabled(false);
  TLiveConfigDevices devices;
  devices.Input = &input;
  TConfigState state;
  {
    TGPResource archive(path, 64);
    LoadCFG(&archive, devices, state, {});
  }
  EXPECT_TRUE(input.Keyboard.Enabled());
  EXPECT_EQ(input.Keyboard.KeyAssigns, layout.keys);
  EXPECT_TRUE(input.Mouse.Enabled());
  EXPECT_EQ(state.NoJoystick, !input.Joystick.Exists());

  input.InjectKey('A', true);
  input.Update();
  EXPECT_TRUE(input.States().Contains(plat::isLeft)) << "the second slot of an element is a key too";
  input.InjectKey('A', false);
  input.InjectKey(plat::VK_F9, true);
  input.Update();
  EXPECT_TRUE(input.States().Contains(plat::isButton7));
  // 'A' was released before this Update, so its state has to drop in the same pass that raises
  // isButton7.
  EXPECT_FALSE(input.States().Contains(plat::isLeft));
  input.InjectKey(plat::VK_F9, false);
  fs::remove_all(dir);
}

TEST(LiveConfigDevicesTest, WithoutInputObjectTheKeyboardStepIsLoggedAndStartUpGoesOn) {
  const fs::path dir = UniqueTempPath("zv_live_cfg_none");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "Zarvelune3.bif").string();
  CfgArchiveLayout layout;
  DefaultGPCfg(layout.cfg);
  DefaultKeyAssignments(layout.keys);
  WriteCfgArchive(path, layout);
  TLiveConfigDevices devices;
  TConfigState state;
  std::vector<std::string> tags;
  {
    TGPResource archive(path, 64);
    LoadCFG(&archive, devices, state,
            [&](const std::string& tag, const std::string&) { tags.push_back(tag); });
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"FDXInput.Keyboard.Enabled", "FDXInput.Mouse.Enabled"}));
  EXPECT_TRUE(state.NoMouse);
  EXPECT_TRUE(state.NoJoystick);
  // Comparing the masked value with the whole mask demands that all its bits are set; other filter
  // bits may be set too.
  EXPECT_EQ(devices.CommandFilter() & kSoundCommandFilter, kSoundCommandFilter) << "no kernel, no sound device: no effects";
  EXPECT_EQ(state.Cfg.Effects, 1) << "for this run only: the stored choice stays";
  fs::remove_all(dir);
}

}  // namespace
