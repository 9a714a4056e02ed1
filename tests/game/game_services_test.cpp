// The whole start-up and shutdown on the program's own services, headless.
#include "game/game_services.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>

#include "engine/core/command_queue.h"
#include "engine/core/kernel.h"
#include "engine/resources/class_lists.h"
#include "game/main_form.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/input.h"
#include "support/cfg_archive.h"

namespace {

namespace fs = std::filesystem;

// Runs FormCreate, FormShow and FormDestroy in the program's order on real services, with every
// path inside a temporary folder so that no settings of the user are touched.
TEST(GameServicesTest, StartUpReachesTheRealObjectsAndShutsDown) {
  const fs::path dir = UniqueTempPath("zv_game_services");
  fs::remove_all(dir);
  fs::create_directories(dir / "Resource");
  InitResourceDirs(dir.string() + "/");
  CfgArchiveLayout layout;
  DefaultGPCfg(layout.cfg);
  layout.cfg.Effects = 0;
  DefaultKeyAssignments(layout.keys);
  // Differs from the default assignment, so the comparison further down proves that the keys were
  // read from the record and not simply set to defaults.
  layout.keys[plat::isButton1][1] = 'X';
  WriteCfgArchive((dir / "Resource" / "Zarvelune3.bif").string(), layout);

  plat::App().Initialize();
  ResetKernelGuard();
  {
    // Declared before the form, which holds on to the services, so the form is destroyed first.
    TGameServices services;
    TDlg_Zarvelune::TPlaces places;
    places.programDir = dir.string();
    places.registryDatabase = (dir / "registry.db").string();
    places.writableData.userDir = (dir / "user").string() + "/";
    places.instanceFolder = dir.string();
    TDlg_Zarvelune form(services, places, TProgramSwitches{false});
    form.FormCreate();
    // When start-up fails, the program's own log becomes the failure message.
    ASSERT_FALSE(form.Closing()) << plat::ReadFile((dir / "Exception.Log").string());
    form.FormShow();
    ASSERT_NE(services.Kernel(), nullptr);
    EXPECT_EQ(services.Kernel()->GetCondition(), TConditionKernel::InterfaceOnly);
    ASSERT_NE(services.Input(), nullptr);
    EXPECT_EQ(services.Input()->Keyboard.KeyAssigns, layout.keys);
    EXPECT_EQ(services.Kernel()->Commands.Filter & kSoundCommandFilter, kSoundCommandFilter)
        << "effects off in the record: positional sounds are not queued";
    EXPECT_TRUE(plat::FileExists(services.SaveArchivePath()));
    form.FormDestroy();
    // The kernel must go with FormDestroy, while the services object itself still exists.
    EXPECT_EQ(services.Kernel(), nullptr);
  }
  ResetKernelGuard();
  fs::remove_all(dir);
}

}  // namespace
