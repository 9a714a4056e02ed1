/*
 * Checks the system and screen queries, first on the real host with bounds loose enough for
 * different machines, then with overrides in place of the real answers. An override stays in force
 * across calls until it is cleared with nullopt, so the test that sets one also clears it.
 */
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include "platform/app.h"

namespace {

TEST(SystemInfo, RealMachineGivesPlausibleValues) {
  const auto s = plat::QuerySystemInfo();
  EXPECT_GT(s.physicalTotal, 15ull * 1048576);  // the game's minimum
  EXPECT_LE(s.physicalFree, s.physicalTotal);
  EXPECT_GE(s.processorCount, 1);
  EXPECT_GE(s.processorType, 586);
  EXPECT_EQ(s.osName, "Linux");
  EXPECT_FALSE(s.osLanguageCode.empty());
}

TEST(SystemInfo, LocaleToLanguageId) {
  struct Case {
    const char* locale;
    const char* code;
  };
  // The encoding after the dot and the modifier after the @ do not affect the code, the C locale
  // counts as US English, and an unknown locale gives an empty string.
  const Case cases[] = {{"ru_RU.UTF-8", "419"}, {"en_US.UTF-8", "409"}, {"C.UTF-8", "409"},
                        {"de_DE@euro", "407"},  {"xx_YY", ""}};
  for (const auto& c : cases) EXPECT_EQ(plat::LanguageCodeOfLocale(c.locale), c.code) << c.locale;
}

TEST(SystemInfo, OverridesForTests) {
  plat::SystemInfo fake;
  fake.physicalTotal = 8 * 1048576;
  plat::SetSystemInfoOverride(fake);
  EXPECT_EQ(plat::QuerySystemInfo().physicalTotal, 8u * 1048576);
  plat::SetSystemInfoOverride(std::nullopt);
  // A real machine cannot match the fake 8 MiB, since the first test demands more than 15.
  EXPECT_NE(plat::QuerySystemInfo().physicalTotal, 8u * 1048576);

  plat::SetScreenOverride(plat::ScreenInfo{800, 599, 16, 60});
  plat::ScreenInfo s;
  ASSERT_TRUE(plat::QueryDesktopScreen(s));
  EXPECT_EQ(s.height, 599);
  plat::SetScreenOverride(std::nullopt);
}

TEST(SystemInfo, DesktopModeFromTheDummyDriver) {
  plat::App().Initialize();
  plat::ScreenInfo s;
  ASSERT_TRUE(plat::QueryDesktopScreen(s));
  EXPECT_GT(s.width, 0);
  EXPECT_GT(s.height, 0);
  EXPECT_GE(s.bitsPerPixel, 16);
}

}  // namespace
