/*
 * Drives the main form through start-up, shutdown and its event handlers against fake services,
 * which record their calls as text and can be told to fail. The first fixture gives the form a
 * temporary program folder with an archive, an options database and a log, and also records the
 * steps the form announces. FormCreate is the first stage, FormShow the second, and FormDestroy or
 * the destructor shuts down. The second fixture calls single handlers on a form that never went
 * through start-up.
 */
#include "game/main_form.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/data_fields.h"
#include "engine/resources/archive.h"
#include "engine/resources/utils.h"
#include "game/main_form_errors.h"
#include "game/message_table.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/cfg_archive.h"
#include "support/fake_startup_services.h"

namespace {

namespace fs = std::filesystem;

// SetUp prepares the archive's layout but writes no archive. A test first changes layout_ if it
// needs to and then calls WriteArchive; leaving that call out is how the missing archive is
// tested.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, which keeps the files of different tests apart.
    dir_ = UniqueTempPath(("zv_form_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Resource");
    services_.resourceDir = (dir_ / "Resource").string() + "/";
    places_.programDir = dir_.string();
    places_.registryDatabase = (dir_ / "registry.db").string();
    places_.writableData.userDir = (dir_ / "user").string() + "/";
    DefaultGPCfg(layout_.cfg);
    DefaultKeyAssignments(layout_.keys);
    // The parameters are global to the process, so they are cleared before and after a test; a
    // level switch left behind would change the next form's start level.
    SetProgramParams({});
  }
  void TearDown() override {
    SetProgramParams({});
    fs::remove_all(dir_);
  }

  std::string ArchivePath() const { return (dir_ / "Resource" / "Zarvelune3.bif").string(); }
  void WriteArchive() { WriteCfgArchive(ArchivePath(), layout_); }
  std::string LogText() const { return plat::ReadFile((dir_ / "Exception.Log").string()); }

  // The observer is set before FormCreate, so the first step is caught as well. It writes to
  // steps_ of the fixture, so the form must not outlive the fixture. Several forms made in one
  // test add to the same list.
  std::unique_ptr<TDlg_Zarvelune> MakeForm(TProgramSwitches switches = {}) {
    auto form = std::make_unique<TDlg_Zarvelune>(services_, places_, switches);
    form->SetStepObserver([this](const char* step) { steps_.emplace_back(step); });
    return form;
  }

  fs::path dir_;
  FakeStartupServices services_;
  TDlg_Zarvelune::TPlaces places_;
  CfgArchiveLayout layout_;
  std::vector<std::string> steps_;
};

TEST_F(MainFormTest, StartUpAndShutdownRunInTheirOrder) {
  WriteArchive();
  auto form = MakeForm();
  form->FormCreate();
  form->FormShow();
  form->FormDestroy();

  // The steps are the form's own account of its order, including those that need no service, such
  // as FindMainArchive. A step added, dropped or moved in the form has to be changed here too.
  const std::vector<std::string> expectedSteps = {
      "RememberProgramDir", "WriteBeginSession", "ReadVersionInfo", "HideCursorAndRegisterExit", "ResetRunState",
      "BuildSineTables", "CreateMusicList", "CheckSingleInstance", "CreateTrayIcon", "LoadOptionsProject",
      "CreateDisplay", "InitializeDisplay", "CheckSystem", "ReadStartLevel", "ClearUpdateState", "SetProjectDir",
      "ResetSpecialObjectCounters", "SetDefaultPlayerName", "CreateSaveArchive", "ResetPlayCounters",
      "FindMainArchive", "OpenMainArchive", "LoadClassLists", "BindInternetLibrary", "RegisterHotKey",
      // second stage
      "MarkGameSetUp", "SwitchPlayAVIOff", "CreateSound", "CreateKernel", "SetSoundRegistryCallbacks",
      "FillLevelStreamHeader", "BuildInterface", "BuildMenuPanels", "GiveKernelMainArchive", "CreateMap",
      "WireKernelEvents", "CreateMusicPlayer", "LoadCFG", "EnterInterfaceOnlyCondition", "CreateMouseSprite",
      "CopyViewOrigin", "ShowLogoOrMainPanel", "PutMouseAtCentre", "CreateDifficultyField", "StartKernel",
      // shutdown
      "WriteEndSession", "ShutDownInternetLibrary", "SaveCFG", "SaveOptionsProject", "UnregisterHotKey",
      "FreeObjects", "FreePrizeTables", "RunUpdateFiles"};
  EXPECT_EQ(steps_, expectedSteps);

  // The calls show what the steps asked of the services, with arguments after a colon. The lists
  // do not match one to one: the step FreeObjects gives FreeKernel and FreeRemainingObjects, while
  // RunUpdateFiles leaves no call because no update is pending.
  const std::vector<std::string> expectedCalls = {
      "HideSystemCursor", "RegisterTaskBarRestore", "InstallExceptionHandler", "ReadMouseParameters",
      "BuildSineTables", "CheckSingleInstance:zarvelune", "CreateTrayIcon", "CreateDisplay",
      "InitializeDisplay:full", "CheckSystem", "SetApplicationTitle:Zarvelune3", "ResetSpecialObjectCounters",
      "SetDefaultPlayerName", "CreateSaveArchive", "ResetPlayCounters", "BindInternetLibrary",
      "RegisterHotKey:101:121", "CreateSound", "CreateKernel:22", "SetSoundRegistryCallbacks", "BuildMenuPanels",
      "GiveKernelMainArchive", "CreateMap", "WireKernelEvents", "CreateMusicPlayer", "EnterInterfaceOnlyCondition",
      "CreateMouseSprite", "CopyViewOrigin", "ShowLogoOrMainPanel", "PutMouse:400,300", "CreateDifficultyField",
      "StartKernel", "UnregisterHotKey:101", "FreeKernel", "FreeRemainingObjects", "FreePrizeTables"};
  EXPECT_EQ(services_.calls, expectedCalls);

  EXPECT_TRUE(services_.devices.keyboardEnabled) << "the configuration reached the input layer";
  EXPECT_EQ(form->MainArchive(), nullptr) << "the main archive is closed for good at shutdown";
  EXPECT_EQ(form->Caption(), "Zarvelune3 ver " + plat::ProgramVersion().version);

  const std::string log = LogText();
  const size_t begin = log.find("Class ----------------- BEGIN SESSION:  with message '");
  const size_t end = log.find("Class ----------------- END SESSION:  with message '");
  ASSERT_NE(begin, std::string::npos) << log;
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_LT(begin, end);
  // The last four characters are the quote, the full stop, CR and LF, so the log ends with a
  // complete entry.
  EXPECT_EQ(log.substr(log.size() - 4), "'.\r\n");
}

TEST_F(MainFormTest, ASecondCopyEndsAtTheGuardAndWritesNothing) {
  WriteArchive();
  services_.otherCopyRuns = true;
  auto form = MakeForm();
  form->FormCreate();
  EXPECT_TRUE(form->Closing());
  // Both calls are still made on a closing form: FormShow must not begin the second stage, and
  // FormDestroy must still get through to its last step.
  form->FormShow();
  form->FormDestroy();
  EXPECT_EQ(steps_.back(), "RunUpdateFiles");
  const auto ran = [this](const char* step) { return std::find(steps_.begin(), steps_.end(), step) != steps_.end(); };
  EXPECT_TRUE(ran("CheckSingleInstance"));
  // These are sample steps from behind the guard: the options, the display, the main archive and
  // the start of the second stage.
  for (const char* step : {"LoadOptionsProject", "CreateDisplay", "OpenMainArchive", "MarkGameSetUp"})
    EXPECT_FALSE(ran(step)) << step;
  EXPECT_TRUE(services_.Called("RequestTerminate"));
  EXPECT_FALSE(services_.Called("CreateDisplay"));
}

TEST_F(MainFormTest, ShutdownSavesOptionsWithTheRunLanguageAndPlayAVIOff) {
  WriteArchive();
  {
    auto form = MakeForm();
    form->FormCreate();
    form->FormShow();
    EXPECT_EQ(form->Options().Options.Bif, "Zarvelune3.bif");
  }  // the destructor runs the shutdown
  // Read after the form is gone, because the options are saved during shutdown.
  plat::TRegIniFile ini(TProjectOptions::CompanyKey(plat::ProgramVersion().company), places_.registryDatabase);
  const std::string product = plat::ProgramVersion().product;
  EXPECT_EQ(ini.ReadString(product, "Bif", ""), "Zarvelune3.bif");
  // The default 7 would show up if the value had not been written. The 0 comes from a run that
  // reached SwitchPlayAVIOff in the second stage; a run that fails earlier saves 1, as the display
  // test below shows.
  EXPECT_EQ(ini.ReadInteger(product, "PlayAVI", 7), 0);
  EXPECT_EQ(ini.ReadString(product, "Language", ""), "419");
  EXPECT_EQ(ini.ReadString(product, product, ""), plat::IncludeTrailingSlash(dir_.string()))
      << "the program folder is published for the maker's other programs";
}

TEST_F(MainFormTest, FailedDisplayShowsBox28AndStillShutsDownCleanly) {
  WriteArchive();
  services_.displayFails = true;
  auto form = MakeForm();
  form->FormCreate();
  EXPECT_TRUE(form->Closing());
  EXPECT_EQ(services_.boxCaption, MessageCaption(28));
  EXPECT_EQ(services_.boxText, MessageText(28));
  // The order matters to the player: a box put up while the game still holds the full screen could
  // stay hidden behind it.
  EXPECT_LT(services_.IndexOf("LeaveFullScreen"), services_.IndexOf("ShowFatalMessageBox"))
      << "the box is shown after leaving full screen";
  EXPECT_GT(services_.IndexOf("RequestTerminate"), services_.IndexOf("ShowFatalMessageBox"));
  EXPECT_FALSE(services_.Called("CheckSystem")) << "FormCreate ends at the display";
  form->FormShow();
  EXPECT_FALSE(services_.Called("CreateKernel"));
  EXPECT_FALSE(services_.Called("ShowLogoOrMainPanel")) << "no menu after a fatal error";
  form->FormDestroy();
  EXPECT_TRUE(services_.Called("FreeRemainingObjects"));
  EXPECT_NE(LogText().find("Class Exception with message 'no display'."), std::string::npos);
  plat::TRegIniFile ini(TProjectOptions::CompanyKey(plat::ProgramVersion().company), places_.registryDatabase);
  EXPECT_EQ(ini.ReadInteger(plat::ProgramVersion().product, "PlayAVI", 7), 1) << "options saved at shutdown";
  EXPECT_EQ(ini.ReadString(plat::ProgramVersion().product, "Language", "<none>"), "<none>")
      << "no language was settled, so none is saved";
}

TEST_F(MainFormTest, WindowedSwitchStartsAWindowAndKeepsTheDesktop) {
  WriteArchive();
  // The display is made to fail here as well, because the error path is where leaving full screen
  // would be recorded. In a window there is nothing to leave, yet the box must still appear.
  services_.displayFails = true;
  auto form = MakeForm(TProgramSwitches{false});
  form->FormCreate();
  EXPECT_TRUE(services_.Called("InitializeDisplay:window"));
  EXPECT_FALSE(services_.Called("LeaveFullScreen"));
  EXPECT_TRUE(services_.Called("ShowFatalMessageBox"));
}

TEST_F(MainFormTest, FailedSystemCheckEndsFormCreate) {
  WriteArchive();
  services_.checkFails = true;
  auto form = MakeForm();
  form->FormCreate();
  // The step that failed is the last one announced, so nothing after it was started, and the main
  // archive was not opened.
  EXPECT_EQ(steps_.back(), "CheckSystem");
  EXPECT_EQ(form->MainArchive(), nullptr);
  form->FormShow();
  EXPECT_FALSE(services_.Called("CreateKernel")) << "without a main archive the second stage does nothing";
}

TEST_F(MainFormTest, MissingMainArchiveRaisesAndClearsBif) {
  auto form = MakeForm();
  // No archive was written. A missing file throws out of FormCreate, whereas an unreadable one, in
  // the next test, ends it without an exception. The player gets the same text in both cases.
  EXPECT_THROW(form->FormCreate(), EMainForm);
  EXPECT_EQ(services_.boxText, FormatMessageText(0, "Zarvelune3.bif"));
  EXPECT_EQ(form->Options().Options.Bif, "");
  EXPECT_TRUE(form->Closing());
}

TEST_F(MainFormTest, UnreadableMainArchiveEndsFormCreate) {
  plat::WriteFile(ArchivePath(), "not an archive at all");
  auto form = MakeForm();
  form->FormCreate();
  // The file exists, so FindMainArchive succeeds and the failure comes one step later, when the
  // content is read.
  EXPECT_EQ(steps_.back(), "OpenMainArchive");
  EXPECT_EQ(form->MainArchive(), nullptr);
  EXPECT_EQ(services_.boxText, FormatMessageText(0, "Zarvelune3.bif"));
}

TEST_F(MainFormTest, SecondShowBuildsNothingTwice) {
  WriteArchive();
  auto form = MakeForm();
  form->FormCreate();
  form->FormShow();
  // The number of calls is enough here: a repeated second stage would add its service calls again,
  // whether it was entered through FormShow or directly through InitGame.
  const size_t calls = services_.calls.size();
  form->FormShow();
  form->InitGame();
  EXPECT_EQ(services_.calls.size(), calls);
}

TEST_F(MainFormTest, SoundFailureLeavesTheGameSilentButRunning) {
  WriteArchive();
  services_.soundFails = true;
  auto form = MakeForm();
  form->FormCreate();
  form->FormShow();
  EXPECT_TRUE(services_.Called("StartKernel"));
  // The failure is caught and logged, and start-up carries on to StartKernel.
  EXPECT_NE(LogText().find("no sound device"), std::string::npos);
}

TEST_F(MainFormTest, MissingOrBrokenInterfaceIsFatal) {
  for (bool missing : {true, false}) {
    // A fresh fake drops the calls and failure flags of the previous round, but also the resource
    // folder, which therefore has to be set again.
    services_ = FakeStartupServices{};
    services_.resourceDir = (dir_ / "Resource").string() + "/";
    layout_.withInterface = !missing;
    // The two rounds fail in different places: first the archive has no interface, then the
    // interface is there but building the menus fails. Both must end in message 2 with "BIF".
    services_.menusFail = !missing;
    WriteArchive();
    auto form = MakeForm();
    form->FormCreate();
    form->FormShow();
    EXPECT_EQ(services_.boxText, FormatMessageText(2, "BIF")) << missing;
    EXPECT_FALSE(services_.Called("StartKernel")) << missing;
    EXPECT_TRUE(form->Closing());
    form->FormDestroy();
  }
}

TEST_F(MainFormTest, MissingConfigurationIsLoggedAndStartUpGoesOn) {
  layout_.withCfgGroup = false;
  WriteArchive();
  auto form = MakeForm();
  form->FormCreate();
  form->FormShow();
  EXPECT_TRUE(services_.Called("StartKernel"));
  // The keys come from the configuration, so without it the input layer is given none.
  EXPECT_FALSE(services_.devices.keysGiven);
  // The log is UTF-8, so the table's text is converted before it is searched for.
  EXPECT_NE(LogText().find("Class EMainForm with message '" + plat::ToUtf8(MessageText(24)) + "'."), std::string::npos);
}

TEST_F(MainFormTest, StartLevelSwitch) {
  WriteArchive();
  struct Case {
    std::vector<std::string> params;
    int32_t level;
  } cases[] = {{{"-level", "7"}, 7}, {{"-level", "seven"}, 0}, {{}, 0}};
  // The case with 7 runs first, so the zeros that follow also show that a bad or absent number
  // overwrites the old level instead of keeping it.
  for (const Case& c : cases) {
    SetProgramParams(c.params);
    services_ = FakeStartupServices{};
    services_.resourceDir = (dir_ / "Resource").string() + "/";
    auto form = MakeForm();
    form->FormCreate();
    EXPECT_EQ(::StartLevel, c.level);
    // BindInternetLibrary comes well after ReadStartLevel, so seeing it proves that "seven" did
    // not stop start-up.
    EXPECT_TRUE(services_.Called("BindInternetLibrary")) << "start-up goes on";
  }
  ::StartLevel = 0;
  SetProgramParams({});
}

TEST_F(MainFormTest, PendingUpdateIsOpenedLast) {
  WriteArchive();
  auto form = MakeForm();
  form->FormCreate();
  form->FormShow();
  // Set after start-up, as an update found during play would be, because FormCreate has a step of
  // its own that clears the update state.
  form->UpdatePending = 1;
  form->UpdateFolder = "/tmp/UpDate";
  form->UpdateFiles = "a.zip";
  form->FormDestroy();
  // The folder and the file list are joined by colons in the record. It has to be the last call,
  // after the objects are freed.
  EXPECT_EQ(services_.calls.back(), "RunUpdateFiles:/tmp/UpDate:a.zip");
}

TEST_F(MainFormTest, FatalErrorWhilePlayingPausesAndResumesTheTimer) {
  WriteArchive();
  auto form = MakeForm();
  form->FormCreate();
  form->FormShow();
  services_.calls.clear();
  // With 0 as the first argument the frame timer is stopped and started again and the game goes
  // on. With -1 below, a box appears and the form is closing afterwards.
  form->ShowError(0, 8);
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"SuspendFrameTimer", "ResumeFrameTimer"}))
      << "a warning shows nothing";
  services_.calls.clear();
  form->ShowError(-1, 99);
  EXPECT_EQ(services_.boxCaption, "Message");
  EXPECT_EQ(services_.boxText, "Error");
  EXPECT_TRUE(form->Closing());
}

TEST_F(MainFormTest, ReadOnlyInstallWorksOnAPerUserCopy) {
  WriteArchive();
  // Makes the program folder count as read-only without touching real file permissions, so the
  // test gives the same result under an account that may write anywhere.
  places_.writableData.canWrite = [](const std::string&) { return false; };
  const std::string installedBefore = plat::ReadFile(ArchivePath());
  {
    auto form = MakeForm();
    form->FormCreate();
    // SetUp does not create the user folder, so start-up has to make it before it copies the
    // archive there.
    EXPECT_EQ(form->MainArchivePath(), places_.writableData.userDir + "Zarvelune3.bif");
    EXPECT_EQ(form->Log().Path(), places_.writableData.userDir + "Exception.Log")
        << "the log goes with the data: runs sharing one program folder keep their own";
    form->FormShow();
    // Changes a key in the fake devices, as a player would in the settings, so that shutdown has
    // something new to store. The installed file must keep its bytes while the copy differs.
    services_.devices.keys[plat::isButton1][1] = 'M';
    form->FormDestroy();
  }
  EXPECT_EQ(plat::ReadFile(ArchivePath()), installedBefore) << "the installed archive is never written";
  EXPECT_NE(plat::ReadFile(places_.writableData.userDir + "Zarvelune3.bif"), installedBefore)
      << "the settings went into the player's copy";
}

}  // namespace

namespace {

// The handlers learn the state of the game from fields of the fake, such as kernel, condition and
// musicPlaying, so a test sets those instead of starting a game. form_ is declared after services_
// and is thus destroyed first; its destructor runs the shutdown, which still needs the services.
class MainFormEventsTest : public ::testing::Test {
 protected:
  FakeStartupServices services_;
  TDlg_Zarvelune form_{services_};
};

TEST_F(MainFormEventsTest, PauseKeysToggleThePausePanelOnlyInPlay) {
  // Condition 0 is enough for a pause; condition 4 needs GameInProgress as well, as the two rows
  // with 4 show. Key 81 does not toggle in a state where 19 and 80 do, and without a kernel even
  // 19 does nothing.
  struct Case {
    bool kernel;
    int32_t condition;
    bool gameInProgress;
    uint16_t key;
    bool toggles;
  } cases[] = {{true, 0, false, 19, true},  {true, 0, false, 80, true},   {true, 4, true, 80, true},
               {true, 4, false, 80, false}, {true, 0, false, 81, false},  {false, 0, true, 19, false}};
  for (const Case& c : cases) {
    services_.calls.clear();
    services_.kernel = c.kernel;
    services_.condition = c.condition;
    form_.GameInProgress = c.gameInProgress;
    uint16_t key = c.key;
    form_.FormKeyDown(key, 0);
    EXPECT_EQ(services_.Called("TogglePause"), c.toggles) << c.condition << " " << c.key;
    // The key is passed on to the kernel whenever there is one, whether or not it also toggled the
    // pause.
    EXPECT_EQ(services_.Called("KernelKeyDown:" + std::to_string(c.key)), c.kernel);
  }
}

TEST_F(MainFormEventsTest, ActivationHidesTheCursorUnlessAMessageBoxShowsIt) {
  form_.FormActivate();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"HideSystemCursor"});
  services_.calls.clear();
  form_.MessageBoxOpen = true;
  form_.FormActivate();
  EXPECT_TRUE(services_.calls.empty());
}

TEST_F(MainFormEventsTest, PowerSuspendMinimisesResumeDoesNothing) {
  for (int32_t code : {0, 4}) {
    services_.calls.clear();
    form_.OnPowerBroadcast(code);
    // The whole list is compared, so suspending must do nothing besides minimising.
    EXPECT_EQ(services_.calls, std::vector<std::string>{"MinimizeWindow"}) << code;
  }
  for (int32_t code : {7, 18, 1}) {
    services_.calls.clear();
    form_.OnPowerBroadcast(code);
    EXPECT_TRUE(services_.calls.empty()) << code;
  }
}

TEST_F(MainFormEventsTest, DeactivationPausesMusicAndThePlay) {
  services_.kernel = true;
  services_.musicPlaying = true;
  services_.condition = 0;
  form_.KernelSuspend();
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"PauseMusicIfPlaying", "TogglePause"}));
  services_.calls.clear();
  form_.KernelResume();
  // Coming back resumes the music but does not toggle the pause again, so the play stays paused
  // until the player continues it.
  EXPECT_EQ(services_.calls, std::vector<std::string>{"ResumeMusic"});
  services_.calls.clear();
  // Both conditions for acting are taken away: the state is not play, and no music is running.
  // Either one left in place would put a call in the list.
  services_.condition = 4;
  services_.musicPlaying = false;
  form_.KernelSuspend();
  EXPECT_TRUE(services_.calls.empty()) << "menus are not paused";
}

TEST_F(MainFormEventsTest, OnlyATrackThatEndedByItselfStartsTheNext) {
  services_.kernel = true;
  // The argument tells how the track ended: 1 must not start another, or stopping the music on
  // purpose would set off the next piece.
  form_.MusicEnded(1);
  EXPECT_TRUE(services_.calls.empty());
  form_.MusicEnded(0);
  EXPECT_EQ(services_.calls, std::vector<std::string>{"PlayNextTrack"});
}

TEST_F(MainFormEventsTest, ACloseCommandAsksFirstOnceTheGameRuns) {
  form_.Close1Click();
  EXPECT_EQ(services_.calls, std::vector<std::string>{"RequestTerminate"}) << "nothing to ask with yet";
  services_.calls.clear();
  services_.kernel = true;
  form_.Close1Click();
  // With a kernel the request goes to the question alone. RequestTerminate must be absent, since
  // ending now depends on the answer.
  EXPECT_EQ(services_.calls, std::vector<std::string>{"AskToLeave"});
}

TEST_F(MainFormEventsTest, RestoreFromTrayShowsTheWindowAndResumes) {
  services_.kernel = true;
  services_.musicPlaying = true;
  form_.TrayIconClick();
  // The order is part of the check: the window is back before the kernel's pause is cleared and
  // the music resumes, and the tray icon goes last.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"ShowWindowNormally", "ClearKernelPause", "ResumeMusic",
                                                       "DisableTrayIcon"}));
}

}  // namespace
