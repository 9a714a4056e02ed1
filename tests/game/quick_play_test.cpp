#include "game/quick_play.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Level sets made on Windows carry upper-case extensions; the first by name is played.
TEST(QuickPlayTest, FirstLevelSetIsTheFirstByNameInAnyCase) {
  const fs::path dir = UniqueTempPath("zv_quick_play");
  fs::remove_all(dir);
  fs::create_directories(dir / "Sub.lv");
  plat::WriteFile((dir / "Zeta.LV").string(), "x");
  plat::WriteFile((dir / "alpha.lv").string(), "x");
  plat::WriteFile((dir / "Readme.txt").string(), "x");
  EXPECT_EQ(TQuickPlayDisplay::FirstLevelSet(dir.string()), plat::JoinPath(dir.string(), "alpha.lv"));
  fs::remove_all(dir);
  EXPECT_EQ(TQuickPlayDisplay::FirstLevelSet(dir.string()), "");
}

// Panels do not exist without menus: the rules must take the default answer themselves.
TEST(QuickPlayTest, PanelsAreNeverShown) {
  TQuickPlayDisplay display([] {});
  EXPECT_FALSE(display.ShowMessagePanel({}));
  EXPECT_FALSE(display.ShowPanel("Help"));
}

}  // namespace
