// The menus of the game: the main form's handlers of the menu panels read from the main
// archive's interface definitions (main panel, new game with the level-set list, help,
// credits, about, the logo, the message box and the pause panel), the helpers that open and
// close panels through the kernel's command queue, and the rules' display (IGameDisplay)
// on those panels.
//
// The handlers are registered by name in Handlers() before the definitions are read, so
// the reader binds each widget's events to them; a handler name the definitions use and
// this unit does not know stays unbound (the reader logs it) and its widget does nothing.
//
// Owns: the menu state (remembered panel of the message box, toggle time, the listed level
// sets, the main panel's music names, the player name and difficulty of the next game) and
// the answers of the message shown in the message box. Panels and widgets belong to the
// kernel. Units: milliseconds for the toggle, screen pixels for the cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/published.h"
#include "game/game_rules.h"
#include "game/options_panel.h"

class TGPKernel;
class TGPForm;
class TSaveLoad;
class TGPStructure;
class TGPResource;

// What the menus ask of the program around them.
struct TMenuHost {
  std::function<void(const std::string& Tag, const std::string& Text)> Log;
  // The rules of the running program (made after the panels are built); may give nil.
  std::function<TGameRules*()> Rules;
  // Ends the program (the exit question's Ok, the quit button).
  std::function<void()> CloseProgram;
  // Opens the help document; "" when it opened (or may have: a late refusal of the desktop
  // comes to HelpNotOpened), else what could not be opened (the insert of the help message,
  // which the menus then show).
  std::function<std::string()> OpenHelp;
  // The graphics-options dialog (the skinned options dialog over the game).
  std::function<void()> ShowDrawOptions;
  TGPResource* MainArchive = nullptr;  // the string tables; may be nil
  std::string Language = "409";
  std::string ResourceDir;  // with a trailing "/"
  std::string DataDir;      // where level-set previews are written; "" = ResourceDir
  std::string ProductName;
  std::string Version;
  std::string Copyright;
  bool InternetLibrary = false;
  // The local top-list page (the hall of fame) and the forced update check; unset without
  // the internet library.
  std::function<void()> ShowLocalTopList;
  std::function<void()> CheckForUpdates;
  // The live devices and the form's configuration flags, for the options panel; may be nil.
  TConfigDevices* ConfigDevices = nullptr;
  TConfigState* Config = nullptr;
};

// One level set offered by the new-game panel.
struct TSubjectEntry {
  std::string Title;
  std::string BaseName;  // file name without extension
  std::string FileName;  // with extension, in the resource folder
  int32_t TypeIG = 0;
};

class TMenuPanels : public IGameDisplay {
 public:
  // The level-set kinds of the "Default"/"TypeIG" item.
  static constexpr int32_t kPlayableSubject = 979797;
  static constexpr int32_t kPreviewSubject = 677787;
  static constexpr uint32_t kToggleDebounceMs = 500;
  static constexpr int32_t kMaxListedSubjects = 10;
  static constexpr int32_t kPanelCondition = 4;

  TMenuPanels(TGPKernel& Kernel, TMenuHost Host);
  TMenuPanels(const TMenuPanels&) = delete;
  TMenuPanels& operator=(const TMenuPanels&) = delete;

  // The main form's published handlers, by name, for the definitions' reader.
  const THandlerRegistry& Handlers() const { return Handlers_; }
  // Builds the panels of the main archive's interface definitions with these handlers; false
  // when the archive has none. Event lines naming a handler this unit lacks are logged (the
  // widget's event stays unbound). Errors of the reader leave no panel and go to the caller.
  bool BuildPanels(TGPResource& MainArchive);
  // Logs every handler the text form of a definition names that Handlers() lacks; gives
  // their number.
  int32_t LogMissingHandlers(const std::string& DefinitionText) const;
  // True when the definitions gave a main panel.
  bool HasMainPanel() const;

  // --- panel helpers
  // Widget itself when it is exactly a TGPForm, else the first such form up its owners.
  static TGPForm* FindOwnerForm(TGPStructure* Widget);
  // Toggles during play: 1 opened, 0 closed, 255 ignored (debounce or another condition).
  uint8_t TogglePanel(const std::string& Name, int32_t Condition);
  uint8_t HidePanel(const std::string& Name);
  void TogglePause();
  void ShowMainPanel(TGPStructure* ShowingOwner, int32_t Condition);
  void CursorToWidget(TGPStructure* Panel, const std::string& Name, int32_t Y = -1, int32_t X = -1);
  void CloseMessagePanel();
  void RememberActivePanel();
  // Shows message N with picture Image in the message box; false without the panel.
  bool ShowGameMessage(int32_t N, int32_t Image, std::function<void()> Ok, std::function<void()> Cancel);
  // Told when a game starts. A game the menus did not start (a tool driving the rules) is
  // played without panels: the start-up's logo is not shown over it and its messages take
  // their default answers, until the main panel shows again.
  void GameStarted();
  // Forgets the start-up's queued showing of the logo and the main panel (a game started
  // without them must not be covered by them on its first tick).
  void DropQueuedMenuShows();

  // The save and load panels' handlers go to this (nil: they say they are not available).
  void SetSaveLoad(TSaveLoad* SaveLoad) { SaveLoad_ = SaveLoad; }
  // Runs Start, which starts a game from a panel: the menus stay on over it.
  void RunMenuGame(const std::function<void()>& Start);

  // --- IGameDisplay
  bool ShowMessagePanel(const TGameMessage& Message) override;
  bool ShowPanel(const std::string& Name) override;
  // The main menu after a game; nothing after a game the menus did not start (its driver
  // decides what follows).
  void ShowMainPanel() override {
    if (!PanelsOff_) ShowMainPanel(nullptr, kPanelCondition);
  }

  // --- handlers (published names On_Link_...)
  void EnterButton(TGPStructure* Sender);
  void ExitButton(TGPStructure* Sender);
  void MainPanelShow(TGPStructure* Sender);
  void NewGameShow(TGPStructure* Sender);
  void OpenFromMain(const std::string& Name);
  void AboutShow(TGPStructure* Sender);
  void ProgramExit(TGPStructure* Sender);
  void HelpHTML(TGPStructure* Sender);
  // Tells the player the help could not be opened (`Failed`: what was tried), also when the
  // desktop says so only after the help button's handler has returned.
  void HelpNotOpened(const std::string& Failed);
  void TakeClick();
  void ShowHelp(TGPStructure* Sender);
  void CreditsShow(TGPStructure* Sender);
  void NewGameHide(TGPStructure* Sender);
  void DifficultyCheckBox(TGPStructure* Sender);
  void ClickSubject(TGPStructure* Sender);
  void StartNewGame(TGPStructure* Sender);
  void CallBackMain(TGPStructure* Sender);
  void Cancel(TGPStructure* Sender);
  void PanelKeyDown(TGPStructure* Sender, const plat::TDXInputStates& Key);
  void NewGameKeyOk(TGPStructure* Sender, const plat::TDXInputStates& Key);
  void MessageKeyOk(TGPStructure* Sender, const plat::TDXInputStates& Key);
  void LogoHide(TGPStructure* Sender);
  void LogoKey(TGPStructure* Sender, const plat::TDXInputStates& Key);
  void MessageOk(TGPStructure* Sender);
  void MessageCancel(TGPStructure* Sender);
  void NotAvailable(const std::string& Name);

  // Menu state.
  std::string PlayerName;
  int32_t Difficulty = 1;
  std::vector<std::string> MusicNames;
  const std::vector<TSubjectEntry>& Subjects() const { return Subjects_; }
  // The chosen level set (empty when none can be started).
  const std::string& ChosenSubjectFile() const { return ChosenFile_; }
  const std::string& RememberedPanel() const { return RememberedPanel_; }
  const TOptionsPanel& Options() const { return *Options_; }
  // False while a game the menus did not start runs.
  bool PanelsOn() const { return !PanelsOff_; }

 private:
  void RegisterHandlers();
  void Log(const std::string& Tag, const std::string& Text) const;
  std::string StringItem(const std::string& Pattern) const;
  // "Version 3.0.0" in the run's language ("Version_<language>" of the main archive).
  std::string VersionLine() const;
  void ListSubjects(TGPForm* Panel);
  // Moves the level-set list's selection by Step rows (the arrow keys) and shows that set.
  void StepSubject(TGPStructure* Panel, int32_t Step);
  // Writes a level set's preview picture into the resource folder once.
  void WritePreview(TGPResource& Archive, const std::string& Base);

  TGPKernel& K_;
  TMenuHost Host_;
  THandlerRegistry Handlers_;
  std::string RememberedPanel_;
  uint32_t RememberedOwner_ = 0;  // handle of the remembered panel's owner
  uint32_t LastToggle_ = 0;
  bool Toggled_ = false;
  std::vector<TSubjectEntry> Subjects_;
  bool SubjectsListed_ = false;
  std::string ChosenFile_;
  int32_t ChosenRef_ = 0;  // 1 + the chosen entry of the listed level sets
  int32_t ShownRow_ = -1;  // the list's row whose level set the panel shows
  bool StartingGame_ = false;
  bool MenuGame_ = false;  // the running game was started from the new-game panel
  bool PanelsOff_ = false;
  std::function<void()> MessageOk_;
  std::function<void()> MessageCancel_;
  std::unique_ptr<TOptionsPanel> Options_;
  TSaveLoad* SaveLoad_ = nullptr;
};
