// The headless simulator: starts the real main form's game (main archive, a level set, a
// difficulty, a seed) without a visible window, drives the kernel's ticks itself instead of
// the frame timer, and lets the autopilot play through the same input path as a player. It
// runs for a number of ticks or until the game ends and sums up what a player would have
// seen in one line. The same seed gives the same line (apart from the measured speed).
// Units: ticks (22 ms of game time each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TGPKernel;
class TMenuPanels;

struct TSimulationOptions {
  std::string ProgramDir;             // the folder holding "Resource"; "" = the program's own
  std::string LevelSet = "Zarvelune.LV";  // a file of the resource folder, or a path
  int32_t Difficulty = 1;
  uint32_t Seed = 1;
  int64_t Ticks = 20000;
  bool Draw = false;  // draw and present every frame (off: only the world's step)
  // The autopilot stops playing after this many cleared levels (-1: never), so that a
  // run reaches the game's end.
  int32_t GiveUpAfterLevels = -1;
  std::string WorkDir;  // per-run folder for the log, options and per-user copies; "" = a temporary one
  // The run ends once every level of the set has been cleared (the game would go round again).
  bool StopWhenSetCleared = false;
  // After a game over, a new game starts at the level that was lost, up to this many times,
  // so that a run tells whether every level can be cleared, not only how far three lives go.
  int32_t Continues = 0;
  // The player's name typed on the new-game panel; with one, the run registers the internet
  // library in its own registry store, so a finished game enters the local top list.
  std::string Player;
  // At the end of the ticks a game still running is ended as the quit question ends it.
  bool Finish = false;
  // Save the level-start snapshot into this slot (1..6; 0 = never) once SaveTick is passed
  // and a level has started. The save archive lives in the work folder.
  int32_t SaveSlot = 0;
  int64_t SaveTick = 0;
  // Start from this saved slot (1..6) instead of a new game; 0 = a new game.
  int32_t LoadSlot = 0;
};

// The game as it stood at one moment (a level start).
struct TGameMoment {
  int32_t Level = 0;  // counted from 1
  int32_t Score = 0;
  int32_t Lives = 0;
  int32_t Rank = 0;
  int32_t Difficulty = 0;
  std::string Medals;  // the numbers held, ascending, comma-separated
  std::string Prizes;
};

// What happened, as a player would have seen it.
struct TSimulationEvent {
  int64_t Tick = 0;
  std::string Kind;  // "brick", "capsule", "ball-lost", "life-lost", "level", "game-over", "continue"
  int32_t Value = 0;  // score after a brick, the effect code of a capsule, lives left, level started
  int32_t Score = 0;
  // Right after a capsule's effect: the kind flags of the paddle (0 without one) and the map.
  uint32_t PaddleFlags = 0;
  uint32_t MapFlags = 0;
};

struct TSimulationResult {
  bool Started = false;
  std::string Error;
  int64_t Ticks = 0;
  int32_t LevelsCleared = 0;  // over all games of the run
  int32_t ContinuesUsed = 0;
  int32_t Score = 0;
  int32_t Lives = 0;
  int32_t BricksDestroyed = 0;
  int32_t CapsulesCaught = 0;
  int32_t Medals = 0;
  int32_t Rank = 0;
  bool GameOver = false;
  int32_t LevelCount = 0;  // levels of the set
  // The longest stretch of play, in ticks, in which a ball was in flight and no breakable
  // brick was hit, broken or laid: a ball caught looping between unbreakable bricks shows
  // here. Counted only while the game is playing; a new level or a lost ball starts afresh.
  int64_t LongestQuietTicks = 0;
  int32_t LongestQuietLevel = 0;  // the level (from 1) where it happened
  double TicksPerSecond = 0;
  int64_t PeakMemoryKiB = 0;
  int32_t TopListEntries = -1;  // entries of the local top list at the end (-1: no library)
  std::vector<std::string> Opened;  // what the game asked the desktop to open
  std::vector<TSimulationEvent> Events;
  // The game at the start of the run (a loaded slot's level start, or the first level).
  TGameMoment Start;
  bool Loaded = false;
  // With a save slot: whether the snapshot was saved, at which tick, and what it holds.
  bool Saved = false;
  int64_t SavedAtTick = 0;
  TGameMoment SavedGame;
};

TSimulationResult RunSimulation(const TSimulationOptions& Options);

// Opens the new-game panel from the main panel, picks the level set (a file name the panel
// lists) and the difficulty, types the player's name when one is given and presses start;
// false when the panel does not list the level set.
bool StartFromMenus(TGPKernel& K, TMenuPanels& Menus, const std::string& LevelSet, int32_t Difficulty,
                    const std::string& Player = "");
// "level=3 score=1200 lives=2 rank=4 difficulty=2 medals=1,5 prizes=0"
std::string MomentText(const TGameMoment& M);
// The summary line; without the speed when WithSpeed is false. A run that saved or loaded
// adds what it saved ("saved=SLOT@TICK ...") and where it started ("start ...").
std::string SummaryLine(const TSimulationResult& R, bool WithSpeed = true);
