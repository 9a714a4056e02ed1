// The start-up services of the running program: the display, the input, sound and kernel
// objects and what the form's start-up and shutdown ask of them, on the engine and platform
// classes. The main form decides the order; this unit only does each step's work.
//
// Owns: the display (TGPDraw), the input object, the sound object, the kernel (with its
// map and mouse sprite), the game rules on it and the kernel's services, in the order the shutdown frees them:
// kernel and its services first, then display, input and sound; and the single-instance
// guard for the whole run.
#pragma once

#include <memory>
#include <string>

#include "engine/media/draw.h"
#include "game/game_rules.h"
#include "game/live_config_devices.h"
#include "game/startup_services.h"
#include "platform/input.h"
#include "platform/sysinfo.h"

class TGPKernel;
class TDirectSound;
class TGPProgramServices;
namespace plat {
class TDXInput;
class SingleInstance;
}

class TQuickPlayDisplay;
class TTrayIcon;
class TMenuPanels;
class TInternetBinding;
class TSaveLoad;

class TGameServices : public TStartupServices {
 public:
  TGameServices();
  ~TGameServices() override;
  TGameServices(const TGameServices&) = delete;
  TGameServices& operator=(const TGameServices&) = delete;

  void HideSystemCursor() override;
  void RegisterTaskBarRestore() override;
  void InstallExceptionHandler(TDlg_Zarvelune& form) override;
  void ReadMouseParameters() override;
  void BuildSineTables() override;
  bool CheckSingleInstance(const std::string& guardName, const std::string& folder) override;
  void CreateTrayIcon(TDlg_Zarvelune& form) override;
  void CreateDisplay() override;
  void InitializeDisplay(TDrawOwner& owner, bool fullScreen) override;
  std::string CheckSystem(TDlg_Zarvelune& form) override;
  void SetApplicationTitle(const std::string& title) override;
  void ResetSpecialObjectCounters() override;
  void SetDefaultPlayerName(const std::string& name) override;
  void CreateSaveArchive(const TWritableDataPlace& place) override;
  void ResetPlayCounters() override;
  std::string ResourceDir() override;
  void LoadClassLists(TGPResource& mainArchive) override;
  void BindInternetLibrary(TDlg_Zarvelune& form) override;
  void RegisterHotKey(int32_t id, int32_t virtualKey) override;

  bool KernelExists() override;
  void CreateSound() override;
  void CreateKernel(int32_t timerIntervalMs) override;
  void SetSoundRegistryCallbacks() override;
  void BuildMenuPanels(TGPResource& mainArchive, TDlg_Zarvelune& form) override;
  void GiveKernelMainArchive(TGPResource& mainArchive) override;
  void CreateMap() override;
  void WireKernelEvents(TDlg_Zarvelune& form) override;
  void CreateMusicPlayer(TDlg_Zarvelune& form) override;
  TConfigDevices& ConfigDevices() override { return devices_; }
  void EnterInterfaceOnlyCondition() override;
  void CreateMouseSprite() override;
  void CopyViewOrigin() override;
  void ShowLogoOrMainPanel() override;
  void PutMouse(int32_t x, int32_t y) override;
  void CreateDifficultyField() override;
  void StartKernel() override;

  bool SuspendFrameTimer() override;
  void ResumeFrameTimer() override;
  void LeaveFullScreen() override;
  void ShowFatalMessageBox(const std::string& caption, const std::string& text) override;
  void RequestTerminate() override;
  void AskToLeave() override;

  void ShutDownInternetLibrary() override;
  void UnregisterHotKey(int32_t id) override;
  void FreeKernel() override;
  void FreeRemainingObjects() override;
  void FreePrizeTables() override {}
  void RunUpdateFiles(const std::string& folder, const std::string& files) override;

  void KernelKeyDown(uint16_t& key, uint8_t shift) override;
  int32_t KernelCondition() override;
  void TogglePause() override;
  bool MusicWasPlaying() override;
  void ResumeMusic() override;
  void PauseMusicIfPlaying() override;
  void PlayNextTrack() override;
  void MinimizeWindow() override;
  void ShowWindowNormally() override;
  void ClearKernelPause() override;
  void DisableTrayIcon() override;
  void HideGameCursor() override;
  bool CheckConnection() override;
  void ShowGameCursor() override;

  TGPDraw* Display() const { return display_.get(); }
  TGPKernel* Kernel() const { return kernel_.get(); }
  plat::TDXInput* Input() const { return input_.get(); }
  // The game rules on the kernel (made when the kernel's events are wired).
  TGameRules* Rules() const { return rules_.get(); }
  // The menus built from the main archive's panels; nil before the panels are built.
  TMenuPanels* Menus() const { return menus_.get(); }
  // The game's side of the internet library; nil before it is bound.
  TInternetBinding* Internet() const { return internet_.get(); }
  const std::string& SaveArchivePath() const { return saveArchivePath_; }
  // Save and load (made with the menu panels); nil before.
  TSaveLoad* SaveLoad() const { return saveLoad_.get(); }
  const std::string& DefaultPlayerName() const { return defaultPlayerName_; }
  TTrayIcon* TrayIcon() const { return trayIcon_.get(); }
  const plat::MouseParams& MouseParameters() const { return mouseParams_; }

  static constexpr int32_t kSaveSlots = 6;

 private:
  // Starts a game on the first level set when no main panel can be shown.
  void StartQuickPlay();
  // The program's part of each input poll: mouse buttons to the mouse sprite, released keys
  // to the active panel.
  void PollMenuInput();

  TDlg_Zarvelune* form_ = nullptr;
  std::unique_ptr<TTrayIcon> trayIcon_;
  bool gameCursorHidden_ = false;  // the cursor sprite was showing when a dialog took it away
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<plat::SingleInstance> instance_;
  // Bound during the form's creation, before the kernel: it outlives every user of it.
  std::unique_ptr<TInternetBinding> internet_;
  std::unique_ptr<TGPDraw> display_;
  std::unique_ptr<plat::TDXInput> input_;
  std::unique_ptr<TDirectSound> sound_;
  std::unique_ptr<TGPProgramServices> kernelServices_;
  std::unique_ptr<TGPKernel> kernel_;
  // The widgets' handlers point into the menus: they go after the kernel (FreeKernel).
  std::unique_ptr<TMenuPanels> menus_;
  std::unique_ptr<TSaveLoad> saveLoad_;
  // Declared before the rules, which hold it, so it goes after them.
  std::unique_ptr<TQuickPlayDisplay> quickPlay_;
  std::unique_ptr<TGameRules> rules_;
  bool quickPlayActive_ = false;
  TKernelConfigDevices devices_;
  std::string saveArchivePath_;
  std::string defaultPlayerName_;
  bool hotKeyRegistered_ = false;
  bool ownRegistry_ = false;  // the run's registry store is the process's default
  // The finished game as the local top list takes it, from the data fields.
  void ReleaseOwnRegistry();
  plat::MouseParams mouseParams_;
  bool mouseWasDown_ = false;
  plat::TDXInputStates menuKeys_;
  plat::TDXInputStates controlKeys_;  // held keys that belong to the focused control
  bool focusedAtLastPoll_ = false;
};
