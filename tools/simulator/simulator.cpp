/*
 * Plays one game without a visible window and gathers what happened into a result. RunSimulation
 * builds a work folder, starts the real main form on it, stops the frame timer and then steps the
 * kernel itself, letting the autopilot set its keys before a tick and reading the rules' counters
 * and data fields after it. Wrappers around the game's own events, together with differences
 * between counters, fill the event list; MomentNow and MomentOf turn a running game and a saved
 * record into the same form. The wrappers refer to locals of the run, so they have to come off
 * before those locals end. Seeding, starting the game and hooking the events happen in that order.
 */
#include "tools/simulator/simulator.h"

#include <array>
#include <bitset>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/prize_effects.h"
#include "engine/media/timer.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/utils.h"
#include "game/game_rules.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/save_load.h"
#include "game/menu_panels.h"
#include "engine/interface/edit.h"
#include "engine/interface/grid.h"
#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "game/internet_binding.h"
#include "shared/internet_game.h"
#include "tools/regsvr/regsvr.h"
#include "tools/simulator/autopilot.h"

namespace {

namespace fs = std::filesystem;

// Resident peak of this process in KiB (0 where the system does not tell).
int64_t PeakMemoryKiB() {
  // The kernel reports the peak on a line such as "VmHWM:   5120 kB". Six characters of label are
  // cut off, and the stream skips the blanks and stops before the unit.
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) {
      std::istringstream In(Line.substr(6));
      int64_t V = 0;
      In >> V;
      return V;
    }
  }
  return 0;
}

// Counts the numbers a set-valued field holds; a missing field counts as an empty set, so this may
// be asked before a game has its fields.
int32_t CountMembers(TGPField* F) {
  if (F == nullptr) return 0;
  std::bitset<256> Set;
  GetFieldValueSet(F, Set);
  return static_cast<int32_t>(Set.count());
}

// End marks are skipped and do not stop the loop, so numbers after one are still listed, in the
// order of the record. An empty list gives an empty string, which MomentText shows as "-".
std::string ListText(const std::array<uint8_t, TGameStateRecord::kListSize>& List) {
  std::string S;
  for (uint8_t N : List)
    if (N != TGameStateRecord::kListEnd) S += (S.empty() ? "" : ",") + std::to_string(N);
  return S;
}

// Lists the numbers 0 to 10 that the field's set holds, in ascending order; higher members are
// left out, although CountMembers would count them. A null field gives an empty string.
std::string FieldText(TGPField* F) {
  std::bitset<256> Set;
  if (F != nullptr) GetFieldValueSet(F, Set);
  std::string S;
  for (size_t N = 0; N <= 10; ++N)
    if (Set.test(N)) S += (S.empty() ? "" : ",") + std::to_string(N);
  return S;
}

// The running game, as its data fields show it.
TGameMoment MomentNow() {
  // The level field counts from 0 and a moment counts from 1, so field value 2 becomes level 3.
  TGameMoment M;
  M.Level = GetFieldValue(FieldLevel) + 1;
  M.Score = GetFieldValue(FieldScore);
  M.Lives = GetFieldValue(FieldLife);
  M.Rank = GetFieldValue(FieldRank);
  M.Difficulty = GetFieldValue(FieldDifficulty);
  M.Medals = FieldText(FieldMedals);
  M.Prizes = FieldText(FieldPrizes);
  return M;
}

// Takes the level number as the record holds it, without the 1 that MomentNow adds to the field.
TGameMoment MomentOf(const TGameStateRecord& R) {
  TGameMoment M;
  M.Level = R.LevelNumber;
  M.Score = R.Score;
  M.Lives = R.Lives;
  M.Rank = R.Rank;
  M.Difficulty = R.Difficulty;
  M.Medals = ListText(R.MedalList);
  M.Prizes = ListText(R.PrizeList);
  return M;
}

// The hit points left in the breakable bricks of the field, and their number: any hit,
// break or newly laid brick changes one of the two.
std::pair<int64_t, int64_t> BrickState(TGPKernel& K) {
  // Two numbers are needed: a hit that takes a brick from 3 to 2 changes only the points, while a
  // brick whose points are already 0 would change only the count when it goes. Toughness of 256
  // and above marks a brick as unbreakable here. Without the brick nation the result is {0, 0}.
  int64_t Points = 0, Count = 0;
  if (TGPNation* Bricks = K.NationByKey(NationKeys[0]))
    for (TGPObject* B : Bricks->NationObjects)
      if (B->IsLive() && IsBrickClass(B->IDClass) && B->Toughness < 256) {
        Points += B->Toughness;
        ++Count;
      }
  return {Points, Count};
}

// True as soon as one live ball is neither held nor of class 69. RunSimulation uses it so that a
// ball resting on the paddle does not count as quiet time.
bool BallInFlight(TGPKernel& K) {
  if (TGPNation* Balls = K.NationByKey(NationKeys[4]))
    for (TGPObject* B : Balls->NationObjects)
      if (B->IsLive() && B->IDClass != 69 && (B->KindFlags & (ObjectKind::Held | ObjectKind::HeldRandom)) == 0)
        return true;
  return false;
}

// A folder named by the caller is used as it is. Otherwise the random number in the name keeps two
// runs with the same seed apart, and RunSimulation deletes the folder at the end.
fs::path FreshWorkDir(const TSimulationOptions& O) {
  if (!O.WorkDir.empty()) return O.WorkDir;
  std::random_device Rd;
  return fs::temp_directory_path() / ("zv_simulator_" + std::to_string(O.Seed) + "_" + std::to_string(Rd()));
}

}  // namespace

// Works through the panel's own handlers, so the game starts in the state a click would leave. The
// wait for the main panel is bounded at 2000 ticks; when that runs out the steps below are tried
// anyway, and a missing grid or level set ends in false.
bool StartFromMenus(TGPKernel& K, TMenuPanels& Menus, const std::string& LevelSet, int32_t Difficulty,
                    const std::string& Player) {
  auto Tick = [&K] {
    K.Process();
    K.ExecuteCommands();
  };
  // The logo closes by its time; the main panel follows.
  for (int32_t I = 0; I < 2000; ++I) {
    const TGPStructure* Main = K.FindChild("MainPanel");
    if (Main != nullptr && Main->Visible && K.ActiveForm == Main) break;
    Tick();
  }
  Menus.NewGameShow(nullptr);
  Tick();
  const std::vector<TSubjectEntry>& Subjects = Menus.Subjects();
  // A missing window, a missing grid and a child of another type all end as a null Grid, so one
  // test covers the three.
  auto* Grid = dynamic_cast<TGPCustomGrid*>(K.FindChild("NewGames") != nullptr
                                                 ? K.FindChild("NewGames")->FindChild("CG_ListSubject")
                                                 : nullptr);
  if (Grid == nullptr) return false;
  // -1 stands for not found, since 0 is a valid row. If two subjects carry the same file name, the
  // later one is taken.
  int32_t Row = -1;
  for (size_t I = 0; I < Subjects.size(); ++I)
    if (plat::SameText(Subjects[I].FileName, LevelSet)) Row = static_cast<int32_t>(I);
  if (Row < 0) return false;
  // The row has to be selected before the click handler is called, because the handler is given
  // only the grid.
  Grid->SelRow = Row;
  Menus.ClickSubject(Grid);
  Menus.Difficulty = std::clamp(Difficulty, 1, 3);
  // The name is converted from UTF-8 to the game's own text encoding. FindChild("NewGames") cannot
  // be null here, as Grid was found through it; a missing edit field just leaves the name untyped.
  if (!Player.empty())
    if (auto* Edit = dynamic_cast<TGPEdit*>(K.FindChild("NewGames")->FindChild("Ed_User_Name")))
      Edit->Text = plat::FromUtf8(Player);
  Menus.StartNewGame(nullptr);
  return true;
}

std::string MomentText(const TGameMoment& M) {
  std::ostringstream S;
  S << "level=" << M.Level << " score=" << M.Score << " lives=" << M.Lives << " rank=" << M.Rank
    << " difficulty=" << M.Difficulty << " medals=" << (M.Medals.empty() ? "-" : M.Medals)
    << " prizes=" << (M.Prizes.empty() ? "-" : M.Prizes);
  return S.str();
}

// The speed is the one measured value in the line, so leaving it out gives lines that can be
// compared between runs. The top list appears only when it could be read, since -1 means there was
// none.
std::string SummaryLine(const TSimulationResult& R, bool WithSpeed) {
  std::ostringstream S;
  S << "ticks=" << R.Ticks << " levels=" << R.LevelsCleared << " score=" << R.Score << " lives=" << R.Lives
    << " bricks=" << R.BricksDestroyed << " capsules=" << R.CapsulesCaught << " medals=" << R.Medals
    << " rank=" << R.Rank << " end=" << (R.GameOver ? "game-over" : "running") << " continues=" << R.ContinuesUsed
    << " quiet=" << R.LongestQuietTicks
    << "@" << R.LongestQuietLevel;
  if (R.TopListEntries >= 0) S << " toplist=" << R.TopListEntries;
  if (WithSpeed) {
    S.setf(std::ios::fixed);
    S.precision(0);
    S << " tps=" << R.TicksPerSecond;
  }
  if (R.Loaded) S << " | start " << MomentText(R.Start);
  if (R.Saved) S << " | saved@" << R.SavedAtTick << " " << MomentText(R.SavedGame);
  return S.str();
}

// Runs from start-up to clean-up in one call. A failure to start is reported through Started and
// Error; both ways out destroy the form, remove the shell recorder and delete a temporary work
// folder.
TSimulationResult RunSimulation(const TSimulationOptions& Options) {
  TSimulationResult R;
  const fs::path Work = FreshWorkDir(Options);
  std::error_code Ec;
  fs::create_directories(Work, Ec);

  const std::string ProgramDir =
      Options.ProgramDir.empty() ? plat::ProgramDir() : plat::IncludeTrailingSlash(Options.ProgramDir);
  SetProgramParams({});
  InitResourceDirs(ProgramDir);
  InstallPlacedObjectHook();
  ResetKernelGuard();
  if (!plat::App().Initialized()) plat::App().Initialize();

  // The registry, the user's data and the instance folder all lie below the work folder, so a run
  // leaves the installed program's data alone and two runs do not share any.
  TDlg_Zarvelune::TPlaces Places;
  Places.programDir = ProgramDir;
  Places.registryDatabase = (Work / "registry.db").string();
  Places.writableData.userDir = (Work / "user").string() + "/";
  Places.instanceFolder = Work.string();
  // The installed content stays as built: the run works on per-user copies.
  Places.writableData.canWrite = [](const std::string&) { return false; };
  TProgramSwitches Switches;
  Switches.FullScreen = false;
  // Headless: what the game would open on the desktop (pages, registration) is only noted.
  plat::SetShellRecorder([&R](const std::vector<std::string>& Argv) {
    R.Opened.push_back(Argv.back());
    return 42;
  });
  if (!Options.Player.empty()) {
    // The library registered in the run's own store, as the registration tool does at the
    // first start of an installed game.
    plat::Registry::SetDefaultDatabasePath(Places.registryDatabase);
    std::ostringstream Out;
    RunRegSvr({"/s", ProgramDir + "Telvanet3.so"}, Out);
    plat::Registry::SetDefaultDatabasePath("");
  }

  {
    // This scope ends before the work folder is deleted. The form is declared after the services
    // it refers to, so it is destroyed before them.
    TGameServices Services;
    TDlg_Zarvelune Form(Services, Places, Switches);
    // An exception only fills Error here. If the services exist all the same, the test of Error
    // further down still keeps the run from being marked as started.
    try {
      Form.FormCreate();
      Form.FormShow();
    } catch (const std::exception& E) {
      R.Error = E.what();
    }
    TGPKernel* K = Services.Kernel();
    TGameRules* Rules = Services.Rules();
    plat::TDXInput* In = Services.Input();
    if (Form.Closing() || K == nullptr || Rules == nullptr || In == nullptr) {
      if (R.Error.empty()) R.Error = "the game did not start (see the Exception.Log of the run)";
      Form.FormDestroy();
      plat::SetShellRecorder(nullptr);
      if (Options.WorkDir.empty()) fs::remove_all(Work, Ec);
      return R;
    }
    // The simulator is the clock: the frame timer stays still, and input counts even though
    // no window is in front.
    Services.SuspendFrameTimer();
    In->ActiveOnly = false;

    // What a player sees, gathered from the rules' own events.
    int64_t Tick = 0;
    // The prize hook is a global that outlives this run, so its old value is kept and put back at
    // the end.
    auto PreviousPrize = OnPrizeApplied;
    // Tick is captured by reference, so an event carries the tick at which it is recorded, along
    // with the score of that moment.
    auto Record = [&](const char* Kind, int32_t Value) {
      R.Events.push_back({Tick, Kind, Value, GetFieldValue(FieldScore)});
    };

    // Seeding comes after the form's start-up and before the game begins, so random numbers drawn
    // during start-up do not shift the game's sequence.
    plat::Randomize(Options.Seed);
    // A bare name is a file of the resource folder; anything with a folder is taken as given.
    const bool Bare = Options.LevelSet.find('/') == std::string::npos;
    TSaveLoad* Saves = Services.SaveLoad();
    // A level set of the resource folder is started from the new-game panel, as a player
    // starts it, so its messages show on the game's panels and wait for their answers.
    TMenuPanels* Menus = Services.Menus();
    const bool FromMenus = Bare && Menus != nullptr && Menus->HasMainPanel();
    // A slot goes before the level set: with LoadSlot given, the options' level set and difficulty
    // are not used to start the game.
    if (Options.LoadSlot != 0) {
      if (Saves == nullptr || !Saves->LoadSlot(Options.LoadSlot))
        R.Error = "slot " + std::to_string(Options.LoadSlot) + " holds no game to load (see the Exception.Log of the run)";
      R.Loaded = R.Error.empty();
    } else if (FromMenus) {
      if (!StartFromMenus(*K, *Menus, Options.LevelSet, Options.Difficulty, Options.Player))
        R.Error = "the new-game panel does not offer " + Options.LevelSet;
    } else {
      Rules->NewGame(Bare ? ResourceDirs().ResourceDir + Options.LevelSet : Options.LevelSet, Options.Difficulty);
    }
    if (!R.Error.empty()) {
      // Not started.
    } else if (!Rules->LevelSetLoaded()) {
      R.Error = "the level set did not load: " + Options.LevelSet;
    } else {
      R.Started = true;
      R.Start = MomentNow();
      // The earlier handler runs first, so the flags noted below show the paddle and the map after
      // the capsule's effect. They go into Events.back(), which is the event Record has just
      // added.
      OnPrizeApplied = [&, Chain = OnPrizeApplied](TGPObject* C, int32_t Code) {
        if (Chain) Chain(C, Code);
        Record("capsule", Code);
        TGPObject* P = TGameRules::LivePaddle(*K);
        R.Events.back().PaddleFlags = P != nullptr ? P->KindFlags : 0;
        R.Events.back().MapFlags = K->Map != nullptr ? K->Map->KindFlags : 0;
      };
      auto EndLife = K->OnGPEndLife;
      // Recorded before the game's own handler runs, so the value is the number of lives before
      // that handler changes anything.
      K->OnGPEndLife = [&, EndLife](TGPStructure* S) {
        Record("ball-lost", GetFieldValue(FieldLife));
        if (EndLife) EndLife(S);
      };
      auto NextLevel = K->OnGPNextLevel;
      // Here the game's handler goes first, so that the level recorded is the one it leaves in the
      // field.
      K->OnGPNextLevel = [&, NextLevel](TGPStructure* S) {
        if (NextLevel) NextLevel(S);
        Record("level", GetFieldValue(FieldLevel));
      };

      TAutopilot Pilot(*K, *In);
      // These hold how much has already been reported as events. Medals starts from what is owned
      // now, so medals that came with a loaded slot do not show up as new ones.
      int32_t Bricks = 0, LivesLost = 0, Answered = 0, Medals = CountMembers(FieldMedals);
      if (K->LevelStream != nullptr) R.LevelCount = K->LevelStream->GetLevelCount();
      std::pair<int64_t, int64_t> LastBricks = BrickState(*K);
      int64_t Quiet = 0;
      // No real level is -1, so the first pass always takes the branch that starts the quiet count
      // afresh.
      int32_t QuietLevel = -1, QuietLives = -1;
      const auto Start = std::chrono::steady_clock::now();
      const std::string SetPath = Bare ? ResourceDirs().ResourceDir + Options.LevelSet : Options.LevelSet;
      int32_t ClearedBefore = 0;  // levels cleared in the games before a continue
      for (Tick = 0; Tick < Options.Ticks; ++Tick) {
        const TRulesStatistics& St = Rules->Statistics();
        // Levels cleared before a continue count too: in a set of 30, a game lost after 12 levels
        // and a second one that clears 18 make 30 and end the run. Without a known level count
        // this test never stops it.
        if (Options.StopWhenSetCleared && R.LevelCount > 0 && ClearedBefore + St.LevelsCleared >= R.LevelCount) break;
        // GameOver alone is not enough: the game stays in progress until its last message is
        // answered, and the pilot needs further ticks for that.
        if (St.GameOver && !Rules->GameInProgress) {
          if (R.ContinuesUsed >= Options.Continues || Pilot.GaveUp()) break;
          // A new game at the level that was lost.
          ++R.ContinuesUsed;
          // Added up before NewGame, because the rules' statistics count for the new game from
          // then on.
          ClearedBefore += St.LevelsCleared;
          const int32_t Lost = GetFieldValue(FieldLevel);
          Rules->RunDeferred();
          Record("continue", Lost);
          Rules->NewGame(SetPath, Options.Difficulty, Lost);
          if (!Rules->LevelSetLoaded()) break;
          // The new game's counters start low again; with the old values kept, its first bricks
          // and lost lives would not be reported. Answered stays, as the pilot lives on and keeps
          // counting.
          Bricks = LivesLost = 0;
          continue;
        }
        // Compares the current game's cleared levels only, not those from before a continue. The
        // last condition makes the pilot give up just once.
        if (Options.GiveUpAfterLevels >= 0 && St.LevelsCleared >= Options.GiveUpAfterLevels && !Pilot.GaveUp())
          Pilot.GiveUp();
        Pilot.Step();
        if (Options.Draw) {
          K->Tick();
        } else {
          // The tick without its frame.
          K->Process();
          K->ExecuteCommands();
        }
        // The game's fields go with the game when its last message is answered.
        if (!Rules->GameInProgress) continue;
        // One event for each brick, even when several break in one tick: three bricks give three
        // events with the same tick and the same score.
        for (; Bricks < St.BricksDestroyed; ++Bricks) Record("brick", GetFieldValue(FieldScore));
        const std::pair<int64_t, int64_t> Now = BrickState(*K);
        const int32_t Level = GetFieldValue(FieldLevel), Lives = GetFieldValue(FieldLife);
        // A changed brick, level or number of lives starts the count at 0. In the other branch the
        // count grows only while the game is playing with a ball in flight; otherwise it stands
        // still: after 300 quiet ticks and a message of 50 ticks, it goes on at 301.
        if (Now != LastBricks || Level != QuietLevel || Lives != QuietLives) {
          Quiet = 0;
          LastBricks = Now;
          QuietLevel = Level;
          QuietLives = Lives;
        } else if (K->GetCondition() == TConditionKernel::Playing && BallInFlight(*K) && ++Quiet > R.LongestQuietTicks) {
          R.LongestQuietTicks = Quiet;
          R.LongestQuietLevel = Level + 1;
        }
        for (; LivesLost < St.LivesLost; ++LivesLost) Record("life-lost", GetFieldValue(FieldLife));
        for (; Answered < Pilot.MessagesAnswered(); ++Answered) Record("message", GetFieldValue(FieldLevel));
        // Compares for difference and not for growth, so losing medals is recorded as well; the
        // value is the number owned afterwards.
        if (const int32_t Owned = CountMembers(FieldMedals); Owned != Medals) {
          Medals = Owned;
          Record("medal", Owned);
        }
        // GameOver stays set while its message waits, so the event is not added again right after
        // itself.
        if (St.GameOver && (R.Events.empty() || R.Events.back().Kind != "game-over")) Record("game-over", 0);
        // Tried again on later ticks until it succeeds, since there may be no snapshot yet at
        // SaveTick. Slot 0 is read first so that the result can tell what was saved.
        if (Options.SaveSlot != 0 && !R.Saved && Tick >= Options.SaveTick && Saves != nullptr &&
            Rules->GameInProgress) {
          const std::optional<TGameStateRecord> Snapshot = Saves->ReadSlot(0);
          if (Snapshot && Saves->SaveSnapshotTo(Options.SaveSlot)) {
            R.Saved = true;
            R.SavedAtTick = Tick;
            R.SavedGame = MomentOf(*Snapshot);
          }
        }
        // Copied on each tick in play, because the fields are gone once the game ends; the result
        // then keeps the last values seen. Lives below 0 are shown as 0.
        R.Score = GetFieldValue(FieldScore);
        R.Lives = std::max(GetFieldValue(FieldLife), 0);
        R.Medals = Medals;
        R.Rank = GetFieldValue(FieldRank);
      }
      // A game still running ends as the quit question's Ok ends it.
      if (Options.Finish && Rules->GameInProgress) Rules->QuitToMainPanel(nullptr);
      // The answer of a last message.
      Rules->RunDeferred();
      // The entry count is taken only when the library answers S_OK; otherwise TopListEntries
      // keeps its -1 and the summary leaves it out.
      if (TInternetBinding* Internet = Services.Internet(); Internet != nullptr && Internet->Present()) {
        int32_t Count = -1;
        if (Internet->Library()->GetLocalTopListCount(&Count) == plat::S_OK) R.TopListEntries = Count;
      }
      const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
      const TRulesStatistics& St = Rules->Statistics();
      R.Ticks = Tick;
      R.TicksPerSecond = Seconds > 0 ? static_cast<double>(Tick) / Seconds : 0;
      // Only the cleared levels are summed over continues; bricks and capsules are taken from the
      // statistics as they stand at the end.
      R.LevelsCleared = ClearedBefore + St.LevelsCleared;
      R.BricksDestroyed = St.BricksDestroyed;
      R.CapsulesCaught = St.CapsulesCaught;
      R.GameOver = St.GameOver;
      // The kernel gets its own handlers back before the form is destroyed, as the wrappers point
      // to locals of this function.
      K->OnGPEndLife = EndLife;
      K->OnGPNextLevel = NextLevel;
    }
    OnPrizeApplied = PreviousPrize;
    R.PeakMemoryKiB = PeakMemoryKiB();
    Form.FormDestroy();
  }
  // The recorder writes into R by reference, so it must be gone before this function returns.
  plat::SetShellRecorder(nullptr);
  // A folder the caller named is kept, with the run's Exception.Log.
  if (Options.WorkDir.empty()) fs::remove_all(Work, Ec);
  return R;
}
