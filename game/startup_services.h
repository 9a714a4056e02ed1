// What the main form's start-up, shutdown and window events ask of the subsystems it does
// not implement itself: the display, the sound, input and music objects, the kernel with its map, menus
// and mouse sprite, the system checks, the single-instance guard, the tray icon, the save
// archive, the internet library and the desktop. The form keeps the order of the steps
// (main_form.cpp); each operation here does one step's work. The game fills this in with
// its live objects; tests use a recording fake.
//
// Operations raise where the step they serve can fail; the form decides what a failure
// means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/writable_data.h"

class TGPResource;
class TConfigDevices;
class TDlg_Zarvelune;
class TDrawOwner;

class TStartupServices {
 public:
  virtual ~TStartupServices() = default;

  // --- first stage (form creation) ---
  virtual void HideSystemCursor() = 0;
  // Shows the desktop's panels again when the program ends, also after a fatal error.
  virtual void RegisterTaskBarRestore() = 0;
  // Makes the form's exception handler the application's.
  virtual void InstallExceptionHandler(TDlg_Zarvelune& form) = 0;
  virtual void ReadMouseParameters() = 0;
  virtual void BuildSineTables() = 0;
  // False when another copy runs (it was asked to come forward): this copy must end.
  // folder "" = the user's runtime folder.
  virtual bool CheckSingleInstance(const std::string& guardName, const std::string& folder) = 0;
  virtual void CreateTrayIcon(TDlg_Zarvelune& form) = 0;
  // The display object, the 800 x 600 client area centred on the screen.
  virtual void CreateDisplay() = 0;
  // Raises when the display cannot be started. The owner gives the window its caption.
  virtual void InitializeDisplay(TDrawOwner& owner, bool fullScreen) = 0;
  // The system checks; they create the input object. Returns the language of the run.
  // A failed check raises (after its own error box).
  virtual std::string CheckSystem(TDlg_Zarvelune& form) = 0;
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // Counters of destroyed special objects and the level-snapshot failure flag.
  virtual void ResetSpecialObjectCounters() = 0;
  virtual void SetDefaultPlayerName(const std::string& name) = 0;
  // Finds or makes the save archive; never raises (without one the game runs on unsaved).
  virtual void CreateSaveArchive(const TWritableDataPlace& place) = 0;
  // Levels since the last life lost, paddle hits, charged shots.
  virtual void ResetPlayCounters() = 0;
  // Folder of the resource files, with a trailing "/".
  virtual std::string ResourceDir() = 0;
  // The class-name lists kept in the main archive (raises on a damaged list).
  virtual void LoadClassLists(TGPResource& mainArchive) = 0;
  virtual void BindInternetLibrary(TDlg_Zarvelune& form) = 0;
  virtual void RegisterHotKey(int32_t id, int32_t virtualKey) = 0;

  // --- second stage (first showing) ---
  virtual bool KernelExists() = 0;
  // Nothing happens to the game when this raises: it runs silent.
  virtual void CreateSound() = 0;
  // Raises plat::ERangeError for a negative interval.
  virtual void CreateKernel(int32_t timerIntervalMs) = 0;
  virtual void SetSoundRegistryCallbacks() = 0;
  // Every menu panel from the interface definition at the archive's position, events bound
  // by name to the form's handlers.
  virtual void BuildMenuPanels(TGPResource& mainArchive, TDlg_Zarvelune& form) = 0;
  // Gives the kernel the main archive and loads the wave list from it.
  virtual void GiveKernelMainArchive(TGPResource& mainArchive) = 0;
  virtual void CreateMap() = 0;
  virtual void WireKernelEvents(TDlg_Zarvelune& form) = 0;
  virtual void CreateMusicPlayer(TDlg_Zarvelune& form) = 0;
  // What the configuration records switch on (valid while the kernel exists).
  virtual TConfigDevices& ConfigDevices() = 0;
  virtual void EnterInterfaceOnlyCondition() = 0;
  virtual void CreateMouseSprite() = 0;
  virtual void CopyViewOrigin() = 0;
  // The "Logo" form, or the main panel when there is none.
  virtual void ShowLogoOrMainPanel() = 0;
  virtual void PutMouse(int32_t x, int32_t y) = 0;
  virtual void CreateDifficultyField() = 0;
  // The tick begins to run.
  virtual void StartKernel() = 0;

  // --- errors ---
  // Stops the frame timer; returns whether it ran (false without a kernel).
  virtual bool SuspendFrameTimer() = 0;
  virtual void ResumeFrameTimer() = 0;
  // Gives the screen back to the desktop (a no-op in a window).
  virtual void LeaveFullScreen() = 0;
  virtual void ShowFatalMessageBox(const std::string& caption, const std::string& text) = 0;
  virtual void RequestTerminate() = 0;
  // The leaving question (message 10); its yes ends the program.
  virtual void AskToLeave() = 0;

  // --- shutdown ---
  virtual void ShutDownInternetLibrary() = 0;
  virtual void UnregisterHotKey(int32_t id) = 0;
  // The kernel with everything it owns.
  virtual void FreeKernel() = 0;
  // The tray icon, the display, input and sound objects, the reused message box and the
  // current level record, in that order.
  virtual void FreeRemainingObjects() = 0;
  virtual void FreePrizeTables() = 0;
  virtual void RunUpdateFiles(const std::string& folder, const std::string& files) = 0;

  // --- window events (only while a kernel exists, unless said otherwise) ---
  virtual void KernelKeyDown(uint16_t& key, uint8_t shift) = 0;
  // 0 playing, 1 waiting for a new life, 3 form over the game, 4 interface only, ...
  virtual int32_t KernelCondition() = 0;
  virtual void TogglePause() = 0;
  // Music is switched on in the kernel's sound settings and a track was playing.
  virtual bool MusicWasPlaying() = 0;
  virtual void ResumeMusic() = 0;
  virtual void PauseMusicIfPlaying() = 0;
  // The kernel's music service chooses what plays next.
  virtual void PlayNextTrack() = 0;
  // Window state; also without a kernel.
  virtual void MinimizeWindow() = 0;
  virtual void ShowWindowNormally() = 0;
  virtual void ClearKernelPause() = 0;
  virtual void DisableTrayIcon() = 0;

  // --- skinned dialogs (defaults: no cursor sprite, no internet service) ---
  // Around a dialog: the engine's cursor sprite goes away and comes back as it was.
  virtual void HideGameCursor() {}
  virtual void ShowGameCursor() {}
  // The internet library's connection check (the connection-wait message box); raises when
  // the call fails.
  virtual bool CheckConnection() { return false; }
};
