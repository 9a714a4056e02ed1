#include "game/game_services.h"

#include <exception>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/mouse.h"
#include "engine/interface/form.h"
#include "engine/interface/interfaces_stream.h"
#include "engine/interface/widget_services.h"
#include "engine/core/object_tuning.h"
#include "engine/core/phantom.h"
#include "engine/core/weapon.h"
#include "engine/core/program_services.h"
#include "engine/media/music.h"
#include "engine/media/sound.h"
#include "engine/media/surface.h"
#include "engine/media/timer.h"
#include "engine/media/tool_unit.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/save_file.h"
#include "engine/resources/sound_registry.h"
#include "engine/resources/system_helpers.h"
#include "engine/resources/utils.h"
#include "game/game_state_record.h"
#include "game/internet_binding.h"
#include "game/update_dialog.h"
#include "game/draw_option.h"
#include "game/gp_message.h"
#include "game/main_form.h"
#include "game/tray_icon.h"
#include "game/menu_panels.h"
#include "game/scrambled_texts.h"
#include "game/system_checks.h"
#include "game/object_handlers.h"
#include "game/quick_play.h"
#include "game/save_load.h"
#include "game/writable_data.h"
#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace {

// Version text of the sound layer as the configuration's effects gate reads it.
constexpr const char* kSoundLibraryVersion = "4.09.00.0904";

}  // namespace

TGameServices::TGameServices() { devices_.SoundVersion = kSoundLibraryVersion; }

TGameServices::~TGameServices() {
  FreeKernel();
  FreeRemainingObjects();
  internet_.reset();
  ReleaseOwnRegistry();
  instance_.reset();
  SetResourceDataDir({});
}

// ---------------------------------------------------------------- first stage

void TGameServices::HideSystemCursor() {
  // The game draws its own cursor sprite.
  plat::ShowSystemCursor(false);
}

void TGameServices::RegisterTaskBarRestore() {
  // Nothing to restore here: full screen never hides the desktop's panels for good.
}

void TGameServices::InstallExceptionHandler(TDlg_Zarvelune& form) {
  form_ = &form;
  plat::App().SetExceptionHandler([&form](std::exception_ptr e) { form.AppException(e); });
}

void TGameServices::ReadMouseParameters() { mouseParams_ = GetMouseParams(); }

void TGameServices::BuildSineTables() {
  InitSinTable();
  InitCosTable();
}

bool TGameServices::CheckSingleInstance(const std::string& guardName, const std::string& folder) {
  instance_ = std::make_unique<plat::SingleInstance>(guardName, folder);
  if (!instance_->Acquire()) {
    // A lock that could not be made leaves this copy running unguarded. A lock held by
    // another copy ends this one, whether or not the other answers.
    if (!instance_->HeldByAnother()) return true;
    instance_->SendToRunning("restore");
    return false;
  }
  // A message can be served after these services are gone (its task waits in the main loop).
  instance_->Listen([this, alive = std::weak_ptr<int>(alive_)](const std::string& message) {
    if (alive.expired()) return;
    if (message == "restore" && form_) form_->RestoreFromTray();
    if (message == "terminate") RequestTerminate();
  });
  return true;
}

void TGameServices::CreateTrayIcon(TDlg_Zarvelune& form) {
  trayIcon_ = std::make_unique<TTrayIcon>();
  trayIcon_->SetIcon(kApplicationIcon);
  trayIcon_->OnClick = [&form](TTrayIcon*) { form.TrayIconClick(); };
}

void TGameServices::DisableTrayIcon() {
  if (trayIcon_) trayIcon_->SetEnabled(false);
}

void TGameServices::HideGameCursor() {
  gameCursorHidden_ = false;
  if (!kernel_ || kernel_->Mouse == nullptr) return;
  auto* mouse = dynamic_cast<TGPMouse*>(kernel_->Mouse);
  if (mouse == nullptr) return;
  gameCursorHidden_ = (mouse->KindFlags & 0x80000) == 0;
  mouse->Hide();
}

void TGameServices::ShowGameCursor() {
  // Back only when it was showing: during play the sprite stays hidden.
  if (!gameCursorHidden_ || !kernel_) return;
  gameCursorHidden_ = false;
  if (auto* mouse = dynamic_cast<TGPMouse*>(kernel_->Mouse)) mouse->Show(nullptr, 0);
}

void TGameServices::CreateDisplay() {
  display_ = std::make_unique<TGPDraw>();
  display_->SetPlacement(0);
}

void TGameServices::InitializeDisplay(TDrawOwner& owner, bool fullScreen) {
  if (fullScreen)
    display_->InitFullScreen(&owner, TDlg_Zarvelune::kScreenWidth, TDlg_Zarvelune::kScreenHeight, 16);
  else
    display_->InitWindowed(&owner, TDlg_Zarvelune::kScreenWidth, TDlg_Zarvelune::kScreenHeight);
  // Dialogs over the game take it out of full screen while they are up.
  if (display_->HasWindow()) plat::SetDialogOwnerDisplay(&display_->Window());
  // The window is black from its making until the kernel draws its first frame (at the end
  // of start-up): sending a black frame here as well would only cost time.
  display_->FillBack(0);
  // The keys come to the game from the start, with or without a window manager to give them.
  if (display_->HasWindow()) display_->Window().TakeFocus();
}

std::string TGameServices::CheckSystem(TDlg_Zarvelune& form) {
  const std::string language = RunSystemChecks(form, QuerySystemFacts());
  try {
    input_ = std::make_unique<plat::TDXInput>();
  } catch (const std::exception& e) {
    input_.reset();
    form.WriteLog("TDXInput.Create", plat::Format("%S:%S", {ExceptionClassName(e), e.what()}));
  }
  devices_.Input = input_.get();
  return language;
}

void TGameServices::SetApplicationTitle(const std::string& /*title*/) {
  // The window's caption is the form's; there is no separate task-bar title here.
}

void TGameServices::ResetSpecialObjectCounters() {
  WorldTuning.SpecialsByBall1 = 0;
  WorldTuning.SpecialsByBall2 = 0;
  WorldTuning.SpecialsOther = 0;
}

void TGameServices::SetDefaultPlayerName(const std::string& name) {
  // The game-state record holds at most 21 bytes of the name.
  defaultPlayerName_ = name.substr(0, 21);
}

void TGameServices::CreateSaveArchive(const TWritableDataPlace& place) {
  auto log = [this](const std::string& tag, const std::string& text) {
    if (form_) form_->WriteLog(tag, text);
  };
  saveArchivePath_ = ::CreateSaveArchive(ResourceDir(), DecodeText(scrambled::kSaveArchiveName), place, log);
  // The other files the run writes (previews, screenshots) go where the save archive went:
  // beside the program, or the player's own folder for a read-only install.
  SetResourceDataDir(saveArchivePath_.empty() ? std::string() : plat::ExtractFilePath(saveArchivePath_));
}

void TGameServices::ResetPlayCounters() { WorldTuning.PaddleHits = 0; }

std::string TGameServices::ResourceDir() {
  if (ResourceDirs().ResourceDir.empty()) InitResourceDirs();
  return ResourceDirs().ResourceDir;
}

void TGameServices::LoadClassLists(TGPResource& mainArchive) { ::LoadClassLists({}, &mainArchive); }

void TGameServices::BindInternetLibrary(TDlg_Zarvelune& form) {
  TInternetBinding::THost host;
  host.Log = [&form](const std::string& tag, const std::string& text) { form.WriteLog(tag, text); };
  host.ArchiveString = [&form](const std::string& item) {
    TGPResource* archive = form.MainArchive();
    return archive != nullptr ? archive->ReadString("Strings", item) : std::string();
  };
  host.RequestTerminate = [this, &form] {
    // An accepted download ends the run; the files are opened as it closes.
    form.UpdatePending = internet_->UpdatePending;
    form.UpdateFiles = internet_->UpdateFiles;
    form.UpdateFolder = internet_->UpdateFolder;
    RequestTerminate();
    form.SetClosing();
  };
  host.Message = [&form](int32_t n, int32_t image, int32_t buttons, const std::vector<std::string>& args) {
    return form.GPWinMessage(n, image, buttons, args);
  };
  host.ShowUpDate = [&form](TInternetBinding& binding) {
    const auto text = [&form](int32_t n) {
      TGPResource* archive = form.MainArchive();
      return archive != nullptr
                 ? archive->ReadString("Strings", plat::Format("Message_%D_%S", {n, form.RunLanguage()}))
                 : std::string();
    };
    return ShowUpDate(*binding.Library(), text(20), text(21));
  };
  host.RunProgram = [](const std::string& program, const std::vector<std::string>& args) {
    return plat::ShellRun(program, args);
  };
  host.Open = [](const std::string& target) { return plat::ShellOpen(target); };
  // A run with a registry store of its own (tests, the simulator) finds the library's
  // registration there too, so it sees what that store says and nothing of the player's.
  if (!form.Places().registryDatabase.empty()) {
    plat::Registry::SetDefaultDatabasePath(form.Places().registryDatabase);
    ownRegistry_ = true;
  }
  internet_ = std::make_unique<TInternetBinding>(std::move(host), form.Options().Options.LibraryPresent);
  TInternetBinding::TSettings settings;
  settings.Language = form.RunLanguage();
  settings.ProductName = form.Version().product;
  settings.CompanyName = form.Version().company;
  settings.ProgramDir = form.ProgramDirectory();
  settings.Version = form.Options().CurrentVersion;
  settings.Host = form.Options().ServiceHost;
  settings.CheckInternet = form.Options().Options.CheckInternet != 0;
  settings.AutoUpDate = form.Options().Options.AutoUpDate != 0;
  settings.DateLastUpData = form.Options().DateLastUpData;
  settings.Today = plat::Date();
  // The page and the downloads stay beside the program where it may write there, as the
  // other data files do.
  settings.Place = form.Places().writableData;
  internet_->Bind(settings);
  form.InternetLibraryBound = internet_->Present();
}

bool TGameServices::CheckConnection() { return internet_ && internet_->CheckConnection(); }

void TGameServices::ShutDownInternetLibrary() {
  if (internet_) internet_->ShutDown();
}

void TGameServices::ReleaseOwnRegistry() {
  if (!ownRegistry_) return;
  plat::Registry::SetDefaultDatabasePath("");
  ownRegistry_ = false;
}

void TGameServices::RegisterHotKey(int32_t /*id*/, int32_t /*virtualKey*/) {
  // F10 reaches the form as an ordinary key of its window; nothing is grabbed system-wide.
  hotKeyRegistered_ = true;
}

// ---------------------------------------------------------------- second stage

bool TGameServices::KernelExists() { return kernel_ != nullptr; }

void TGameServices::CreateSound() {
  void* window = display_ && display_->HasWindow() ? &display_->Window() : nullptr;
  sound_ = std::make_unique<TDirectSound>(window, 1, 16);
  sound_->Set3DMapping(400, 300, 0.0075, -0.01, 0.0, 0);
}

void TGameServices::CreateKernel(int32_t timerIntervalMs) {
  if (timerIntervalMs < 0) throw plat::ERangeError("Range check error");
  // Phantoms and weapons come from their own pools, which the kernel reaches once installed.
  InstallEffects();
  InstallWeapons();
  // Forms are stepped, hovered and given keys, and the mouse sprite answers for the cursor.
  kernelServices_ =
      std::make_unique<TWidgetKernelServices<TMouseKernelServices<TGPProgramServices>>>(display_.get(), sound_.get());
  kernel_ = std::make_unique<TGPKernel>(display_.get(), input_.get(), sound_.get(), kernelServices_.get());
  if (kernel_->Timer) kernel_->Timer->SetInterval(timerIntervalMs);
  devices_.Kernel = kernel_.get();
}

void TGameServices::SetSoundRegistryCallbacks() {
  if (TDXRegisterSound* registry = kernel_->SoundRegistry) {
    registry->OnMapWaveId = [](TDXRegisterSound* sender, int32_t classId, int32_t soundNumber) {
      return sender->MapByClassGroup(classId, soundNumber);
    };
  }
}

void TGameServices::BuildMenuPanels(TGPResource& mainArchive, TDlg_Zarvelune& form) {
  TMenuHost host;
  host.Log = [&form](const std::string& tag, const std::string& text) { form.WriteLog(tag, text); };
  host.Rules = [this] { return rules_.get(); };
  host.CloseProgram = [this] { RequestTerminate(); };
  host.OpenHelp = [this, &form] {
    // The HTML help, else the plain-text one of the run's language. The desktop may refuse
    // either only after a while (no browser found): the refusal then goes on from there.
    const std::string dir = plat::IncludeTrailingSlash(form.ProgramDirectory());
    const std::string text = plat::Format("%S/%S_%S.%S", {"Help", form.Version().product, form.RunLanguage(), "TXT"});
    const std::string bothFailed = "<Help> Index.htm, " + text;
    const std::weak_ptr<int> alive = alive_;
    auto tellLater = [this, alive, bothFailed] {
      if (!alive.expired() && menus_) menus_->HelpNotOpened(bothFailed);
    };
    // Later the menus (gone with the kernel) may be gone: then nobody is told.
    auto htmlFailedLater = [this, alive, dir, text, bothFailed, tellLater] {
      if (alive.expired() || !menus_) return;
      if (plat::ShellOpen(dir + text, tellLater) < 32) menus_->HelpNotOpened(bothFailed);
    };
    if (plat::ShellOpen(dir + plat::Format("%S.%S", {"Index", "htm"}), htmlFailedLater) >= 32) return std::string();
    form.ShowError(2, 4, "<Help> Index.htm");
    if (plat::ShellOpen(dir + text, tellLater) >= 32) return std::string();
    form.ShowError(2, 4, "<Help> " + text);
    return bothFailed;
  };
  host.ShowDrawOptions = [this, &form] {
    // In full screen the game stands still while the dialog is up.
    const bool fullScreen = display_ && display_->HasWindow() && display_->Window().FullScreen();
    const bool wasPaused = kernel_ && kernel_->Paused;
    if (fullScreen && kernel_) kernel_->Paused = true;
    struct Resume {
      TGPKernel* kernel;
      bool fullScreen, wasPaused;
      ~Resume() {
        if (fullScreen && kernel) kernel->Paused = wasPaused;
      }
    } resume{kernel_.get(), fullScreen, wasPaused};
    ShowDrawOption(form);
  };
  host.MainArchive = &mainArchive;
  host.Language = form.RunLanguage();
  host.ResourceDir = ResourceDir();
  host.DataDir = ResourceDirs().DataDir;
  host.ProductName = form.Version().product;
  host.Version = form.Version().version;
  host.Copyright = form.Version().company;
  host.InternetLibrary = form.InternetLibraryBound;
  if (internet_ && form.InternetLibraryBound) {
    host.ShowLocalTopList = [this] { internet_->ShowLocalTopList(); };
    host.CheckForUpdates = [this, &form] { internet_->UpDataClick(form.Options().Options.AutoUpDate); };
  }
  host.ConfigDevices = &devices_;
  host.Config = &form.ConfigState();
  menus_ = std::make_unique<TMenuPanels>(*kernel_, std::move(host));
  menus_->PlayerName = defaultPlayerName_;
  TSaveLoadHost saveHost;
  saveHost.Log = [&form](const std::string& tag, const std::string& text) { form.WriteLog(tag, text); };
  saveHost.Rules = [this] { return rules_.get(); };
  saveHost.MainArchive = &mainArchive;
  saveHost.Language = form.RunLanguage();
  saveHost.ResourceDir = ResourceDir();
  saveHost.DataDir = ResourceDirs().DataDir;
  saveHost.ArchivePath = saveArchivePath_;
  saveLoad_ = std::make_unique<TSaveLoad>(*kernel_, *menus_, std::move(saveHost));
  menus_->SetSaveLoad(saveLoad_.get());
  // A definition that cannot be read raises (the form reports it) and leaves no panel.
  if (!menus_->BuildPanels(mainArchive))
    form.WriteLog("BuildMenuPanels", "the main archive holds no menu panels");
}

void TGameServices::GiveKernelMainArchive(TGPResource& mainArchive) {
  kernel_->MainArchive = &mainArchive;
  if (kernel_->SoundRegistry) kernel_->SoundRegistry->LoadWaveList(&mainArchive);
}

void TGameServices::CreateMap() {
  // 64-pixel cells, a 9 x 9 grid seen whole, origin 48, 34, cells not drawn.
  kernel_->SetMap(new TGPMap(kernel_.get(), false, 48, 34, 9, 9, 9, 9, 64));
}

void TGameServices::WireKernelEvents(TDlg_Zarvelune& form) {
  // In the order the rules expect them bound; the level flow's own handlers join when the
  // level set is loaded.
  kernel_->OnDestroy = ObjectHandlers::Nothing;
  kernel_->OnCheckVelocity = ObjectHandlers::KernelCheckVelocity;
  kernel_->SetOnActivate([&form](TGPTimer*) { form.KernelResume(); });
  kernel_->SetOnDeactivate([&form](TGPTimer*) { form.KernelSuspend(); });
  kernel_->OnEventLog = [&form](TGPKernel*, const std::string& name, const std::string& msg) {
    form.WriteLog(name, msg);
  };
  TRulesHost host;
  host.Log = [&form](const std::string& tag, const std::string& text) { form.WriteLog(tag, text); };
  host.FatalError = [&form](int32_t number, const std::string& insert) { form.ShowError(-1, number, insert); };
  host.CloseProgram = [this] { RequestTerminate(); };
  host.SaveScreenshot = [this](const std::string& fileName) {
    if (!display_ || !display_->Primary) throw plat::Exception("no primary surface");
    plat::ForceDirectories(plat::ExtractFilePath(fileName));
    display_->Primary->SaveToFile(fileName);
  };
  host.GameInProgressChanged = [this, &form](bool inProgress) {
    const bool started = inProgress && !form.GameInProgress;
    form.GameInProgress = inProgress;
    if (started && menus_) menus_->GameStarted();
  };
  // The name typed on the new-game panel, else the one of the start-up.
  host.PlayerName = [this] {
    return menus_ && !menus_->PlayerName.empty() ? menus_->PlayerName : defaultPlayerName_;
  };
  host.TopListLeader = [this](std::string& name, std::string& score) {
    return internet_ && internet_->LocalTopListLeader(name, score);
  };
  host.GameEnded = [this] {
    if (!internet_ || !internet_->Present() || !rules_) return;
    TGameStateRecord record;
    GameStateFromFields(rules_->GameState(), record);
    internet_->InsertToList(record, MinCountForTopList);
  };
  host.MainArchive = form.MainArchive();
  host.Language = form.RunLanguage();
  host.ResourceDir = ResourceDir();
  host.LevelStarted = [this] {
    if (saveLoad_) saveLoad_->SaveLevelSnapshot();
  };
  quickPlay_ = std::make_unique<TQuickPlayDisplay>([this] { StartQuickPlay(); });
  IGameDisplay* display = quickPlay_.get();
  if (menus_ && menus_->HasMainPanel()) display = menus_.get();
  rules_ = std::make_unique<TGameRules>(*kernel_, std::move(host), display);
  rules_->Wire();
  if (auto rulesInput = kernel_->OnPollInput) {
    kernel_->OnPollInput = [this, rulesInput](TGPKernel* sender, plat::TDXInputStates& states) {
      rulesInput(sender, states);
      PollMenuInput();
    };
  }
}

void TGameServices::CreateMusicPlayer(TDlg_Zarvelune& form) {
  kernel_->CreateMusic([&form](TGPMidi*, uint8_t interrupted) { form.MusicEnded(interrupted); });
  kernel_->SetMusicAutoPlay(true);
  kernel_->SetMusicRepeat(true);
}

void TGameServices::EnterInterfaceOnlyCondition() { kernel_->SetCondition(TConditionKernel::InterfaceOnly); }

void TGameServices::CreateMouseSprite() {
  auto* mouse = new TGPMouse(kernel_.get(), 1);
  // Hidden until a panel shows it.
  mouse->SetKind(0x80000);
  kernel_->SetMouse(mouse);
}

void TGameServices::PollMenuInput() {
  if (!kernel_ || !input_) return;
  if (auto* mouse = dynamic_cast<TGPMouse*>(kernel_->Mouse)) {
    // A click is the press: holding the button does not click again.
    const bool down = input_->Mouse.Buttons(0) || input_->Mouse.Buttons(1);
    if (down && !mouseWasDown_) mouse->MouseDown(input_->Mouse.Buttons(0) ? 0 : 1);
    if (!down && mouseWasDown_) mouse->MouseUp();
    mouseWasDown_ = down;
  }
  // Panels take a key when it is released, as the game's own keys are. A key pressed while a
  // control had the focus is the control's, also when it ended the control's editing (Enter
  // on a grid's editor must not go on to press the panel's Ok as well).
  const bool focused = kernel_->FocusedControl != nullptr;
  const bool controlTakesKeys = focused || focusedAtLastPoll_;
  focusedAtLastPoll_ = focused;
  const plat::TDXInputStates now = input_->States();
  if (!now.Empty()) {
    const plat::TDXInputStates fresh = now - menuKeys_ - controlKeys_;
    if (controlTakesKeys)
      controlKeys_ |= fresh;
    else
      menuKeys_ |= fresh;
    return;
  }
  controlKeys_.Clear();
  if (menuKeys_.Empty()) return;
  const plat::TDXInputStates released = menuKeys_;
  menuKeys_.Clear();
  const TConditionKernel condition = kernel_->GetCondition();
  if (condition != TConditionKernel::InterfaceOnly && condition != TConditionKernel::FormOverGame) return;
  TGPStructure* active = kernel_->ActiveForm;
  if (active != nullptr && active->Visible && active->OnDXKeyDown && kernel_->FocusedControl == nullptr)
    active->OnDXKeyDown(active, released);
}

void TGameServices::CopyViewOrigin() {
  kernel_->ViewLeft = display_->GetViewLeft();
  kernel_->ViewTop = display_->GetViewTop();
}

void TGameServices::ShowLogoOrMainPanel() {
  if (menus_ && menus_->HasMainPanel()) {
    if (kernel_->OpenForm("Logo", nullptr, 4)) return;
    menus_->ShowMainPanel(nullptr, 4);
    return;
  }
  StartQuickPlay();
}

void TGameServices::StartQuickPlay() {
  if (!rules_ || !kernel_) return;
  const std::string levelSet = TQuickPlayDisplay::FirstLevelSet(ResourceDir());
  if (levelSet.empty()) {
    if (form_) form_->WriteLog("QuickPlay", "no level set in " + ResourceDir());
    return;
  }
  if (form_ && !quickPlayActive_) form_->WriteLog("QuickPlay", "no main panel: starting " + levelSet);
  quickPlayActive_ = true;
  rules_->NewGame(levelSet, 1);
}

void TGameServices::PutMouse(int32_t x, int32_t y) {
  kernel_->SetMouseX(x);
  kernel_->SetMouseY(y);
}

void TGameServices::CreateDifficultyField() {
  kernel_->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldDifficulty);
  FieldDifficulty->SetValue(int32_t{1});
}

void TGameServices::StartKernel() {
  // What start-up queued (the show of the logo or of the main panel) runs now and the screen
  // is drawn once: the first frame has the picture instead of coming two ticks later.
  kernel_->ExecuteCommands();
  try {
    if (kernel_->Services().RestoreSurfaces()) kernel_->Draw(true);
  } catch (const std::exception& e) {
    kernel_->EventLog("Draw", e.what());
  }
  kernel_->Services().Flip();
  kernel_->Start();
}

// ---------------------------------------------------------------- errors

bool TGameServices::SuspendFrameTimer() {
  if (!kernel_ || !kernel_->Timer) return false;
  return kernel_->Timer->Enabled.exchange(false);
}

void TGameServices::ResumeFrameTimer() {
  if (kernel_ && kernel_->Timer) kernel_->Timer->Enabled.store(true);
}

void TGameServices::LeaveFullScreen() {
  if (display_ && display_->HasWindow()) display_->ApplyDisplayMode(false);
}

void TGameServices::ShowFatalMessageBox(const std::string& caption, const std::string& text) {
  plat::ShowFatalError(display_ && display_->HasWindow() ? &display_->Window() : nullptr, caption, text);
}

void TGameServices::RequestTerminate() { plat::App().Terminate(); }

void TGameServices::AskToLeave() {
  // The menus' exit question; without menus there is nobody to ask.
  if (menus_ && kernel_) {
    menus_->ProgramExit(nullptr);
    return;
  }
  RequestTerminate();
}

// ---------------------------------------------------------------- shutdown

void TGameServices::UnregisterHotKey(int32_t /*id*/) { hotKeyRegistered_ = false; }

void TGameServices::FreeKernel() {
  devices_.Kernel = nullptr;
  if (rules_) rules_->Unwire();
  kernel_.reset();
  menus_.reset();
  saveLoad_.reset();
  rules_.reset();
  kernelServices_.reset();
}

void TGameServices::FreeRemainingObjects() {
  // The form's handler must not outlive the form.
  if (form_) plat::App().SetExceptionHandler(nullptr);
  form_ = nullptr;
  trayIcon_.reset();
  plat::SetDialogOwnerDisplay(nullptr);
  display_.reset();
  devices_.Input = nullptr;
  input_.reset();
  sound_.reset();
  FreeGPMessageDialog();
}

void TGameServices::RunUpdateFiles(const std::string& folder, const std::string& files) {
  // Only a bound library downloads anything.
  if (internet_) internet_->OpenDownloadedFiles(folder, files);
}

// ---------------------------------------------------------------- window events

void TGameServices::KernelKeyDown(uint16_t& key, uint8_t shift) {
  if (kernel_) kernel_->KeyDown(nullptr, key, shift);
}

int32_t TGameServices::KernelCondition() {
  return kernel_ ? static_cast<int32_t>(kernel_->GetCondition()) : -1;
}

void TGameServices::TogglePause() {
  if (menus_ && kernel_ && kernel_->FindChild("Pause") != nullptr) {
    menus_->TogglePause();
    return;
  }
  // Without the pause panel the kernel's own switch stops and restarts the tick's work.
  if (kernel_) kernel_->Paused = !kernel_->Paused;
}

bool TGameServices::MusicWasPlaying() {
  // Music switched on with a piece open: playing, or paused by the focus going away.
  TGPMidi* music = kernel_ ? kernel_->Music : nullptr;
  return music != nullptr && kernel_->SoundState.MusicAvailable && music->Enabled && music->Opened;
}

void TGameServices::ResumeMusic() {
  TGPMidi* music = kernel_ ? kernel_->Music : nullptr;
  if (music != nullptr && music->GetMode() == mmPaused) music->Play();
}

void TGameServices::PauseMusicIfPlaying() {
  if (kernel_ && kernel_->Music) kernel_->Music->PauseIfPlaying();
}

void TGameServices::MinimizeWindow() {
  if (display_ && display_->HasWindow()) display_->Window().Minimize();
}

void TGameServices::ShowWindowNormally() {
  if (display_ && display_->HasWindow()) display_->Window().ShowNormally();
}

void TGameServices::PlayNextTrack() {
  if (kernel_) kernel_->UpdateMusic();
}

void TGameServices::ClearKernelPause() {
  if (kernel_) kernel_->Paused = false;
}
