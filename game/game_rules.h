// The game rules that are not an object's own behaviour, as handlers of the kernel's events:
// loading a level set with its tuning values (level_set_loader.cpp), the game input handler
// (game_input.cpp), the level flow with its per-tick rules, lives and nations
// (level_flow.cpp), and the scoring with ranks, medals and the game's messages (scoring.cpp).
// The main form's start-up makes one TGameRules for the kernel and wires it (Wire).
//
// Messages and panels go through IGameDisplay, which the in-game widgets fill; without one
// the texts are written to the log and a message's handlers run at once, as they do when
// the message panel is missing.
//
// Owns: the current level record, the level set's music list, the game-state values the
// rules carry (difficulty, level speed factor), the counters of the scoring and the input
// handler's pending keys. Units: ticks, pixels; rolls out of ChanceScale.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/level_stream.h"
#include "platform/input.h"

class TGPKernel;
class TGPObject;
class TGPNation;
class TGPStructure;
class TGPResource;
class TListNation;
class TListStructure;
namespace plat {
class TStringList;
}

// One numbered game message, its texts already looked up.
struct TGameMessage {
  int32_t Number = 0;
  std::string Title;
  std::string Text;
  std::string Image;  // picture name of the panel's image
  std::function<void()> Ok;
  std::function<void()> Cancel;
  // A notice (a medal, a rank) is answered by Ok alone.
  bool CancelEnabled = true;
};

// The in-game panels the rules show.
class IGameDisplay {
 public:
  virtual ~IGameDisplay() = default;
  // Shows the panel "MessageBox" with the message; false when there is none (the caller
  // then runs the message's Ok, else its Cancel, itself).
  virtual bool ShowMessagePanel(const TGameMessage& Message) = 0;
  // Shows a named panel ("OptionPanel", "Help"); false when there is none.
  virtual bool ShowPanel(const std::string& Name) = 0;
  // The main menu after a game.
  virtual void ShowMainPanel() = 0;
};

// What the rules ask of the main form.
struct TRulesHost {
  std::function<void(const std::string& Tag, const std::string& Text)> Log;
  // A fatal numbered error box (mode -1): the program ends after it.
  std::function<void(int32_t Number, const std::string& Insert)> FatalError;
  // Leave the program (the F12 hotkey).
  std::function<void()> CloseProgram;
  // Saves the screen as a picture; raises on failure.
  std::function<void(const std::string& FileName)> SaveScreenshot;
  // Told when a game starts or ends (the form's pause keys work during a game).
  std::function<void(bool InProgress)> GameInProgressChanged;
  // The current player's name, for the in-game display (unset: none).
  std::function<std::string()> PlayerName;
  // The local top-list leader's name and score; false (or unset) while the internet library
  // is not bound.
  std::function<bool(std::string& Name, std::string& Score)> TopListLeader;
  // A game has ended (the game-over message or the quit question answered): its entry into
  // the local top list, before the level's objects go.
  std::function<void()> GameEnded;
  TGPResource* MainArchive = nullptr;  // the string tables; may be nil
  std::string Language = "409";
  std::string ResourceDir;  // with a trailing "/"
  // Told at every level start, once the level is set up and playing (the level-start
  // snapshot of the save archive).
  std::function<void()> LevelStarted;
};

// The game-state values of a running game that the rules carry.
struct TGameState {
  int32_t Difficulty = 1;  // 1..3 (a save may carry anything: clamped when set)
  double SpeedFactor = 1.0;
  // Of the game-state record (game_state_record.h): Windows-1251 texts of at most 21 bytes.
  std::string PlayerName;
  std::string LevelSetFile;  // file name in the resource folder
  std::string LevelSetName;  // the level set's title
  int32_t LevelSetRef = 0;   // 1 + the chosen entry of the new-game panel's list; 0 none
};

// Counters of one run, for the statistics of tools and tests.
struct TRulesStatistics {
  int32_t LevelsCleared = 0;
  int32_t BricksDestroyed = 0;
  int32_t CapsulesCaught = 0;
  int32_t LivesLost = 0;
  bool GameOver = false;
};

class TGameRules {
 public:
  static constexpr int32_t kBallClass = 62;
  static constexpr int32_t kStartingLives = 3;
  static constexpr int32_t kSpecialPeriod = 100;
  static constexpr int32_t kClearTestPeriod = 50;
  static constexpr int32_t kLaunchDelay = 520;
  static constexpr int32_t kLifeDelayTicks = 80;

  TGameRules(TGPKernel& Kernel, TRulesHost Host, IGameDisplay* Display = nullptr);
  ~TGameRules();
  TGameRules(const TGameRules&) = delete;
  TGameRules& operator=(const TGameRules&) = delete;

  // Binds the kernel's events to the rules (level set, next level, nations, tick, new and
  // lost life, input poll, push).
  void Wire();
  // Takes the rules off the kernel's events again (before the kernel goes).
  void Unwire();

  // --- a new game (the menus' start): clamps the difficulty, sets the speed limits from the
  // level set's speed pair and starts FirstLevel, by default the start level.
  // The game state takes the level set's file name and title and the player's name;
  // BeforeFirstLevel runs once the level set is loaded, just before its level starts (a
  // loaded game puts its own values in place there).
  void NewGame(const std::string& LevelSetPath, int32_t Difficulty, int32_t FirstLevel = -1,
               const std::function<void()>& BeforeFirstLevel = {});
  // True when a level set is loaded and its level stream is open.
  bool LevelSetLoaded() const;

  // --- level-set loading (level_set_loader.cpp)
  void KernelCreateGames(TGPKernel* Sender, const std::string& Name);
  // The tuning values of the group "Default" of an archive (missing items keep their value).
  static void ReadTuningValues(TGPResource& Archive);

  // --- level flow (level_flow.cpp)
  void StartLevel(int32_t Index, bool MessageShown);
  void KernelMove(TGPStructure* Sender);
  void KernelPUSH(TGPStructure* Sender);
  bool BricksLeft(const TGPStructure* Ignore) const;
  void LevelCleared();
  bool OnlyWallsLeft() const;
  void KernelNewLife(TGPStructure* Sender);
  void KernelNextLevel(TGPStructure* Sender);
  void KernelSortNation(TListNation* Nations);
  void LifeLost();
  void QuitToMainPanel(TGPStructure* Sender);
  void KernelDestroyGames(TGPStructure* Sender);
  void ApplyLevelTemplate(TGPNation* Sender, TGPObject* Obj);
  void MapEvent(TGPStructure* Sender, int32_t Value);
  static void OnSortEffectRocet(TGPStructure* Item, TListStructure* List);

  // --- scoring (scoring.cpp)
  uint8_t ScoreLevel(int32_t L, bool Final);
  void MedalRepeatLife(bool Final);
  void ShowMedal(int32_t N);
  void ShowRank(int32_t N);
  // Args are the inserts of the message's text (checked formatter).
  void ShowGameMessage(int32_t N, int32_t Image, std::function<void()> Ok, std::function<void()> Cancel,
                       const std::vector<std::string>& Args);
  // The text of a "Strings" item of the main archive for the run's language ("" when missing).
  std::string StringItem(const std::string& Pattern, int32_t N) const;

  // --- input (game_input.cpp); it first answers the messages that had no panel
  void KernelInput(TGPKernel* Sender, plat::TDXInputStates& States);
  // Runs the answers of messages shown without a panel (the start of every tick does).
  void RunDeferred();

  // The kernel's paddle while it is in play (nil once its nation is gone).
  static TGPObject* LivePaddle(TGPKernel& K);
  TGPKernel& Kernel() { return K_; }
  TGameState& GameState() { return State_; }
  // Sets the difficulty clamped to 1..3 and tells the world.
  void SetDifficulty(int32_t D);
  const TRulesStatistics& Statistics() const { return Stats_; }
  const TStructureOfLevel* CurrentLevel() const { return Level_.get(); }
  TLevelStreamHeader& LevelStreamHeader() { return Header_; }
  const std::vector<std::string>& MusicList() const { return MusicList_; }
  const std::string& LevelSetFile() const { return LevelSetFile_; }
  bool GameInProgress = false;
  bool ScreenshotsOn = true;
  bool Closing = false;

  // Counters of the scoring (reset as the scoring says).
  int32_t LastScore = 0;
  int32_t LevelsSinceLifeLost = 0;
  int32_t ChargedShots = 0;
  uint8_t CleanSheet = 0;
  // Count target of the charge gauge.
  int32_t CountTarget = 600;

 private:
  void Log(const std::string& Tag, const std::string& Text) const;
  void SetGameInProgress(bool InProgress);
  void Fatal(int32_t Number, const std::string& Insert);
  void PlaceLevelObjects();
  void PlaceNation(int32_t KeyIndex);
  void SpecialRoll();
  // Paddle: the live paddle (or nullptr), which reading the devices does not change.
  void ReadPaddleInput(const TGPObject* Paddle, plat::TDXInputStates& States, int32_t& MoveX, int32_t& SourceX,
                       int32_t& MoveY, int32_t& SourceY, int32_t& MouseDX, int32_t& MouseDY);
  void ChargeStep(TGPObject* Paddle, bool Button2);
  void FireChargedShot(TGPObject* Paddle);
  void ReleasedKeys(const plat::TDXInputStates& Released);
  bool Award(int32_t Medal, bool Final);
  void ShowAward(int32_t Template, const std::string& DisplayName, const char* Picture);

  TGPKernel& K_;
  TRulesHost Host_;
  IGameDisplay* Display_;
  TGameState State_;
  TRulesStatistics Stats_;
  TLevelStreamHeader Header_;
  std::string LevelSetFile_;
  std::vector<std::string> MusicList_;
  std::unique_ptr<TStructureOfLevel> Level_;
  // The level end is queued once per level: a push and the clear test in the same tick
  // would otherwise tear down the next level too.
  bool LevelEndQueued_ = false;
  int32_t SpecialCounter_ = 0;
  plat::TDXInputStates PendingKeys_;
  // A message without a panel is answered at once, but never inside the world's step: the
  // answer may free the nations that are moving.
  std::vector<std::function<void()>> Deferred_;
};
