// The main form: the one window of the game and the owner of every long-lived object. This
// unit holds its two-stage start-up (FormCreate, then InitGame on the first showing), its
// shutdown (FormDestroy), the fatal-error box and the log. The order of the steps is kept in
// the step tables of main_form.cpp, the one place to read it; later steps read what earlier
// ones set (version -> caption and registry path, options -> internet library, language ->
// string tables, kernel -> menus).
//
// Owns: the options store, the open main archive (closed for good when the configuration is
// written back at shutdown), the configuration state, the music list, the log. The display,
// sound, input and kernel objects are held by the start-up services.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/draw.h"
#include "engine/resources/level_stream.h"
#include "game/config_store.h"
#include "game/exception_log.h"
#include "game/options_project.h"
#include "game/writable_data.h"
#include "platform/version.h"

class TGPResource;
class TStartupServices;
namespace plat {
class TStringList;
}

// The program's built-in switches.
struct TProgramSwitches {
  bool FullScreen = true;  // off: the display runs in an 800 x 600 window
};

class TDlg_Zarvelune : public TDrawOwner {
 public:
  static constexpr int32_t kHotKeyId = 101;
  static constexpr int32_t kScreenWidth = 800;
  static constexpr int32_t kScreenHeight = 600;
  static constexpr int32_t kDefaultTimerInterval = 22;
  static inline const std::string kBeginSessionTag = "----------------- BEGIN SESSION: ";
  static inline const std::string kEndSessionTag = "----------------- END SESSION: ";

  // Where things live; tests point these at temporary folders.
  struct TPlaces {
    std::string programDir;          // "" = plat::ProgramDir()
    std::string registryDatabase;    // "" = the registry store's default
    TWritableDataPlace writableData;  // per-user copies of read-only data
    std::string instanceFolder;      // "" = the user's runtime folder (single-instance lock)
  };

  TDlg_Zarvelune(TStartupServices& services, TPlaces places = {}, TProgramSwitches switches = {});
  ~TDlg_Zarvelune() override;
  TDlg_Zarvelune(const TDlg_Zarvelune&) = delete;
  TDlg_Zarvelune& operator=(const TDlg_Zarvelune&) = delete;

  // The window's caption: "<product> ver <version>".
  std::string DrawCaption() const override { return caption_; }

  // First stage. Exceptions that leave it belong to the application's exception handler
  // (AppException).
  void FormCreate();
  // Each showing; the first runs the second stage unless start-up was ended.
  void FormShow();
  void InitGame();
  // Shutdown; runs once (the destructor runs it when nobody did).
  void FormDestroy();

  // Mode -1 is fatal: the screen goes back to the desktop, the box is shown and the
  // program asked to end. Other modes show nothing.
  void ShowError(int32_t mode, int32_t number, const std::string& insert = {});
  void WriteLog(const std::string& tag, const std::string& text);
  void AppException(const std::exception& e);
  // The application's handler for an exception in flight (std::exception_ptr form).
  void AppException(std::exception_ptr e);

  // Window events.
  // The window became active: the system cursor is hidden again, unless a skinned message
  // box (which shows it) is open.
  void FormActivate();
  void FormKeyDown(uint16_t& key, uint8_t shift);
  // Power notifications: a suspend (4) or a query for one (0) minimises the window.
  void OnPowerBroadcast(int32_t eventCode);
  void TrayIconClick() { RestoreFromTray(); }
  // A close command (the window's close button): leaving is confirmed first.
  void Close1Click();
  void RestoreFromTray();
  // The music player's notice; interrupted is 0 when a track ended by itself.
  void MusicEnded(uint8_t interrupted);
  // The application was activated / deactivated.
  void KernelResume();
  void KernelSuspend();

  // Observes each start-up and shutdown step by name as it begins (tests, tracing).
  void SetStepObserver(std::function<void(const char*)> observer) { stepObserver_ = std::move(observer); }

  // State read by other units and tests.
  const std::string& ProgramDirectory() const { return programDir_; }
  const std::string& Caption() const { return caption_; }
  const plat::VersionInfo& Version() const { return version_; }
  TProjectOptions& Options() { return options_; }
  TConfigState& ConfigState() { return config_; }
  TGPResource* MainArchive() const { return mainArchive_.get(); }
  const std::string& MainArchivePath() const { return mainArchivePath_; }
  const std::string& RunLanguage() const { return runLanguage_; }
  void SetRunLanguage(std::string language) { runLanguage_ = std::move(language); }
  TLevelStreamHeader& LevelStreamHeader() { return levelStreamHeader_; }
  plat::TStringList* MusicList() const { return musicList_.get(); }
  TExceptionLog& Log() { return log_; }
  bool Closing() const { return closing_; }
  bool FatalErrorShown() const { return fatalErrorShown_; }
  void SetClosing() { closing_ = true; }
  bool GameSetUp() const { return gameSetUp_; }
  bool MessageBoxOpen = false;  // a skinned message box is showing
  bool TopListShown = false;
  bool GameInProgress = false;  // a level set is being played
  bool InternetLibraryBound = false;  // an IInternetGame reference is held
  int32_t TimerInterval = kDefaultTimerInterval;
  uint8_t UpdatePending = 0;
  std::string UpdateFiles;
  std::string UpdateFolder;

  static inline const std::string kInstanceGuardName = "zarvelune";

 private:
  enum class StepResult { Continue, Leave };
  using Step = StepResult (TDlg_Zarvelune::*)();
  struct NamedStep {
    const char* name;
    Step run;
  };
  static const NamedStep kCreateSteps[];
  static const NamedStep kInitGameSteps[];
  static const NamedStep kInterfaceSteps[];
  static const NamedStep kDestroySteps[];
  template <size_t N>
  bool RunSteps(const NamedStep (&steps)[N]);

  // FormCreate
  StepResult RememberProgramDir();
  StepResult WriteBeginSession();
  StepResult ReadVersionInfo();
  StepResult HideCursorAndRegisterExit();
  StepResult ResetRunState();
  StepResult BuildSineTables();
  StepResult CreateMusicList();
  StepResult CheckSingleInstance();
  StepResult CreateTrayIcon();
  StepResult LoadOptionsProject();
  StepResult CreateDisplay();
  StepResult InitializeDisplay();
  StepResult CheckSystem();
  StepResult ReadStartLevel();
  StepResult ClearUpdateState();
  StepResult SetProjectDir();
  StepResult ResetSpecialObjectCounters();
  StepResult SetDefaultPlayerName();
  StepResult CreateSaveArchive();
  StepResult ResetPlayCounters();
  StepResult FindMainArchive();
  StepResult OpenMainArchive();
  StepResult LoadClassLists();
  StepResult BindInternetLibrary();
  StepResult RegisterHotKey();
  // InitGame
  StepResult MarkGameSetUp();
  StepResult SwitchPlayAVIOff();
  StepResult CreateSound();
  StepResult CreateKernel();
  StepResult SetSoundRegistryCallbacks();
  StepResult FillLevelStreamHeader();
  StepResult BuildInterface();
  // InitGame, the interface block
  StepResult BuildMenuPanels();
  StepResult GiveKernelMainArchive();
  StepResult CreateMap();
  StepResult WireKernelEvents();
  StepResult CreateMusicPlayer();
  StepResult LoadCFG();
  StepResult EnterInterfaceOnlyCondition();
  StepResult CreateMouseSprite();
  StepResult CopyViewOrigin();
  StepResult ShowLogoOrMainPanel();
  StepResult PutMouseAtCentre();
  StepResult CreateDifficultyField();
  StepResult StartKernel();
  // FormDestroy
  StepResult WriteEndSession();
  StepResult ShutDownInternetLibrary();
  StepResult SaveCFG();
  StepResult SaveOptionsProject();
  StepResult UnregisterHotKey();
  StepResult FreeObjects();
  StepResult FreePrizeTables();
  StepResult RunUpdateFiles();

  TStartupServices& services_;
  TPlaces places_;
  TProgramSwitches switches_;
  std::function<void(const char*)> stepObserver_;

  std::string mainArchivePath_;
  bool gameSetUp_ = false;
  bool destroyed_ = false;
  bool optionsLoaded_ = false;
  bool closing_ = false;
  bool fatalErrorShown_ = false;
  std::string programDir_;
  std::string caption_;
  plat::VersionInfo version_;
  std::string fileDescription_;
  TProjectOptions options_;
  std::unique_ptr<TGPResource> mainArchive_;
  TLevelStreamHeader levelStreamHeader_;
  std::unique_ptr<plat::TStringList> musicList_;
  TConfigState config_;
  std::string runLanguage_;
  std::string mainArchiveName_;
  TExceptionLog log_;
};
