// A recording stand-in for the subsystems the main form's start-up and shutdown call.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "game/startup_services.h"
#include "fake_config_devices.h"

// Calls append their name to `calls` in the order they arrive, so a test can check the sequence of
// a whole start-up or shutdown. ResourceDir, KernelExists, ConfigDevices, KernelCondition and
// MusicWasPlaying only answer from a field and leave no entry, so tests cannot look for them in
// the list.
class FakeStartupServices : public TStartupServices {
 public:
  // An entry is the method's name, in some cases followed by a colon and its arguments:
  // RegisterHotKey(1, 80) leaves "RegisterHotKey:1:80". Other methods drop their arguments, as
  // SetDefaultPlayerName does.
  std::vector<std::string> calls;
  std::string resourceDir;
  // Returned by CheckSystem unless checkFails is set.
  std::string language = "419";
  // The four failure switches make their method throw std::runtime_error after the call is
  // recorded, so a failed step still appears in `calls`.
  bool displayFails = false;
  bool checkFails = false;
  bool soundFails = false;
  bool menusFail = false;
  // Inverted by CheckSingleInstance: true here makes that call return false.
  bool otherCopyRuns = false;
  // Set by CreateKernel and cleared by FreeKernel; a test may also preset it to begin with a
  // kernel in place.
  bool kernel = false;
  // Shared by StartKernel, SuspendFrameTimer and ResumeFrameTimer. CreateKernel and FreeKernel
  // leave it alone, so a kernel can exist while its timer stands still.
  bool timerRunning = false;
  // Hold the last fatal box only; a second box overwrites the first, while `calls` keeps an entry
  // for both.
  std::string boxCaption, boxText;
  FakeConfigDevices devices;

  void HideSystemCursor() override { calls.push_back("HideSystemCursor"); }
  void RegisterTaskBarRestore() override { calls.push_back("RegisterTaskBarRestore"); }
  void InstallExceptionHandler(TDlg_Zarvelune&) override { calls.push_back("InstallExceptionHandler"); }
  void ReadMouseParameters() override { calls.push_back("ReadMouseParameters"); }
  void BuildSineTables() override { calls.push_back("BuildSineTables"); }
  bool CheckSingleInstance(const std::string& name, const std::string&) override {
    calls.push_back("CheckSingleInstance:" + name);
    return !otherCopyRuns;
  }
  void CreateTrayIcon(TDlg_Zarvelune&) override { calls.push_back("CreateTrayIcon"); }
  void CreateDisplay() override { calls.push_back("CreateDisplay"); }
  // The window mode is recorded before the throw, so a test can see which mode was tried even when
  // displayFails is set.
  void InitializeDisplay(TDrawOwner&, bool fullScreen) override {
    calls.push_back(fullScreen ? "InitializeDisplay:full" : "InitializeDisplay:window");
    if (displayFails) throw std::runtime_error("no display");
  }
  std::string CheckSystem(TDlg_Zarvelune&) override {
    calls.push_back("CheckSystem");
    if (checkFails) throw std::runtime_error("screen too small");
    return language;
  }
  void SetApplicationTitle(const std::string& t) override { calls.push_back("SetApplicationTitle:" + t); }
  void ResetSpecialObjectCounters() override { calls.push_back("ResetSpecialObjectCounters"); }
  void SetDefaultPlayerName(const std::string&) override { calls.push_back("SetDefaultPlayerName"); }
  void CreateSaveArchive(const TWritableDataPlace&) override { calls.push_back("CreateSaveArchive"); }
  void ResetPlayCounters() override { calls.push_back("ResetPlayCounters"); }
  std::string ResourceDir() override { return resourceDir; }
  void LoadClassLists(TGPResource&) override { calls.push_back("LoadClassLists"); }
  void BindInternetLibrary(TDlg_Zarvelune&) override { calls.push_back("BindInternetLibrary"); }
  void RegisterHotKey(int32_t id, int32_t vk) override {
    calls.push_back("RegisterHotKey:" + std::to_string(id) + ":" + std::to_string(vk));
  }

  bool KernelExists() override { return kernel; }
  void CreateSound() override {
    calls.push_back("CreateSound");
    if (soundFails) throw std::runtime_error("no sound device");
  }
  void CreateKernel(int32_t interval) override {
    calls.push_back("CreateKernel:" + std::to_string(interval));
    kernel = true;
  }
  void SetSoundRegistryCallbacks() override { calls.push_back("SetSoundRegistryCallbacks"); }
  void BuildMenuPanels(TGPResource&, TDlg_Zarvelune&) override {
    calls.push_back("BuildMenuPanels");
    if (menusFail) throw std::runtime_error("bad interface definition");
  }
  void GiveKernelMainArchive(TGPResource&) override { calls.push_back("GiveKernelMainArchive"); }
  void CreateMap() override { calls.push_back("CreateMap"); }
  void WireKernelEvents(TDlg_Zarvelune&) override { calls.push_back("WireKernelEvents"); }
  void CreateMusicPlayer(TDlg_Zarvelune&) override { calls.push_back("CreateMusicPlayer"); }
  // Hands out the fake's own member, so what the caller does to the devices can be inspected
  // through `devices` afterwards; the reference is good only while the fake lives.
  TConfigDevices& ConfigDevices() override { return devices; }
  void EnterInterfaceOnlyCondition() override { calls.push_back("EnterInterfaceOnlyCondition"); }
  void CreateMouseSprite() override { calls.push_back("CreateMouseSprite"); }
  void CopyViewOrigin() override { calls.push_back("CopyViewOrigin"); }
  void ShowLogoOrMainPanel() override { calls.push_back("ShowLogoOrMainPanel"); }
  void PutMouse(int32_t x, int32_t y) override {
    calls.push_back("PutMouse:" + std::to_string(x) + "," + std::to_string(y));
  }
  void CreateDifficultyField() override { calls.push_back("CreateDifficultyField"); }
  void StartKernel() override {
    calls.push_back("StartKernel");
    timerRunning = true;
  }

  // Returns the state before the call, which lets the caller resume only what it stopped: with the
  // timer running, two suspends in a row return true and then false.
  bool SuspendFrameTimer() override {
    calls.push_back("SuspendFrameTimer");
    const bool was = timerRunning;
    timerRunning = false;
    return was;
  }
  // Starts the timer whatever its earlier state; deciding whether to resume is left to the caller.
  void ResumeFrameTimer() override {
    calls.push_back("ResumeFrameTimer");
    timerRunning = true;
  }
  void LeaveFullScreen() override { calls.push_back("LeaveFullScreen"); }
  void ShowFatalMessageBox(const std::string& caption, const std::string& text) override {
    calls.push_back("ShowFatalMessageBox");
    boxCaption = caption;
    boxText = text;
  }
  void RequestTerminate() override { calls.push_back("RequestTerminate"); }
  void AskToLeave() override { calls.push_back("AskToLeave"); }

  void ShutDownInternetLibrary() override { calls.push_back("ShutDownInternetLibrary"); }
  void UnregisterHotKey(int32_t id) override { calls.push_back("UnregisterHotKey:" + std::to_string(id)); }
  void FreeKernel() override {
    calls.push_back("FreeKernel");
    kernel = false;
  }
  void FreeRemainingObjects() override { calls.push_back("FreeRemainingObjects"); }
  void FreePrizeTables() override { calls.push_back("FreePrizeTables"); }
  void RunUpdateFiles(const std::string& folder, const std::string& files) override {
    calls.push_back("RunUpdateFiles:" + folder + ":" + files);
  }

  // No method here changes this value, so a test sets it to choose the branch that the code under
  // test takes.
  int32_t condition = 4;
  // ResumeMusic and PauseMusicIfPlaying are recorded but do not alter this flag.
  bool musicPlaying = false;
  // The key comes by reference but is left as it is, so the caller goes on with the same key after
  // the kernel has seen it.
  void KernelKeyDown(uint16_t& key, uint8_t) override { calls.push_back("KernelKeyDown:" + std::to_string(key)); }
  int32_t KernelCondition() override { return condition; }
  void TogglePause() override { calls.push_back("TogglePause"); }
  bool MusicWasPlaying() override { return musicPlaying; }
  void ResumeMusic() override { calls.push_back("ResumeMusic"); }
  void PauseMusicIfPlaying() override { calls.push_back("PauseMusicIfPlaying"); }
  void PlayNextTrack() override { calls.push_back("PlayNextTrack"); }
  void MinimizeWindow() override { calls.push_back("MinimizeWindow"); }
  void ShowWindowNormally() override { calls.push_back("ShowWindowNormally"); }
  void ClearKernelPause() override { calls.push_back("ClearKernelPause"); }
  void DisableTrayIcon() override { calls.push_back("DisableTrayIcon"); }

  // Compares whole entries: after RegisterHotKey(1, 80), Called("RegisterHotKey") is false and
  // Called("RegisterHotKey:1:80") is true. For calls with arguments, IndexOf takes the bare name.
  bool Called(const std::string& name) const {
    for (const auto& c : calls)
      if (c == name) return true;
    return false;
  }
  // Index of the first call that starts with name, or -1.
  int IndexOf(const std::string& name) const {
    // rfind with position 0 can match only at the start of the entry, which makes it a prefix
    // test: "PutMouse" finds "PutMouse:400,300". An empty name matches the first entry, if there
    // is one.
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(name, 0) == 0) return static_cast<int>(i);
    return -1;
  }
};
