// End to end: the real game on the default level set, played by the simulator's autopilot
// through the player's input path, shows what a player would see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tools/simulator/simulator.h"

namespace {

std::string BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin != nullptr ? bin : "";
}

TSimulationOptions PlayThrough() {
  TSimulationOptions O;
  O.ProgramDir = BinDir();
  O.Seed = 7;
  O.Ticks = 60000;
  // One level cleared, then the pilot lets every ball fall: the game must end.
  O.GiveUpAfterLevels = 1;
  return O;
}

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinDir().empty()) GTEST_SKIP() << "ZV_BIN_DIR not set";
    ASSERT_TRUE(std::filesystem::exists(BinDir() + "/Resource/Zarvelune.LV")) << "the default content is not built";
  }
};

TEST_F(SimulatorTest, DefaultLevelSetPlaysThroughToGameOver) {
  const TSimulationResult R = RunSimulation(PlayThrough());
  ASSERT_TRUE(R.Started) << R.Error;
  SCOPED_TRACE(SummaryLine(R));

  // Bricks break and score.
  int32_t Bricks = 0, LastScore = 0;
  bool ScoreRose = false;
  for (const TSimulationEvent& E : R.Events) {
    if (E.Kind != "brick") continue;
    ++Bricks;
    EXPECT_GE(E.Score, LastScore);
    ScoreRose = ScoreRose || E.Score > LastScore;
    LastScore = E.Score;
  }
  EXPECT_GT(Bricks, 10);
  EXPECT_TRUE(ScoreRose);
  EXPECT_EQ(R.BricksDestroyed, Bricks);

  // Capsules fall, are caught and their effects apply.
  int32_t Capsules = 0;
  for (const TSimulationEvent& E : R.Events) {
    if (E.Kind != "capsule") continue;
    ++Capsules;
    if (E.Value == 9) {
      EXPECT_NE(E.MapFlags & 0x1000u, 0u) << "the floor prize lays the safety floor";
    } else if (E.Value == 7) {
      EXPECT_NE(E.PaddleFlags & 0x8u, 0u) << "the catch prize sets catch mode";
    } else if (E.Value == 5) {
      EXPECT_NE(E.PaddleFlags & 0x4u, 0u) << "the raise prize raises the paddle";
    }
  }
  EXPECT_GT(Capsules, 0);
  EXPECT_EQ(R.CapsulesCaught, Capsules);

  // A cleared level leads to the next, which is played on.
  int64_t NextLevelTick = -1;
  for (const TSimulationEvent& E : R.Events)
    if (E.Kind == "level" && NextLevelTick < 0) {
      EXPECT_EQ(E.Value, 1);
      NextLevelTick = E.Tick;
    }
  ASSERT_GE(NextLevelTick, 0) << "no level was cleared";
  EXPECT_EQ(R.LevelsCleared, 1);

  // Every fallen last ball costs a life; after the last one the game is over.
  int32_t Lives = 3, Lost = 0;
  for (size_t I = 0; I < R.Events.size(); ++I) {
    const TSimulationEvent& E = R.Events[I];
    if (E.Kind == "ball-lost") {
      EXPECT_GT(E.Tick, NextLevelTick);
      ASSERT_LT(I + 1, R.Events.size());
      const TSimulationEvent& L = R.Events[I + 1];
      EXPECT_EQ(L.Kind, "life-lost");
      EXPECT_EQ(L.Value, Lives - 1);
      Lives = L.Value;
      ++Lost;
    }
  }
  EXPECT_EQ(Lost, 3);
  EXPECT_TRUE(R.GameOver);
  EXPECT_EQ(R.Lives, 0);
  ASSERT_FALSE(R.Events.empty());
  EXPECT_EQ(R.Events.back().Kind, "game-over");
  EXPECT_LT(R.Ticks, PlayThrough().Ticks) << "the run ends with the game";
  EXPECT_EQ(R.Rank, 1);
}

// The messages wait for the autopilot's answer as they wait for a player's: a medal at a
// level's end, answered, leads into the next level, which is played.
TEST_F(SimulatorTest, AMedalAtALevelsEndIsAnsweredAndTheNextLevelPlays) {
  TSimulationOptions O = PlayThrough();
  O.GiveUpAfterLevels = 2;
  const TSimulationResult R = RunSimulation(O);
  ASSERT_TRUE(R.Started) << R.Error;
  SCOPED_TRACE(SummaryLine(R));
  auto After = [&R](int64_t Tick, const char* Kind) -> const TSimulationEvent* {
    for (const TSimulationEvent& E : R.Events)
      if (E.Tick >= Tick && E.Kind == Kind) return &E;
    return nullptr;
  };
  const TSimulationEvent* First = After(0, "message");
  ASSERT_NE(First, nullptr) << "the first level's message is answered";
  EXPECT_LT(First->Tick, 10);
  const TSimulationEvent* Medal = After(0, "medal");
  ASSERT_NE(Medal, nullptr) << "no medal was won";
  const TSimulationEvent* Level = After(Medal->Tick, "level");
  ASSERT_NE(Level, nullptr);
  EXPECT_EQ(Level->Tick, Medal->Tick) << "the medal comes with the level's end";
  const TSimulationEvent* Answer = After(Medal->Tick, "message");
  ASSERT_NE(Answer, nullptr) << "the medal's message is answered";
  EXPECT_EQ(Answer->Value, Level->Value) << "in the next level";
  const TSimulationEvent* Brick = After(Answer->Tick, "brick");
  ASSERT_NE(Brick, nullptr) << "the next level does not play";
  EXPECT_TRUE(R.GameOver);
  EXPECT_GE(R.Medals, 1);
}

TEST_F(SimulatorTest, SameSeedSameLine) {
  TSimulationOptions O = PlayThrough();
  O.Ticks = 4000;
  O.GiveUpAfterLevels = -1;
  const TSimulationResult A = RunSimulation(O);
  const TSimulationResult B = RunSimulation(O);
  ASSERT_TRUE(A.Started && B.Started) << A.Error << B.Error;
  EXPECT_EQ(SummaryLine(A, false), SummaryLine(B, false));
  EXPECT_EQ(A.Events.size(), B.Events.size());
}

// The round trip a player makes: a game saved at a level start comes back, in a new run of
// the program, at that level with its score, lives, rank, medals and prizes.
TEST_F(SimulatorTest, ASavedLevelStartLoadsBackInTheNextRun) {
  std::random_device Rd;
  const std::filesystem::path Work =
      std::filesystem::temp_directory_path() / ("zv_sim_save_" + std::to_string(Rd()) + "_" + std::to_string(Rd()));
  std::filesystem::remove_all(Work);
  TSimulationOptions Save = PlayThrough();
  Save.Seed = 3;
  Save.Ticks = 22000;
  Save.GiveUpAfterLevels = -1;
  Save.WorkDir = Work.string();
  Save.SaveSlot = 2;
  Save.SaveTick = 20000;
  const TSimulationResult A = RunSimulation(Save);
  ASSERT_TRUE(A.Started) << A.Error;
  ASSERT_TRUE(A.Saved) << SummaryLine(A);
  EXPECT_GE(A.SavedAtTick, Save.SaveTick);
  EXPECT_GT(A.SavedGame.Lives, 0);

  TSimulationOptions Load = PlayThrough();
  Load.Ticks = 2000;
  Load.GiveUpAfterLevels = -1;
  Load.WorkDir = Work.string();
  Load.LoadSlot = 2;
  const TSimulationResult B = RunSimulation(Load);
  ASSERT_TRUE(B.Started) << B.Error;
  EXPECT_TRUE(B.Loaded);
  EXPECT_EQ(MomentText(B.Start), MomentText(A.SavedGame));
  EXPECT_NE(SummaryLine(B).find("| start " + MomentText(A.SavedGame)), std::string::npos) << SummaryLine(B);
  EXPECT_GT(B.BricksDestroyed, 0) << "the loaded level is played";

  // An empty slot does not start.
  Load.LoadSlot = 5;
  const TSimulationResult C = RunSimulation(Load);
  EXPECT_FALSE(C.Started);
  EXPECT_NE(C.Error.find("slot 5 holds no game"), std::string::npos) << C.Error;
  std::filesystem::remove_all(Work);
}

}  // namespace
