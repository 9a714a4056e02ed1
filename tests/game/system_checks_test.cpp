/*
 * Feeds hand-made machine facts to RunSystemChecks and looks at the outcome from three sides: the
 * returned value or exception, the text of the fatal box recorded by the fake services, and the
 * state of the form. A refused machine shows its message in the box and throws
 * EMainFormSystemInfo, while a passing one gets the language code back. One table varies screen,
 * memory and processor, the other the library versions. At the end the facts of the running
 * machine are queried as well.
 */
#include "game/system_checks.h"

#include <gtest/gtest.h>

#include "game/main_form.h"
#include "game/main_form_errors.h"
#include "game/message_table.h"
#include "support/fake_startup_services.h"

namespace {

TEST(SystemChecksTest, MachinesThatCanAndCannotRunTheGame) {
  struct Case {
    const char* what;
    int32_t width, height, bits;
    uint64_t memoryMB;
    int32_t processor;
    int32_t failsWith;  // message number, -1 = passes
    const char* suffix;
  } cases[] = {
      {"1024 x 768 passes", 1024, 768, 32, 4096, 8664, -1, ""},
      {"800 x 600 passes", 800, 600, 16, 4096, 8664, -1, ""},
      {"800 x 599 is too small", 800, 599, 32, 4096, 8664, 10, "(800*599)"},
      {"799 wide is too small", 799, 600, 32, 4096, 8664, 10, "(799*600)"},
      {"14 MB is too little memory", 1024, 768, 32, 14, 8664, 7, ""},
      {"15 MB is enough", 1024, 768, 32, 15, 8664, -1, ""},
      {"an old processor only warns", 1024, 768, 32, 4096, 486, -1, ""},
      {"15-bit colour is too few", 1024, 768, 15, 4096, 8664, 11, "(15)"},
  };
  // The services and the form are built anew for each row, because a refusal leaves the form
  // closing and a text in the box, which would spoil the next row.
  for (const Case& c : cases) {
    FakeStartupServices services;
    TDlg_Zarvelune form(services);
    TSystemFacts facts;
    facts.screenKnown = true;
    facts.screen = {c.width, c.height, c.bits, 60};
    // The table counts in megabytes and the facts in bytes: the lowest passing row, 15, becomes
    // 15728640.
    facts.system.physicalTotal = c.memoryMB * 1048576;
    facts.system.processorType = c.processor;
    // These are the versions of the passing row in the library test below, so only the table's own
    // columns can cause a refusal.
    facts.ddrawVersion = facts.dinputVersion = "2.26.05.0000";
    facts.dsoundVersion = "1.22.02.0000";
    // The old-processor row takes this branch too: a warning must neither show the fatal box nor
    // change the result.
    if (c.failsWith < 0) {
      EXPECT_EQ(RunSystemChecks(form, facts), "419") << c.what;
      EXPECT_FALSE(services.Called("ShowFatalMessageBox")) << c.what;
      EXPECT_EQ(form.Options().Options.PlayAVI, 0) << c.what;
      continue;
    }
    try {
      RunSystemChecks(form, facts);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EMainFormSystemInfo& e) {
      // The exception carries the measured values and the box does not: for 800 x 599 the
      // exception ends in "(800*599)" after message 10, while the box shows message 10 alone.
      EXPECT_EQ(e.Message(), MessageText(c.failsWith) + c.suffix) << c.what;
      EXPECT_EQ(services.boxText, MessageText(c.failsWith)) << c.what;
      EXPECT_TRUE(form.Closing()) << c.what;
    }
  }
}

TEST(SystemChecksTest, TheStandInLibrariesAreAskedForTheirVersions) {
  struct Case {
    const char* what;
    // The version rule is no plain minimum: 2.26 passes although 4.03, the higher number, is
    // refused. A refused row departs from the passing one in a single library, so its message
    // number tells which check spoke.
    const char* video;  // DirectDraw and DirectInput stand in
    const char* input;
    const char* sound;
    int32_t failsWith;  // -1 = passes
  } cases[] = {
      {"SDL2 and OpenAL Soft", "2.26.05.0000", "2.26.05.0000", "1.22.02.0000", -1},
      {"no video library", "", "2.26.05.0000", "1.22.02.0000", 13},
      {"video of the 4.x line below 4.04", "4.03.00.0000", "2.26.05.0000", "1.22.02.0000", 14},
      {"no input library", "2.26.05.0000", "", "1.22.02.0000", 19},
      {"input 4.02", "2.26.05.0000", "4.02.00.0000", "1.22.02.0000", 20},
      {"no sound library", "2.26.05.0000", "2.26.05.0000", "", 21},
      {"sound 4.03", "2.26.05.0000", "2.26.05.0000", "4.03.00.0000", 22},
      {"sound 4.04 only warns", "2.26.05.0000", "2.26.05.0000", "4.04.00.0000", -1},
  };
  for (const Case& c : cases) {
    FakeStartupServices services;
    TDlg_Zarvelune form(services);
    // The screen facts keep their defaults here, and the passing rows show that these do not cause
    // a refusal.
    TSystemFacts facts;
    facts.system.physicalTotal = 4096ull * 1048576;
    facts.system.processorType = 8664;
    facts.ddrawVersion = c.video;
    facts.dinputVersion = c.input;
    facts.dsoundVersion = c.sound;
    if (c.failsWith < 0) {
      EXPECT_NO_THROW(RunSystemChecks(form, facts)) << c.what;
      continue;
    }
    EXPECT_THROW(RunSystemChecks(form, facts), EMainFormSystemInfo) << c.what;
    EXPECT_EQ(services.boxText, MessageText(c.failsWith)) << c.what;
  }
  // On this machine: the libraries the program is linked with answer.
  const TSystemFacts live = QuerySystemFacts();
  // Real version numbers differ from machine to machine, so the test asks only that they exist and
  // that drawing and input report the same one.
  EXPECT_FALSE(live.ddrawVersion.empty());
  EXPECT_EQ(live.ddrawVersion, live.dinputVersion);
  EXPECT_FALSE(live.dsoundVersion.empty());
}

}  // namespace
