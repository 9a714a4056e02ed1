/*
 * Runs the game's start-up, window events and shutdown, the first and last as fixed tables of
 * named steps, and hands the work on display, sound and kernel to TStartupServices. FormCreate
 * prepares the log, the options and the main archive, FormShow then builds the game through
 * InitGame, and FormDestroy saves and frees. The stages share members such as closing_,
 * mainArchive_, gameSetUp_ and optionsLoaded_, which tell later code how far start-up came. Fatal
 * errors go through ShowError, which asks the program to end but returns, so each step must still
 * leave, throw or go on by itself.
 */
#include "game/main_form.h"

#include "engine/core/data_fields.h"
#include "engine/resources/archive.h"
#include "engine/resources/utils.h"
#include "game/gp_message.h"
#include "game/main_form_errors.h"
#include "game/message_table.h"
#include "game/scrambled_texts.h"
#include "game/startup_services.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/string_list.h"

// The order of start-up and shutdown. Later steps read what earlier ones set; a step that
// answers Leave ends its stage, an exception leaves it for the application's handler.
const TDlg_Zarvelune::NamedStep TDlg_Zarvelune::kCreateSteps[] = {
    {"RememberProgramDir", &TDlg_Zarvelune::RememberProgramDir},
    {"WriteBeginSession", &TDlg_Zarvelune::WriteBeginSession},
    {"ReadVersionInfo", &TDlg_Zarvelune::ReadVersionInfo},
    {"HideCursorAndRegisterExit", &TDlg_Zarvelune::HideCursorAndRegisterExit},
    {"ResetRunState", &TDlg_Zarvelune::ResetRunState},
    {"BuildSineTables", &TDlg_Zarvelune::BuildSineTables},
    {"CreateMusicList", &TDlg_Zarvelune::CreateMusicList},
    {"CheckSingleInstance", &TDlg_Zarvelune::CheckSingleInstance},
    {"CreateTrayIcon", &TDlg_Zarvelune::CreateTrayIcon},
    {"LoadOptionsProject", &TDlg_Zarvelune::LoadOptionsProject},
    {"CreateDisplay", &TDlg_Zarvelune::CreateDisplay},
    {"InitializeDisplay", &TDlg_Zarvelune::InitializeDisplay},
    {"CheckSystem", &TDlg_Zarvelune::CheckSystem},
    {"ReadStartLevel", &TDlg_Zarvelune::ReadStartLevel},
    {"ClearUpdateState", &TDlg_Zarvelune::ClearUpdateState},
    {"SetProjectDir", &TDlg_Zarvelune::SetProjectDir},
    {"ResetSpecialObjectCounters", &TDlg_Zarvelune::ResetSpecialObjectCounters},
    {"SetDefaultPlayerName", &TDlg_Zarvelune::SetDefaultPlayerName},
    {"CreateSaveArchive", &TDlg_Zarvelune::CreateSaveArchive},
    {"ResetPlayCounters", &TDlg_Zarvelune::ResetPlayCounters},
    {"FindMainArchive", &TDlg_Zarvelune::FindMainArchive},
    {"OpenMainArchive", &TDlg_Zarvelune::OpenMainArchive},
    {"LoadClassLists", &TDlg_Zarvelune::LoadClassLists},
    // Bound only now: the library's set-up needs the options, the language of the run, the
    // product version and the main archive's message texts.
    {"BindInternetLibrary", &TDlg_Zarvelune::BindInternetLibrary},
    {"RegisterHotKey", &TDlg_Zarvelune::RegisterHotKey},
};

// CreateKernel must stand before BuildInterface, whose own steps give the kernel its archive, wire
// its events and finally start it.
const TDlg_Zarvelune::NamedStep TDlg_Zarvelune::kInitGameSteps[] = {
    {"MarkGameSetUp", &TDlg_Zarvelune::MarkGameSetUp},
    {"SwitchPlayAVIOff", &TDlg_Zarvelune::SwitchPlayAVIOff},
    {"CreateSound", &TDlg_Zarvelune::CreateSound},
    {"CreateKernel", &TDlg_Zarvelune::CreateKernel},
    {"SetSoundRegistryCallbacks", &TDlg_Zarvelune::SetSoundRegistryCallbacks},
    {"FillLevelStreamHeader", &TDlg_Zarvelune::FillLevelStreamHeader},
    {"BuildInterface", &TDlg_Zarvelune::BuildInterface},
};

// Inside one block: any exception here is the fatal "interface not built" error.
const TDlg_Zarvelune::NamedStep TDlg_Zarvelune::kInterfaceSteps[] = {
    {"BuildMenuPanels", &TDlg_Zarvelune::BuildMenuPanels},
    {"GiveKernelMainArchive", &TDlg_Zarvelune::GiveKernelMainArchive},
    {"CreateMap", &TDlg_Zarvelune::CreateMap},
    {"WireKernelEvents", &TDlg_Zarvelune::WireKernelEvents},
    {"CreateMusicPlayer", &TDlg_Zarvelune::CreateMusicPlayer},
    {"LoadCFG", &TDlg_Zarvelune::LoadCFG},
    {"EnterInterfaceOnlyCondition", &TDlg_Zarvelune::EnterInterfaceOnlyCondition},
    {"CreateMouseSprite", &TDlg_Zarvelune::CreateMouseSprite},
    {"CopyViewOrigin", &TDlg_Zarvelune::CopyViewOrigin},
    {"ShowLogoOrMainPanel", &TDlg_Zarvelune::ShowLogoOrMainPanel},
    {"PutMouseAtCentre", &TDlg_Zarvelune::PutMouseAtCentre},
    {"CreateDifficultyField", &TDlg_Zarvelune::CreateDifficultyField},
    // Last: nothing runs on the frame timer before this.
    {"StartKernel", &TDlg_Zarvelune::StartKernel},
};

// SaveCFG stands before FreeObjects because it saves only while the kernel exists. None of these
// steps answers Leave, so only an exception can cut the shutdown short, and most steps that may
// fail therefore catch their own.
const TDlg_Zarvelune::NamedStep TDlg_Zarvelune::kDestroySteps[] = {
    {"WriteEndSession", &TDlg_Zarvelune::WriteEndSession},
    {"ShutDownInternetLibrary", &TDlg_Zarvelune::ShutDownInternetLibrary},
    {"SaveCFG", &TDlg_Zarvelune::SaveCFG},
    {"SaveOptionsProject", &TDlg_Zarvelune::SaveOptionsProject},
    {"UnregisterHotKey", &TDlg_Zarvelune::UnregisterHotKey},
    {"FreeObjects", &TDlg_Zarvelune::FreeObjects},
    {"FreePrizeTables", &TDlg_Zarvelune::FreePrizeTables},
    // Last: the downloaded files are opened after everything is saved and freed.
    {"RunUpdateFiles", &TDlg_Zarvelune::RunUpdateFiles},
};

namespace {

// Date and time of day for the session lines of the log. The fraction of plat::Now() is taken as
// the part of the day gone by: 0.75 gives 64800 seconds, printed as 18:00:00.
std::string DateTimeText() {
  const double now = plat::Now();
  const double dayPart = now - static_cast<double>(static_cast<int64_t>(now));
  // Adding 0.5 rounds to the nearest second, where the cast alone would cut the fraction off.
  int64_t seconds = static_cast<int64_t>(dayPart * 86400.0 + 0.5);
  // In the last half second of a day the rounding gives 86400, which would print as 24:00:00
  // beside the old date, so it is held at 23:59:59.
  if (seconds >= 86400) seconds = 86399;
  return plat::Format("%S %0.2D:%0.2D:%0.2D", {DateToText(now), static_cast<int>(seconds / 3600),
                                               static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)});
}

}  // namespace

// The initialiser of options_ reads places_, not the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so places_ must stay declared before
// options_. The empty names last only until ReadVersionInfo puts in a new object.
TDlg_Zarvelune::TDlg_Zarvelune(TStartupServices& services, TPlaces places, TProgramSwitches switches)
    : services_(services),
      places_(std::move(places)),
      switches_(switches),
      options_(std::string{}, std::string{}, places_.registryDatabase) {}

// Does the shutdown for an owner that never called FormDestroy; after an earlier call destroyed_
// makes it do nothing. Exceptions are swallowed because one that leaves a destructor ends the
// program through std::terminate.
TDlg_Zarvelune::~TDlg_Zarvelune() {
  try {
    FormDestroy();
  } catch (...) {
  }
}

// Runs a table from top to bottom and returns false at the first step that answers Leave.
// Exceptions are not caught here, so they skip the remaining steps too and reach the caller of the
// stage.
template <size_t N>
bool TDlg_Zarvelune::RunSteps(const NamedStep (&steps)[N]) {
  for (const NamedStep& step : steps) {
    // Told before the step runs, so after a stage breaks off the last name reported is the step
    // that left or threw.
    if (stepObserver_) stepObserver_(step.name);
    if ((this->*step.run)() == StepResult::Leave) return false;
  }
  return true;
}

// The result is not used: a start-up that broke off shows in closing_ and in a null mainArchive_,
// which FormShow and InitGame test.
void TDlg_Zarvelune::FormCreate() { RunSteps(kCreateSteps); }

void TDlg_Zarvelune::FormShow() {
  if (!closing_) InitGame();
}

// gameSetUp_ stops a second call, since the first step sets it. The archive test must stay,
// because BuildInterface uses mainArchive_ without looking at it again.
void TDlg_Zarvelune::InitGame() {
  if (gameSetUp_ || !mainArchive_) return;
  RunSteps(kInitGameSteps);
}

void TDlg_Zarvelune::FormDestroy() {
  if (destroyed_) return;
  // Set before the steps run, so neither a nested call nor the destructor repeats them, even when
  // a step has thrown.
  destroyed_ = true;
  RunSteps(kDestroySteps);
}

// ---------------------------------------------------------------- errors and log

void TDlg_Zarvelune::ShowError(int32_t mode, int32_t number, const std::string& insert) {
  // The timer is started again below only if it was running here, so one that was already stopped
  // stays stopped.
  const bool timerRan = services_.SuspendFrameTimer();
  const std::string caption = MessageCaption(number);
  const std::string text = FormatMessageText(number, insert);
  // Only mode -1 shows a box and ends the program; the start-up steps below all pass it.
  if (mode == -1) {
    if (switches_.FullScreen) services_.LeaveFullScreen();
    services_.ShowFatalMessageBox(caption, text);
    services_.RequestTerminate();
    // Keeps a later FormShow from building the game. RequestTerminate is only a request, so the
    // caller still has to stop its own work.
    closing_ = true;
    fatalErrorShown_ = true;
  }
  if (timerRan) services_.ResumeFrameTimer();
}

void TDlg_Zarvelune::WriteLog(const std::string& tag, const std::string& text) { log_.WriteLog(tag, text); }

void TDlg_Zarvelune::AppException(const std::exception& e) { WriteLog(ExceptionClassName(e), e.what()); }

// Throws the stored exception again so that the handlers can sort it by type: one derived from
// std::exception goes to the overload above, anything else is logged under a fixed text. A null
// pointer is ignored, as it must not be rethrown.
void TDlg_Zarvelune::AppException(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    AppException(ex);
  } catch (...) {
    WriteLog("Exception", "unknown exception");
  }
}

// ---------------------------------------------------------------- FormCreate

TDlg_Zarvelune::StepResult TDlg_Zarvelune::RememberProgramDir() {
  programDir_ = places_.programDir.empty() ? plat::ProgramDir() : plat::IncludeTrailingSlash(places_.programDir);
  // The log sits beside the program unless that folder is read-only. A run that says where
  // it may write (tests, the simulator) is taken at its word, so runs sharing one program
  // folder keep logs of their own.
  const std::string installed = plat::JoinPath(programDir_, "Exception.Log");
  const TWritableDataPlace& place = places_.writableData;
  std::string logPath = installed;
  // When the caller supplies canWrite, its answer alone decides; otherwise CanWriteInPlace tests
  // the installed log.
  if (place.canWrite ? !place.canWrite(installed) : !CanWriteInPlace(installed)) {
    bool created = false;
    // The log may simply not exist yet, so an empty one is tried before the folder is given up. If
    // that works, the log stays beside the program.
    if (!place.canWrite && !plat::FileExists(installed)) {
      try {
        plat::WriteFile(installed, {});
        created = true;
      } catch (const std::exception&) {
      }
    }
    if (!created) {
      const std::string userDir = places_.writableData.userDir.empty()
                                      ? plat::JoinPath(plat::UserDataDir(), "Zarvelune3/")
                                      : places_.writableData.userDir;
      // Without a folder of the player's the log stays beside the program, where a write
      // that fails switches it off.
      if (plat::ForceDirectories(userDir)) logPath = plat::JoinPath(userDir, "Exception.Log");
    }
  }
  log_.SetPath(logPath);
  // Nothing reaches the file before the single-instance guard has said this copy is the only
  // one: a second copy must not write into the running one's log.
  log_.Hold();
  return StepResult::Continue;
}

// The line is held by the log, not written, until CheckSingleInstance releases it.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::WriteBeginSession() {
  WriteLog(kBeginSessionTag, DateTimeText());
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ReadVersionInfo() {
  version_ = plat::ProgramVersion();
  // The registry value that publishes the program folder is named after the description.
  fileDescription_ = version_.product;
  caption_ = plat::Format("%S ver %S", {version_.product, version_.version});
  // Now that company and product are known, a new object replaces the one made with empty names.
  // This must come before LoadOptionsProject, which reads through it. The log callback captures
  // the form and not the options object, so it stays valid after the move.
  TProjectOptions fresh(version_.company, version_.product, places_.registryDatabase);
  fresh.SetLog([this](const std::string& tag, const std::string& text) { WriteLog(tag, text); });
  options_ = std::move(fresh);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::HideCursorAndRegisterExit() {
  services_.HideSystemCursor();
  services_.RegisterTaskBarRestore();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ResetRunState() {
  // Clears closing_, so a step placed before this one could not use it to stop the game from being
  // built.
  closing_ = false;
  services_.InstallExceptionHandler(*this);
  options_.DateLastUpData = 0;
  services_.ReadMouseParameters();
  TopListShown = false;
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::BuildSineTables() {
  services_.BuildSineTables();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateMusicList() {
  musicList_ = std::make_unique<plat::TStringList>();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CheckSingleInstance() {
  // Starts true so that a guard that throws counts as being alone.
  bool alone = true;
  try {
    alone = services_.CheckSingleInstance(kInstanceGuardName, places_.instanceFolder);
  } catch (const std::exception&) {
    // The guard is a convenience; a failure of it never stops the game.
  }
  log_.Release(alone);
  if (alone) return StepResult::Continue;
  // The first copy was asked to come forward. This one ends before it opens anything it
  // would write back (the options, the main archive, the log), and shows no window.
  services_.RequestTerminate();
  // Leave ends only FormCreate; closing_ is what makes FormShow pass over InitGame as well.
  closing_ = true;
  return StepResult::Leave;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateTrayIcon() {
  services_.CreateTrayIcon(*this);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::LoadOptionsProject() {
  options_.LoadOptionsProject();
  // Reached only when the load did not throw. SaveOptionsProject writes nothing back without it.
  optionsLoaded_ = true;
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateDisplay() {
  services_.CreateDisplay();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::InitializeDisplay() {
  try {
    services_.InitializeDisplay(*this, switches_.FullScreen);
  } catch (const std::exception& e) {
    // The player sees the fixed text of message 28, while the exception's own words go to the log
    // through AppException.
    ShowError(-1, 28);
    services_.RequestTerminate();
    closing_ = true;
    AppException(e);
    return StepResult::Leave;
  }
  return StepResult::Continue;
}

// The language returned here becomes the last part of the message names that GPWinMessage looks
// up, and is passed on when the options are saved. An exception ends start-up before the main
// archive is opened, and the null archive then keeps InitGame from doing anything.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::CheckSystem() {
  try {
    runLanguage_ = services_.CheckSystem(*this);
  } catch (const std::exception& e) {
    AppException(e);
    return StepResult::Leave;
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ReadStartLevel() {
  // The level new games start at (the game constant the menus read).
  ::StartLevel = 0;
  // The zero set above stays when the value is empty or StrToInt throws.
  try {
    const std::string value = FindParamValue(DecodeText(scrambled::kStartLevelSwitch));
    if (!value.empty()) ::StartLevel = plat::StrToInt(value);
  } catch (const std::exception&) {
    // A start level that is not a number leaves the default.
  }
  return StepResult::Continue;
}

// RunUpdateFiles opens files at shutdown only when UpdatePending is 1, so the flag is cleared
// together with the list and folder that go with it. Clearing gameSetUp_ lets InitGame run.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::ClearUpdateState() {
  UpdatePending = 0;
  UpdateFiles.clear();
  UpdateFolder.clear();
  gameSetUp_ = false;
  return StepResult::Continue;
}

// Needs the names from ReadVersionInfo and the folder from RememberProgramDir, so both must have
// run.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::SetProjectDir() {
  options_.SetProjectDir(version_.company, version_.product, programDir_, fileDescription_);
  services_.SetApplicationTitle(version_.product);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ResetSpecialObjectCounters() {
  services_.ResetSpecialObjectCounters();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::SetDefaultPlayerName() {
  services_.SetDefaultPlayerName(DecodeText(scrambled::kDefaultPlayerName));
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateSaveArchive() {
  // Without a save archive the game is played without save and load: start-up goes on.
  try {
    services_.CreateSaveArchive(places_.writableData);
  } catch (const std::exception& e) {
    WriteLog("CreateSaveArchive", e.what());
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ResetPlayCounters() {
  services_.ResetPlayCounters();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::FindMainArchive() {
  mainArchiveName_ = DecodeText(scrambled::kMainArchiveName);
  const std::string installed = plat::JoinPath(services_.ResourceDir(), mainArchiveName_);
  if (!plat::FileExists(installed)) {
    ShowError(-1, 0, mainArchiveName_);
    // Emptied before the throw, so the options no longer name an archive that was not found.
    options_.Options.Bif.clear();
    // ends FormCreate as Leave would, but also carries the text to whoever handles the exception.
    throw EMainForm(FormatMessageText(0, mainArchiveName_));
  }
  // The configuration is written back into the archive at shutdown, so a read-only install
  // works on a per-user copy.
  TWritableDataPlace place = places_.writableData;
  // A carryOver given by the caller is kept. The default hands the old and the fresh copy to
  // CopyConfigRecords, so the player's settings can outlive a replaced copy.
  if (!place.carryOver)
    place.carryOver = [](const std::string& oldCopy, const std::string& freshCopy) {
      CopyConfigRecords(oldCopy, freshCopy);
    };
  mainArchivePath_ = WritableDataPath(plat::ResolvePath(installed), place);
  // The options get only the file name; mainArchivePath_ holds the path that is really opened,
  // which may be the per-user copy.
  options_.Options.Bif = mainArchiveName_;
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::OpenMainArchive() {
  try {
    mainArchive_ = std::make_unique<TGPResource>(mainArchivePath_, 64);
  } catch (const std::exception&) {
    mainArchive_.reset();
  }
  // Both kinds of failure meet here: a constructor that threw, which leaves the pointer null, and
  // an archive that was made but has a Status other than 0.
  if (!mainArchive_ || mainArchive_->Status != 0) {
    ShowError(-1, 0, mainArchiveName_);
    options_.Options.Bif.clear();
    // InitGame, SaveCFG and GPWinMessage take a null pointer as having no archive, so an object
    // with a bad Status must not stay behind for them to use.
    mainArchive_.reset();
    return StepResult::Leave;
  }
  return StepResult::Continue;
}

// The lists are optional, but once PixSetGP is present they have to load. The archive is used
// untested because OpenMainArchive leaves the stage when it cannot be opened.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::LoadClassLists() {
  if (!mainArchive_->Locate("Strings", "PixSetGP")) return StepResult::Continue;
  try {
    services_.LoadClassLists(*mainArchive_);
  } catch (const std::exception&) {
    ShowError(-1, 25);
    services_.RequestTerminate();
    // The main archive is already open at this point, so closing_ alone keeps FormShow from going
    // on to InitGame.
    closing_ = true;
    throw EFLReadHeder(MessageText(25));
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::BindInternetLibrary() {
  services_.BindInternetLibrary(*this);
  return StepResult::Continue;
}

// UnregisterHotKey gives the key back by the same kHotKeyId, so the two calls must agree on it.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::RegisterHotKey() {
  services_.RegisterHotKey(kHotKeyId, 121);  // F10
  return StepResult::Continue;
}

// ---------------------------------------------------------------- InitGame

TDlg_Zarvelune::StepResult TDlg_Zarvelune::MarkGameSetUp() {
  // Set before anything in this stage can throw, so a set-up that failed halfway is not started
  // again by another FormShow.
  gameSetUp_ = true;
  if (services_.KernelExists()) {
    ShowError(-1, 23);
    throw EMainForm(MessageText(23));
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::SwitchPlayAVIOff() {
  options_.Options.PlayAVI = 0;
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateSound() {
  try {
    services_.CreateSound();
  } catch (const std::exception& e) {
    AppException(e);  // the game runs silent
  }
  return StepResult::Continue;
}

// Not caught, unlike a failure of the sound: the steps that follow need a kernel, so an exception
// here must end the stage.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateKernel() {
  services_.CreateKernel(TimerInterval);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::SetSoundRegistryCallbacks() {
  services_.SetSoundRegistryCallbacks();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::FillLevelStreamHeader() {
  levelStreamHeader_ = TLevelStreamHeader{};
  levelStreamHeader_.Version = kInterfaceStreamVersion;
  levelStreamHeader_.SetClassArchiveName({});
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::BuildInterface() {
  // Locate also moves the archive to the definition, and the first interface step reads from that
  // place. Nothing may move the archive between this test and BuildMenuPanels.
  if (!mainArchive_->Locate("Forms", "GPInterface")) {
    ShowError(-1, 2, "BIF");
    return StepResult::Continue;
  }
  try {
    // An exception skips the rest of the table including StartKernel, its last step, so the kernel
    // is not started over a half-built interface.
    RunSteps(kInterfaceSteps);
  } catch (const std::exception& e) {
    ShowError(-1, 2, "BIF");
    AppException(e);
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::BuildMenuPanels() {
  // The reader starts at the definition's entry, where the lookup above left the archive.
  services_.BuildMenuPanels(*mainArchive_, *this);
  return StepResult::Continue;
}

// Passes a reference only: mainArchive_ remains the owner and is closed in SaveCFG, so the kernel
// must not free it.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::GiveKernelMainArchive() {
  services_.GiveKernelMainArchive(*mainArchive_);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateMap() {
  services_.CreateMap();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::WireKernelEvents() {
  services_.WireKernelEvents(*this);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateMusicPlayer() {
  services_.CreateMusicPlayer(*this);
  return StepResult::Continue;
}

// Stands after the sound, the kernel and the music player have been made, because the records are
// applied to live objects through ConfigDevices. SaveCFG later passes the same config_.
TDlg_Zarvelune::StepResult TDlg_Zarvelune::LoadCFG() {
  try {
    ::LoadCFG(mainArchive_.get(), services_.ConfigDevices(), config_,
              [this](const std::string& tag, const std::string& text) { WriteLog(tag, text); });
  } catch (const std::exception& e) {
    // Without the records the objects keep their built-in settings.
    AppException(e);
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::EnterInterfaceOnlyCondition() {
  services_.EnterInterfaceOnlyCondition();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateMouseSprite() {
  services_.CreateMouseSprite();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CopyViewOrigin() {
  services_.CopyViewOrigin();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ShowLogoOrMainPanel() {
  services_.ShowLogoOrMainPanel();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::PutMouseAtCentre() {
  services_.PutMouse(kScreenWidth / 2, kScreenHeight / 2);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::CreateDifficultyField() {
  services_.CreateDifficultyField();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::StartKernel() {
  services_.StartKernel();
  return StepResult::Continue;
}

// ---------------------------------------------------------------- FormDestroy
// Every step runs whatever happened at start-up, so options and configuration are saved
// and the desktop restored also after a fatal error.

TDlg_Zarvelune::StepResult TDlg_Zarvelune::WriteEndSession() {
  // A start-up that ended before the guard ran still keeps what it logged.
  log_.Release(true);
  WriteLog(kEndSessionTag, DateTimeText());
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::ShutDownInternetLibrary() {
  // Only a library that is both present and bound is shut down. A failure is logged and not passed
  // on, since the steps that save the player's settings come next.
  if (options_.Options.LibraryPresent && InternetLibraryBound) {
    try {
      services_.ShutDownInternetLibrary();
    } catch (const std::exception& e) {
      AppException(e);
    }
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::SaveCFG() {
  try {
    // Saving needs both an archive to write to and the kernel. When start-up broke off before
    // InitGame there is no kernel, and the stored records are left as they are.
    if (mainArchive_ && services_.KernelExists())
      ::SaveCFG(mainArchive_, services_.ConfigDevices(), config_,
                [this](const std::string& tag, const std::string& text) { WriteLog(tag, text); });
  } catch (const std::exception& e) {
    AppException(e);
  }
  // Stands outside the try block, so the archive is closed also when saving was skipped or failed.
  // From here on GPWinMessage finds no archive to read its texts from.
  mainArchive_.reset();  // closed for good
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::SaveOptionsProject() {
  // Options never read would be written back as defaults over the player's.
  if (optionsLoaded_) options_.SaveOptionsProject(runLanguage_);
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::UnregisterHotKey() {
  // An exception let through here would keep FreeObjects and the steps after it from running.
  try {
    services_.UnregisterHotKey(kHotKeyId);
  } catch (const std::exception& e) {
    AppException(e);
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::FreeObjects() {
  // The kernel and the remaining objects are freed in separate try blocks, so a failure in the
  // first does not leave the others unfreed.
  try {
    services_.FreeKernel();
  } catch (const std::exception& e) {
    AppException(e);
  }
  musicList_.reset();
  try {
    services_.FreeRemainingObjects();
  } catch (const std::exception& e) {
    AppException(e);
  }
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::FreePrizeTables() {
  services_.FreePrizeTables();
  return StepResult::Continue;
}

TDlg_Zarvelune::StepResult TDlg_Zarvelune::RunUpdateFiles() {
  // Any other value, such as the 0 set at start-up, opens nothing.
  if (UpdatePending == 1) {
    try {
      services_.RunUpdateFiles(UpdateFolder, UpdateFiles);
    } catch (const std::exception& e) {
      AppException(e);
    }
  }
  return StepResult::Continue;
}

// ---------------------------------------------------------------- window events

void TDlg_Zarvelune::FormActivate() {
  // While a message box or a Windows dialog is up the player needs the system cursor to answer it,
  // so activating the window must not hide it then.
  if (!MessageBoxOpen && !WindowsDialogShown) services_.HideSystemCursor();
}

// Looks up title and text by number and run language, fills in the arguments and returns the box's
// answer. With number 10 and a language EN the names would be Title_Message_10_EN and
// Message_10_EN. Any standard exception on the way is logged and turned into 0, which Close1Click
// takes to mean that no box could be shown.
int32_t TDlg_Zarvelune::GPWinMessage(int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>& args) {
  try {
    std::string title, text;
    if (mainArchive_) {
      title = mainArchive_->ReadString("Strings", plat::Format("Title_Message_%D_%S", {n, runLanguage_}));
      text = mainArchive_->ReadString("Strings", plat::Format("Message_%D_%S", {n, runLanguage_}));
    }
    // Number 15 uses neither args nor the text read above; its text is put together from the
    // product, version and company names.
    if (n == 15) {
      // The version line in the run's language, as the credits give it.
      std::string line = "Version %S";
      if (mainArchive_) {
        try {
          const std::string local = mainArchive_->ReadString("Strings", plat::Format("Version_%S", {runLanguage_}));
          // A translated line without %S would have no place for the version number, so the
          // built-in line is kept instead.
          if (local.find("%S") != std::string::npos) line = local;
        } catch (const std::exception&) {
        }
      }
      text = version_.product + "\r\n\r\n" + plat::Format(line, {version_.version}) + "\r\n\r\n" +
             version_.company + "\r\n\r\n";
    } else {
      std::vector<plat::FormatArg> values(args.begin(), args.end());
      try {
        text = plat::Format(text, std::span<const plat::FormatArg>(values));
      } catch (const std::exception&) {
        // A text that does not take the arguments is shown as it is.
      }
    }
    return ShowGPMessage(*this, title, text, n, image, buttons, mainArchive_.get());
  } catch (const std::exception& e) {
    WriteLog("GPWinMessage", plat::Format("%S:%S", {ExceptionClassName(e), e.what()}));
    return 0;
  }
}

void TDlg_Zarvelune::HideGameCursor() { services_.HideGameCursor(); }
void TDlg_Zarvelune::ShowGameCursor() { services_.ShowGameCursor(); }
bool TDlg_Zarvelune::CheckConnection() { return services_.CheckConnection(); }
void TDlg_Zarvelune::RequestTerminate() { services_.RequestTerminate(); }
std::string TDlg_Zarvelune::ResourceDir() { return services_.ResourceDir(); }

void TDlg_Zarvelune::FormKeyDown(uint16_t& key, uint8_t shift) {
  if (!services_.KernelExists()) return;
  // The kernel is given the key before the pause test, so Pause and P reach it as well.
  services_.KernelKeyDown(key, shift);
  constexpr uint16_t kPauseKey = 19;
  constexpr uint16_t kPKey = 80;
  // GameInProgress lets the key work during a game even when the kernel's condition is not 0. The
  // test is on key codes and ignores shift, so P works with or without it.
  if ((services_.KernelCondition() == 0 || GameInProgress) && (key == kPauseKey || key == kPKey))
    services_.TogglePause();
}

void TDlg_Zarvelune::OnPowerBroadcast(int32_t eventCode) {
  constexpr int32_t kQuerySuspend = 0;
  constexpr int32_t kSuspend = 4;
  // The query may not come before every suspend, so the suspend event is answered too. Other power
  // events are ignored here.
  if (eventCode == kQuerySuspend || eventCode == kSuspend) services_.MinimizeWindow();
}

void TDlg_Zarvelune::Close1Click() {
  // A question already up answers for itself.
  if (WindowsDialogShown) return;
  const int32_t answer = GPWinMessage(10, 10, 1, {});
  // An answer of 1 ends the program, 0 means the question still has to be put another way, and
  // anything else means the player stays.
  if (answer == 1) services_.RequestTerminate();
  if (answer != 0) return;
  // No skinned box could be shown: the menus' question, and before the menus exist there is
  // nothing to confirm with.
  if (services_.KernelExists()) {
    services_.AskToLeave();
    return;
  }
  services_.RequestTerminate();
}

void TDlg_Zarvelune::RestoreFromTray() {
  services_.ShowWindowNormally();
  services_.ClearKernelPause();
  // Music that was not playing before stays silent, and without a kernel the music is not touched.
  if (services_.KernelExists() && services_.MusicWasPlaying()) services_.ResumeMusic();
  services_.DisableTrayIcon();
}

void TDlg_Zarvelune::MusicEnded(uint8_t interrupted) {
  // A track stopped on purpose (a new one, a pause) must not start the next one.
  if (interrupted == 0 && services_.KernelExists()) services_.PlayNextTrack();
}

void TDlg_Zarvelune::KernelResume() {
  if (services_.KernelExists() && services_.MusicWasPlaying()) services_.ResumeMusic();
}

void TDlg_Zarvelune::KernelSuspend() {
  if (!services_.KernelExists()) return;
  if (services_.MusicWasPlaying()) services_.PauseMusicIfPlaying();
  // TogglePause works in both directions, so it is called only in condition 0. KernelResume brings
  // back just the music and does not lift this pause.
  if (services_.KernelCondition() == 0) services_.TogglePause();
}
