// The game rules on the small test world (level end, lives, scoring, prize effects, input)
// and on the built default level set (loading, tuning values).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_orders.h"
#include "engine/core/object_tuning.h"
#include "engine/core/prize_effects.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "game/config_records.h"
#include "game/game_rules.h"
#include "game/object_handlers.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tests/engine/core/support/test_world.h"
#include "support/game_globals.h"

namespace {

using test_world::TTestWorld;

// Stands in for the real display and keeps what the rules ask it to show. The answers are fixed,
// false for a message and true for a named panel, so a test decides nothing here and reads the
// vectors and the counter afterwards.
class FakeDisplay : public IGameDisplay {
 public:
  bool ShowMessagePanel(const TGameMessage& M) override {
    // The number alone goes in one list and a full copy in the other. A test can then compare
    // plain numbers, or look at the title, text and picture after the call has returned.
    Messages.push_back(M.Number);
    Shown.push_back(M);
    return false;
  }
  bool ShowPanel(const std::string& Name) override {
    Panels.push_back(Name);
    return true;
  }
  void ShowMainPanel() override { ++MainPanels; }
  std::vector<int32_t> Messages;
  std::vector<TGameMessage> Shown;
  std::vector<std::string> Panels;
  int32_t MainPanels = 0;
};

// Gives each test its own world, a fresh TGameRules wired to that world's kernel, and a host that
// collects log lines and fatal error numbers in vectors. The tuning values are globals shared by
// the whole program, so they are saved in SetUp and put back in TearDown.
class GameRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    W.DefineStandardClasses();
    TRulesHost Host;
    Host.Log = [this](const std::string& Tag, const std::string& Text) { Logged.push_back(Tag + ": " + Text); };
    // A fatal error is only noted here. The test goes on and can compare the numbers and their
    // order.
    Host.FatalError = [this](int32_t N, const std::string&) { Fatal.push_back(N); };
    Rules = std::make_unique<TGameRules>(*W.K, Host, &Display);
    Rules->Wire();
    // The fields must exist before SetFieldValue can fill them. Lives 3, level index 0 and rank 1
    // are the starting point that later expectations count from, for instance 3 lives becoming 2.
    W.K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldLife);
    W.K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldLevel);
    W.K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldRank);
    W.K->Data.AddField(nullptr, TGPFieldType::ftArray, FieldMedals);
    W.K->Data.AddField(nullptr, TGPFieldType::ftInteger, FieldCharge);
    SetFieldValue(FieldLife, 3);
    SetFieldValue(FieldLevel, 0);
    SetFieldValue(FieldRank, 1);
    // The order matters: TearDown reads the four values back by position.
    SavedTuning = {AverageFactor, SizeLevel, MedalScoreThreshold, MedalPaddleThreshold};
    // This counter is a global too, and some tests expect an exact count of 1 or 3 from it, so it
    // must start at zero.
    ExtraLivesCounter = 0;
  }
  void TearDown() override {
    // A skipped set-up saved nothing and made no rules.
    if (!Rules) return;
    AverageFactor = SavedTuning[0];
    SizeLevel = SavedTuning[1];
    MedalScoreThreshold = SavedTuning[2];
    MedalPaddleThreshold = SavedTuning[3];
    // Done while W is still alive, because the rules hold a reference to its kernel.
    Rules->Unwire();
  }

  // Declared before Rules and Display on purpose. Members are destroyed in reverse order, so the
  // rules go first and the display and kernel they point to go after them.
  TTestWorld W;
  FakeDisplay Display;
  std::unique_ptr<TGameRules> Rules;
  std::vector<std::string> Logged;
  std::vector<int32_t> Fatal;
  std::array<int32_t, 4> SavedTuning{};
};

// Calls LevelCleared twice before the queue is run and counts the level changes that come out. A
// second queued change would skip a level.
TEST_F(GameRulesTest, LevelEndIsQueuedOncePerLevel) {
  W.Play();
  int32_t NextLevels = 0;
  // Assigned after Wire, so this counter takes the place of any handler set there and the test
  // sees just the number of commands carried out.
  W.K->OnGPNextLevel = [&](TGPStructure*) { ++NextLevels; };
  // The last brick's push and the periodic clear test in the same tick.
  Rules->LevelCleared();
  Rules->LevelCleared();
  W.K->ExecuteCommands();
  EXPECT_EQ(NextLevels, 1);
}

// The commands are put in the queue directly, not through LevelCleared. A flag that LevelCleared
// sets for itself would therefore not be enough: it has to notice a level change queued by someone
// else.
TEST_F(GameRulesTest, LevelEndAlreadyQueuedByTheExitGateIsNotQueuedAgain) {
  W.Play();
  int32_t NextLevels = 0;
  W.K->OnGPNextLevel = [&](TGPStructure*) { ++NextLevels; };
  W.K->Commands.PutFinishNations();
  W.K->Commands.PutNextLevel();
  Rules->LevelCleared();
  W.K->ExecuteCommands();
  EXPECT_EQ(NextLevels, 1);
}

// BricksLeft takes one object to leave out of the count, as when that object is about to go.
// Leaving out the brick gives false although the wall still stands, so the wall does not count.
TEST_F(GameRulesTest, IndestructibleBricksAndWallsNeverKeepALevelOpen) {
  W.Play();
  TGPObject* Brick = W.Spawn(0, 12, 100, 100);
  TGPObject* Wall = W.Spawn(0, 112, 200, 100);
  ASSERT_NE(Brick, nullptr);
  ASSERT_NE(Wall, nullptr);
  EXPECT_TRUE(Rules->BricksLeft(nullptr));
  EXPECT_FALSE(Rules->BricksLeft(Brick));
  // A toughness of 256 marks a brick as indestructible. BricksLeft then passes over it, while
  // OnlyWallsLeft still sees it until it is dead.
  Brick->Toughness = 256;
  EXPECT_FALSE(Rules->BricksLeft(nullptr));
  EXPECT_FALSE(Rules->OnlyWallsLeft()) << "an indestructible brick is not a wall";
  Brick->SetDead(true);
  EXPECT_TRUE(Rules->OnlyWallsLeft());
}

// With no selected paddle the loss must still run to its end: lives go from 3 to 2, the kernel
// waits with the full delay, and firing is ready again. Stopping early for want of a paddle would
// leave the game without a next life.
TEST_F(GameRulesTest, LifeLostWithoutAPaddleStillWaitsForTheNextLife) {
  W.Play();
  W.K->Selection = nullptr;
  Rules->LifeLost();
  EXPECT_EQ(GetFieldValue(FieldLife), 2);
  EXPECT_EQ(W.K->GetCondition(), TConditionKernel::WaitingLife);
  EXPECT_EQ(W.K->LifeDelay, TGameRules::kLifeDelayTicks);
  EXPECT_TRUE(WorldTuning.FireReady);
}

TEST_F(GameRulesTest, TheLastLifeEndsTheGameAndReturnsToTheMenuAfterTheTick) {
  W.Play();
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  W.K->Selection = P;
  // With one life left, LifeLost takes the game over branch in place of the wait for the next
  // life.
  SetFieldValue(FieldLife, 1);
  Rules->LifeLost();
  EXPECT_EQ(W.K->GetCondition(), TConditionKernel::Finished);
  EXPECT_TRUE(Rules->Statistics().GameOver);
  EXPECT_EQ(W.K->Selection, nullptr);
  EXPECT_EQ(Display.MainPanels, 0) << "the answer waits for the next tick";
  // LifeLost only stores the return to the menu, and RunDeferred carries it out. The panel count
  // is checked on both sides of this call, so it goes from 0 to 1 exactly here.
  Rules->RunDeferred();
  EXPECT_EQ(Display.MainPanels, 1);
  EXPECT_FALSE(Rules->GameInProgress);
}

// The range is 1 to 3, so -5 and 0 become 1 and 9 becomes 3. The clamped value has to reach both
// the game state and the world tuning, as the two are stored apart.
TEST_F(GameRulesTest, DifficultyIsClampedToItsRange) {
  for (auto [Given, Expected] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {-5, 1}, {2, 2}, {3, 3}, {9, 3}}) {
    Rules->SetDifficulty(Given);
    EXPECT_EQ(Rules->GameState().Difficulty, Expected) << Given;
    EXPECT_EQ(WorldTuning.Difficulty, Expected) << Given;
  }
}

// No level set has been loaded in this fixture, so there is no level 0 to start. The menu comes
// back at once, with no RunDeferred in between.
TEST_F(GameRulesTest, StartLevelWithoutLevelsGoesBackToTheMenu) {
  Rules->StartLevel(0, false);
  EXPECT_EQ(Display.MainPanels, 1);
  EXPECT_FALSE(Rules->GameInProgress);
}

TEST_F(GameRulesTest, AHeldBallIsLaunchedByItselfOnThe521stTick) {
  W.Play();
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  W.K->Selection = P;
  TGPObject* B = W.Spawn(4, 62, 220, 470);
  // The parent is set before the kind, and the assertion below checks that the paddle has then
  // become a carrier. Without that flag the wait for the launch would not be tested as meant.
  B->Parent = P;
  B->SetKind(static_cast<int32_t>(ObjectKind::HeldRandom));
  ASSERT_NE(P->KindFlags & ObjectKind::Carrying, 0u);
  // The counter is a global that earlier tests may have moved, so the count of 520 ticks must
  // start from zero. The launch on the next tick sets it back to zero.
  LaunchCounter = 0;
  for (int32_t I = 0; I < 520; ++I) Rules->KernelMove(W.K);
  EXPECT_NE(B->KindFlags & ObjectKind::Held, 0u) << "still held after 520 ticks";
  Rules->KernelMove(W.K);
  EXPECT_EQ(B->KindFlags & ObjectKind::Held, 0u);
  EXPECT_EQ(LaunchCounter, 0);
}

// The rolled special is made at the origin and then moved to its place: it must be listed
// in the cells where it stands only, or once it is released a ball in the top left corner
// finds it there still.
TEST_F(GameRulesTest, ARolledSpecialIsListedOnlyWhereItStands) {
  W.DefineClass(2, test_world::BrickShape(32));
  W.Play();
  SpecialRanges = {TPrizeRange{2, 0, 1000, 0, 32}};
  const int32_t SavedChance = SpecialChance;
  // The chance is raised to the full scale so that the roll does not depend on luck.
  SpecialChance = ChanceScale;
  TGPNation* Specials = W.Nation(NationKeys[2]);
  // Stops at the tick that makes the special, before later ticks can change anything. The bound is
  // 101 because that is the tick on which the roll comes.
  for (int32_t I = 0; I < 101 && Specials->NationObjects.Count() == 0; ++I) Rules->KernelMove(W.K);
  ASSERT_EQ(Specials->NationObjects.Count(), 1);
  TGPObject* S = Specials->NationObjects[0];
  // The cells it covers; a span past the last column or row goes round to the first.
  const auto Covers = [](int32_t At, int32_t Cell, int32_t Span, int32_t Size) {
    // Span counts the cells after the first, so a span of 0 still covers one cell. With At 8, Span
    // 1 and Size 9 the covered cells are 8 and 0.
    for (int32_t D = 0; D <= Span; ++D)
      if ((At + D) % Size == Cell) return true;
    return false;
  };
  // Goes through the whole map and compares both ways: a covered cell must list the special and an
  // uncovered one must not. The second half is what finds an entry left behind at the origin.
  for (int32_t I = 0; I < W.Map->CellCount(); ++I) {
    const int32_t Col = I % W.Map->MapWidth, Row = I / W.Map->MapWidth;
    const bool Covered = Covers(S->CellX, Col, S->CellSpanX, W.Map->MapWidth) &&
                         Covers(S->CellY, Row, S->CellSpanY, W.Map->MapHeight);
    EXPECT_EQ(W.Map->GetCell(I)->Objects.Contains(S), Covered) << "cell " << Col << "," << Row;
  }
  SpecialChance = SavedChance;
}

// The count runs 100 ticks with nothing made, then one special on the next. Each later stretch of
// 202 ticks spans two full periods, so a roll that was not held back would have had two chances to
// show.
TEST_F(GameRulesTest, SpecialRollComesOnceEvery101TicksAndNotWhileFlipped) {
  W.DefineClass(2, test_world::BrickShape(32));
  W.Play();
  SpecialRanges = {TPrizeRange{2, 0, 1000, 0, 32}};
  const int32_t SavedChance = SpecialChance;
  SpecialChance = ChanceScale;
  TGPNation* Specials = W.Nation(NationKeys[2]);
  for (int32_t I = 0; I < 100; ++I) Rules->KernelMove(W.K);
  EXPECT_EQ(Specials->NationObjects.Count(), 0);
  Rules->KernelMove(W.K);
  EXPECT_EQ(Specials->NationObjects.Count(), 1);
  FlipFlag = 1;
  for (int32_t I = 0; I < 202; ++I) Rules->KernelMove(W.K);
  EXPECT_EQ(Specials->NationObjects.Count(), 1) << "no roll while the field is mirrored";
  // The flip is taken off before the limit is set, so in the last stretch the full nation is the
  // one thing that can hold back the roll.
  FlipFlag = 0;
  // One special is already there, so a limit of 1 makes the nation full.
  Specials->SetMaxObjects(1);
  for (int32_t I = 0; I < 202; ++I) Rules->KernelMove(W.K);
  EXPECT_EQ(Specials->NationObjects.Count(), 1) << "no roll while the nation is full";
  SpecialChance = SavedChance;
}

// ---- scoring

struct RankCase {
  // The rank before the level ends, the score at that moment, and the rank expected after
  // ScoreLevel.
  int32_t Rank;
  int32_t Score;
  int32_t Expected;
};

// What the award messages show: the template filled with the display name, or the name
// alone without a template; the medal's or rank's own picture; only Ok answers.
TEST_F(GameRulesTest, AwardMessagesShowTheirPictureAndFallBackToTheDisplayName) {
  // Builds a string entry as the archive stores it: the length as a 32-bit integer in the
  // machine's byte order, then the characters without a closing zero. "Crafty" becomes 4 bytes
  // holding 6 and then 6 characters, 10 bytes in all.
  auto Str = [](const std::string& Text) {
    const auto N = static_cast<int32_t>(Text.size());
    return std::string(reinterpret_cast<const char*>(&N), 4) + Text;
  };
  TGPResourceBuilder B;
  B.AddGroup("Strings");
  // The entry names end in the language given to the host below. Message 7 has a title but no
  // template, and message 8 a template but no title, so the medal and the rank cases each take one
  // of the two fallbacks.
  B.AddEntry("Strings", "Medal_2_409", Str("Crafty"));
  B.AddEntry("Strings", "Title_Message_7_409", Str("Award!"));
  B.AddEntry("Strings", "Rank_3_409", Str("Sergeant"));
  B.AddEntry("Strings", "Message_8_409", Str("Your rank: %S"));
  B.AddEntry("Strings", "Message_9_409", Str("Quit?"));
  const std::string Path = (std::filesystem::temp_directory_path() /
                            ("zv_award_strings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             "_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".bif"))
                               .string();
  B.Write(Path);
  {
    // The rules keep a pointer to this archive through the host. They are replaced before the
    // block ends, so that no rules object is left pointing at a destroyed archive.
    TGPResource Archive(Path, 64);
    ASSERT_EQ(Archive.Status, 0);
    TRulesHost Host;
    Host.MainArchive = &Archive;
    Host.Language = "409";
    // The old rules leave the kernel before the assignment destroys them, and the new ones are
    // wired afterwards. Other tests that swap the rules keep the same order.
    Rules->Unwire();
    Rules = std::make_unique<TGameRules>(*W.K, Host, &Display);
    Rules->Wire();
    struct Case {
      const char* What;
      std::function<void()> Show;
      std::string Title, Text, Picture;
      bool CancelEnabled;
    };
    const Case Cases[] = {
        {"medal without a template", [this] { Rules->ShowMedal(2); }, "Award!", "Crafty", "Crafty_paddle", false},
        {"rank with a template", [this] { Rules->ShowRank(3); }, "", "Your rank: Sergeant", "second_sergeant", false},
        {"a question", [this] { Rules->ShowGameMessage(9, 9, [] {}, nullptr, {}); }, "", "Quit?", "MessageImage_9",
         true},
    };
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.What);
      // Emptied for each case, so that a size of 1 proves the case showed exactly one message.
      Display.Shown.clear();
      C.Show();
      ASSERT_EQ(Display.Shown.size(), 1u);
      const TGameMessage& M = Display.Shown[0];
      EXPECT_EQ(M.Title, C.Title);
      EXPECT_EQ(M.Text, C.Text);
      EXPECT_EQ(M.Image, C.Picture);
      EXPECT_EQ(M.CancelEnabled, C.CancelEnabled);
    }
    // A medal without a display name shows nothing (the award itself stands).
    Display.Shown.clear();
    Rules->ShowMedal(5);
    EXPECT_TRUE(Display.Shown.empty());
    Rules->Unwire();
    TRulesHost Plain;
    // New rules on a host without an archive, made while the old archive still exists. TearDown
    // then finds a valid, wired object to take out of the kernel.
    Rules = std::make_unique<TGameRules>(*W.K, Plain, &Display);
    Rules->Wire();
  }
  std::filesystem::remove(Path);
}

// With SizeLevel 10 the rank moves at level index 9. A score of 3000 gives 27000 / 9 / 1000 + 1 =
// 4, but from rank 1 two steps lead to 3. A score of 0 gives target 1, which is not above rank 1,
// and still earns one step to 2.
TEST_F(GameRulesTest, RankStepsStayInsideTheTable) {
  SizeLevel = 10;
  AverageFactor = 1000;
  // Level index 9 ends: target = Wrap32(S * 9) / 9 / 1000 + 1.
  for (const RankCase& C : std::vector<RankCase>{
           {1, 0, 2},          // target at or below the rank: one step
           {1, 3000, 3},       // target 4: two steps at most
           {1, 1000000, 3},    // far above: two steps
           {18, 1000000, 19},  // from 18 a step of two would leave the table
       }) {
    SetFieldValue(FieldRank, C.Rank);
    SetFieldValue(FieldScore, C.Score);
    SetFieldValue(FieldLevel, 9);
    // The result counts the award and not the steps: it is 1 even when the rank rises by two.
    EXPECT_EQ(Rules->ScoreLevel(9, true), 1);
    EXPECT_EQ(GetFieldValue(FieldRank), C.Expected) << C.Rank << " " << C.Score;
  }
}

TEST_F(GameRulesTest, RankProductWrapsIn32BitsWithoutOverflow) {
  SizeLevel = 10;
  AverageFactor = 1;
  SetFieldValue(FieldRank, 1);
  // 268435456 * 9 = 2415919104, which is past the 32-bit range and wraps to -1879048192. Divided
  // by 9 and raised by 1 the target is -208783131, far below rank 1. The product has to be formed
  // without signed overflow, which is undefined in C++.
  SetFieldValue(FieldScore, 0x10000000);  // times 9 wraps to a negative product
  SetFieldValue(FieldLevel, 9);
  Rules->ScoreLevel(9, true);
  EXPECT_EQ(GetFieldValue(FieldRank), 2) << "a negative target gives one step";
}

// Rank 19 cannot rise, so the first call gives medal 10 in place of a step. The second call finds
// that medal already held and gives a life.
TEST_F(GameRulesTest, TopRankAwardsBetterThanBestThenAnExtraLife) {
  SizeLevel = 10;
  SetFieldValue(FieldRank, 19);
  SetFieldValue(FieldLevel, 19);
  EXPECT_EQ(Rules->ScoreLevel(19, false), 1);
  std::bitset<256> Medals;
  GetFieldValueSet(FieldMedals, Medals);
  EXPECT_TRUE(Medals.test(10));
  // Read after the first call, so the difference of one belongs to the second call alone.
  const int32_t Lives = GetFieldValue(FieldLife);
  EXPECT_EQ(Rules->ScoreLevel(19, false), 1);
  EXPECT_EQ(GetFieldValue(FieldLife), Lives + 1);
  EXPECT_EQ(ExtraLivesCounter, 1);
}

// Both medals are due at the first call: 500 points gained against a threshold of 100, and 5
// levels without a loss against 1. Medal 1 is tested first and takes the level's single award. At
// the next call no points have been gained since LastScore, so medal 2 gets its turn.
TEST_F(GameRulesTest, OneAwardPerLevelInTestOrder) {
  // Set high so that no rank step falls on level index 1 or 2 and takes the place of a medal.
  SizeLevel = 1000;
  MedalScoreThreshold = 100;
  MedalPaddleThreshold = 1;
  Rules->LastScore = 0;
  Rules->LevelsSinceLifeLost = 5;
  SetFieldValue(FieldScore, 500);
  EXPECT_EQ(Rules->ScoreLevel(1, true), 1);
  std::bitset<256> Medals;
  GetFieldValueSet(FieldMedals, Medals);
  EXPECT_TRUE(Medals.test(1));
  EXPECT_FALSE(Medals.test(2)) << "medal 2 waits for a later level";
  EXPECT_EQ(Rules->LastScore, 500);
  EXPECT_EQ(Rules->LevelsSinceLifeLost, 6);
  EXPECT_EQ(Rules->ScoreLevel(2, true), 1);
  GetFieldValueSet(FieldMedals, Medals);
  EXPECT_TRUE(Medals.test(2));
  // The count starts again once the medal is given: it stands at 1 here, not at 7.
  EXPECT_EQ(Rules->LevelsSinceLifeLost, 1);
  EXPECT_EQ(Rules->ScoreLevel(0, true), 0) << "the first level of a set awards nothing";
}

// ---- prize effects

class PrizeEffectTest : public GameRulesTest {
 protected:
  // The base SetUp comes first, since it defines the classes and makes the rules. The paddle is
  // selected because prize effects and life loss work on the selected object.
  void SetUp() override {
    GameRulesTest::SetUp();
    W.Play();
    Paddle = W.Spawn(3, 1, 200, 490);
    W.K->Selection = Paddle;
  }
  // Leaves a single range in the global table, so a capsule of the given class can only stand for
  // the given code. The result may be null when the class is not defined, and callers check for
  // that.
  TGPObject* Capsule(int32_t Code, int32_t IDClass = 42) {
    PrizeRanges.clear();
    TPrizeRange R;
    R.Code = Code;
    R.IDClass = IDClass;
    R.High = 1000;
    PrizeRanges.push_back(R);
    return W.Spawn(1, IDClass, 200, 300);
  }
  TGPObject* Paddle = nullptr;
};

TEST_F(PrizeEffectTest, WhatEachEffectCodeChanges) {
  using namespace ObjectKind;
  // The classes that the effects turn balls into or create: 64 for code 4, 63 for code 6, 65 for
  // code 31, and 69 for the exit of code 28. An effect that names an undefined class would have
  // nothing to work with.
  for (int32_t C : {63, 64, 65, 69}) W.DefineClass(4, test_world::BallShape(C));
  W.DefineClass(2, test_world::BrickShape(33));
  test_world::TClassShape Priced = test_world::CapsuleShape(44);
  // A price of its own makes the score check exact: after a reset to 0 the score must read 70,
  // whatever the effect did.
  Priced.Price = 70;
  W.DefineClass(1, Priced);
  TGPMap* Map = W.K->Map;
  struct Case {
    int32_t Code;
    // Looks at the world after the prize was applied and tells whether the effect can be seen. It
    // gets the old ball and the first special; everything else is reached through captures.
    std::function<bool(TGPObject* Ball, TGPObject* Special)> Changed;
  };
  auto Flag = [](TGPObject* O, uint32_t F) { return (O->KindFlags & F) != 0; };
  TGPNation* Balls = W.Nation(4);
  TGPNation* Specials = W.Nation(2);
  // The captures reach Paddle through the fixture, so a check sees the current paddle even when
  // the loop has had to spawn a new one.
  const Case Cases[] = {
      // The next paddle size, as far as the paddle's slide has sizes.
      {0, [&](TGPObject*, TGPObject*) { return Paddle->AnimationRow == std::min(1, Paddle->Slide->LinesWidth - 1); }},
      {1,
       [&](TGPObject* B, TGPObject*) {
         // Three new balls made in the ball nation, not under the old ball.
         if (Balls->NationObjects.Count() != 4) return false;
         for (TGPObject* O : Balls->NationObjects)
           if (O != B && O->Parent != Balls) return false;
         return true;
       }},
      {4, [&](TGPObject* B, TGPObject*) { return B->IDClass == 64; }},
      {5, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleRaised) && !Flag(Paddle, PaddleCatch); }},
      {6, [&](TGPObject* B, TGPObject*) { return B->IDClass == 63 && Flag(B, Steady); }},
      {7, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleCatch) && !Flag(Paddle, PaddleRaised); }},
      {9, [&](TGPObject*, TGPObject*) { return (Map->KindFlags & SafetyFloorFlag) != 0; }},
      {10, [&](TGPObject*, TGPObject*) { return Specials->NationObjects.Count() == 0; }},
      {11, [&](TGPObject*, TGPObject*) {
         // The hitter must be of class 44, the capsule's own: the effect strikes the brick in the
         // capsule's name, and the brick starts to vibrate.
         TGPObject* Brick = W.Nation(0)->NationObjects.First();
         return Brick != nullptr && Brick->Vibration.VibrationActive && Brick->HitterFacts().IDClass == 44;
       }},
      {15, [&](TGPObject*, TGPObject*) { return Specials->NationObjects.Count() == 1; }},
      {17, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleFrozen); }},
      {19, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleReverseX); }},
      {20, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleReverseY); }},
      {21, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleFast); }},
      {22, [&](TGPObject* B, TGPObject*) { return Flag(B, Reversed); }},
      {23, [&](TGPObject*, TGPObject*) { return Flag(Paddle, PaddleSlow); }},
      {24, [&](TGPObject*, TGPObject*) { return Map->Vibration.VibrationActive; }},
      {26, [&](TGPObject*, TGPObject*) { return W.K->GetCondition() == TConditionKernel::WaitingLife; }},
      {27, [&](TGPObject*, TGPObject*) { return FlipFlag != 0 && Specials->NationObjects.Count() == 0; }},
      {28, [&](TGPObject*, TGPObject*) { return Balls->FindObject(69) != nullptr; }},
      {30, [&](TGPObject* B, TGPObject*) { return Flag(B, Slow); }},
      {31, [&](TGPObject* B, TGPObject*) { return B->IDClass == 65 && Flag(B, SuperSpeed) && Flag(B, Steady); }},
      {50, [&](TGPObject* B, TGPObject*) { return Flag(B, Drift); }},
      {99, [&](TGPObject*, TGPObject*) { return true; }},  // no effect beyond the score
  };
  for (const Case& C : Cases) {
    // A fresh field: the paddle, a ball, a brick and two specials.
    for (int32_t Key : {0, 1, 2, 4}) W.Nation(Key)->Clear();
    // An effect can cost the paddle, as the lost life of code 26 may do. A new one is then needed,
    // and it must be selected again before the next case.
    if (!Paddle->IsLive()) {
      Paddle = W.Spawn(3, 1, 200, 490);
      W.K->Selection = Paddle;
    }
    // Takes off all flags left by the previous case. Without this a check such as frozen or
    // reversed could pass on an old flag.
    Paddle->SetKind(ClearAll);
    Paddle->SetAnimationRow(0);
    // A negated flag passed to SetKind takes that flag off again, which undoes the floor of code
    // 9.
    Map->SetKind(-static_cast<int32_t>(SafetyFloorFlag));
    Map->SetParam(100, 0);
    FlipFlag = 0;
    W.K->SetCondition(TConditionKernel::Playing);
    SetFieldValue(FieldLife, 3);
    TGPObject* Ball = W.Spawn(4, 62, 100, 200);
    Ball->OnGPSplinterEvent = ObjectHandlers::BallSplinter;
    W.Spawn(0, 12, 300, 60)->Toughness = 5;
    TGPObject* Special = W.Spawn(2, 33, 100, 100);
    // Two specials are needed to tell the effects apart: codes 10 and 27 must leave none, while
    // code 15 must leave exactly one.
    W.Spawn(2, 33, 200, 100);
    TGPObject* Cap = Capsule(C.Code, 44);
    ASSERT_NE(Cap, nullptr) << C.Code;
    // Reset last, just before the prize, so that nothing done while setting up the field counts
    // towards the 70.
    SetFieldValue(FieldScore, 0);
    EXPECT_TRUE(ApplyPrize(nullptr, Paddle, Cap)) << C.Code;
    EXPECT_FALSE(Cap->IsLive()) << C.Code;
    EXPECT_EQ(GetFieldValue(FieldScore), 70) << "the capsule's price, code " << C.Code;
    EXPECT_TRUE(C.Changed(Ball, Special)) << "code " << C.Code;
  }
  FlipFlag = 0;
}

// The prizes that turn every ball into another kind leave the exit in the ball nation as it
// is: turned, it became a ball that did no damage while the exit was gone.
TEST_F(PrizeEffectTest, BallKindPrizesLeaveTheExitAnExit) {
  for (int32_t C : {63, 64, 65, 69}) W.DefineClass(4, test_world::BallShape(C));
  W.DefineClass(1, test_world::CapsuleShape(44));
  for (const int32_t Code : {4, 6, 31}) {
    SCOPED_TRACE(Code);
    // Clears the changed balls of the previous code, so each code starts with one plain ball of
    // class 62 and one exit of class 69.
    W.Nation(4)->Clear();
    TGPObject* Ball = W.Spawn(4, 62, 100, 200);
    TGPObject* Exit = W.Spawn(4, 69, 300, 200);
    TGPObject* Cap = Capsule(Code, 44);
    ASSERT_NE(Cap, nullptr);
    EXPECT_TRUE(ApplyPrize(nullptr, Paddle, Cap));
    // The ball must change as well. Otherwise an effect that did nothing at all would pass the
    // check on the exit.
    EXPECT_NE(Ball->IDClass, 62);
    EXPECT_EQ(Exit->IDClass, 69);
  }
}

TEST_F(PrizeEffectTest, SweeperDrawsOnlyAmongDestructibleBricks) {
  // The only destructible brick is the last one: drawing over all bricks would never end.
  for (int32_t I = 0; I < 3; ++I) W.Spawn(0, 12, 20 + 40 * I, 60)->Toughness = 256;
  W.Spawn(0, 12, 200, 60);
  TGPObject* C = Capsule(36);
  ASSERT_NE(C, nullptr);
  EXPECT_TRUE(ApplyPrize(nullptr, Paddle, C));
  EXPECT_FALSE(C->IsLive());
}

// With nothing to draw, ApplyPrize answers false and the capsule lives on. The draw must see
// beforehand that no brick qualifies, as it would otherwise look for one forever.
TEST_F(PrizeEffectTest, SweeperWithoutDestructibleBricksLeavesTheCapsuleInPlay) {
  W.Spawn(0, 12, 20, 60)->Toughness = 256;
  TGPObject* C = Capsule(36);
  ASSERT_NE(C, nullptr);
  EXPECT_FALSE(ApplyPrize(nullptr, Paddle, C));
  EXPECT_TRUE(C->IsLive());
}

TEST_F(PrizeEffectTest, SeventhLetterGivesThreeLivesAndEmptiesTheSet) {
  W.DefineClass(1, test_world::CapsuleShape(124));
  // This field is a set, so each call adds a member and does not replace the one before. After the
  // loop letters 0 to 5 are held and number 6 is missing.
  for (int32_t L = 0; L < 6; ++L) SetFieldValue(FieldPrizes, L);
  // The letter follows from the class: 130 - 124 = 6, the seventh. If class 130 is not defined yet
  // the spawn gives null, and the block below defines it and tries again.
  TGPObject* C = Capsule(33, 124 + 6);
  if (C == nullptr) {
    W.DefineClass(1, test_world::CapsuleShape(130));
    C = Capsule(33, 130);
  }
  ASSERT_NE(C, nullptr);
  const int32_t Lives = GetFieldValue(FieldLife);
  EXPECT_TRUE(ApplyPrize(nullptr, Paddle, C));
  EXPECT_EQ(GetFieldValue(FieldLife), Lives + 3);
  EXPECT_EQ(ExtraLivesCounter, 3);
  std::bitset<256> Held;
  GetFieldValueSet(FieldPrizes, Held);
  EXPECT_EQ(GetFieldCount(FieldPrizes), 0);
}

TEST_F(PrizeEffectTest, FloorAndCatchEffectsApplyAndScoreTheCapsule) {
  TGPObject* C = Capsule(9);
  ASSERT_NE(C, nullptr);
  // Any value other than zero will do: the effect must start the floor's time afresh, not carry on
  // from an old count.
  FloorCounter = 77;
  // Read from the class so that the test holds for whatever price the standard capsule has. It is
  // read before ApplyPrize, after which the capsule is no longer live.
  const int32_t Price = C->ClassDescription != nullptr ? C->ClassDescription->PriceForDeath : 0;
  EXPECT_TRUE(ApplyPrize(nullptr, Paddle, C));
  EXPECT_NE(W.Map->KindFlags & SafetyFloorFlag, 0u);
  EXPECT_EQ(FloorCounter, 0);
  EXPECT_EQ(W.Score(), Price);
  TGPObject* C2 = Capsule(7);
  ASSERT_NE(C2, nullptr);
  EXPECT_TRUE(ApplyPrize(nullptr, Paddle, C2));
  EXPECT_NE(Paddle->KindFlags & ObjectKind::PaddleCatch, 0u);
}

TEST_F(PrizeEffectTest, AFallingCapsuleBelowThePaddleLineLeavesWithoutScore) {
  TGPObject* C = Capsule(0);
  ASSERT_NE(C, nullptr);
  // Well away from the paddle at 200, so the capsule is missed and not caught. One unit below the
  // base line is enough for it to leave.
  C->SetX(500);
  C->SetY(BaseLineY + 1);
  MovePrizeCapsule(C, 0, TRect{}, nullptr);
  EXPECT_FALSE(C->IsLive());
  EXPECT_EQ(W.Score(), 0);
}

// ---- input

class GameInputTest : public GameRulesTest {
 protected:
  // The application layer is set up once for the process, so it is initialized only if no earlier
  // test has done so. The kernel gets a plain pointer, and the fixture keeps ownership of the
  // input.
  void SetUp() override {
    GameRulesTest::SetUp();
    if (!plat::App().Initialized()) plat::App().Initialize();
    Input = std::make_unique<plat::TDXInput>();
    Input->ActiveOnly = false;
    DefaultKeyAssignments(Input->Keyboard.KeyAssigns);
    W.K->Input = Input.get();
    W.Play();
  }
  void TearDown() override {
    // Taken away before the base TearDown and before Input is destroyed, so that the kernel is not
    // left with a dangling pointer.
    W.K->Input = nullptr;
    GameRulesTest::TearDown();
  }
  // One input pass of the rules. The states passed in are empty; the keys come from what InjectKey
  // has set on the input object.
  void Poll() {
    plat::TDXInputStates S;
    Rules->KernelInput(W.K, S);
  }
  std::unique_ptr<plat::TDXInput> Input;
};

// Two polls while the key is down show that holding does nothing, and two after the release show
// that the panel opens once and not again. In the second part F1 and F8 are down together, and the
// count must stay at 1.
TEST_F(GameInputTest, HotkeysActOnReleaseAndChordsDoNothing) {
  Input->InjectKey(plat::VK_F1, true);
  Poll();
  Poll();
  EXPECT_TRUE(Display.Panels.empty()) << "held, not yet released";
  Input->InjectKey(plat::VK_F1, false);
  Poll();
  Poll();
  ASSERT_EQ(Display.Panels.size(), 1u);
  EXPECT_EQ(Display.Panels[0], "Help");

  Input->InjectKey(plat::VK_F1, true);
  Input->InjectKey(plat::VK_F8, true);
  Poll();
  Input->InjectKey(plat::VK_F1, false);
  Input->InjectKey(plat::VK_F8, false);
  Poll();
  EXPECT_EQ(Display.Panels.size(), 1u);
}

TEST_F(GameInputTest, TheQuitQuestionNeedsPlayAndItsOkEndsTheGame) {
  // A full press and release, with a poll after each change, because the hotkeys act on the change
  // from down to up.
  auto Tap = [&](int32_t Vk) {
    Input->InjectKey(Vk, true);
    Poll();
    Input->InjectKey(Vk, false);
    Poll();
  };
  W.K->SetCondition(TConditionKernel::FormOverGame);
  Tap(plat::VK_ESCAPE);
  // One more pass, so that an answer put off to the next tick would show itself before the count
  // is checked.
  Poll();
  EXPECT_EQ(Display.MainPanels, 0) << "not in play";
  W.Play();
  Tap(plat::VK_ESCAPE);
  EXPECT_EQ(Display.Messages, std::vector<int32_t>{}) << "no texts in the test: the Ok runs";
  Poll();
  EXPECT_EQ(Display.MainPanels, 1);
}

TEST_F(GameInputTest, AChargedShotWithoutAWeaponFromThePoolFiresNothing) {
  TGPObject* P = W.Spawn(3, 1, 200, 490);
  W.K->Selection = P;
  // Lives on the stack of this test and is lent to the paddle, so the pointer must be taken back
  // before the test returns.
  TGPStructure ChargeWeapon(nullptr, 8);
  P->Weapon = &ChargeWeapon;
  WorldTuning.FireReady = true;
  // Each poll with the key held adds 1, so five polls fill the charge to 5 and the sixth tries to
  // fire. The charge then returns to 0 although no weapon came and no shot is counted.
  Rules->CountTarget = 5;
  SetFieldValue(FieldCharge, 0);
  Input->InjectKey(plat::VK_SHIFT, true);
  for (int32_t I = 0; I < 5; ++I) Poll();
  EXPECT_EQ(GetFieldValue(FieldCharge), 5);
  Poll();  // full: the shot, but the pool gives no weapon
  EXPECT_EQ(GetFieldValue(FieldCharge), 0);
  EXPECT_EQ(Rules->ChargedShots, 0);
  EXPECT_EQ(P->Weapon, &ChargeWeapon) << "the paddle keeps its own weapon";
  Input->InjectKey(plat::VK_SHIFT, false);
  Poll();
  P->Weapon = nullptr;
}

// ---- level set

class LevelSetTest : public GameRulesTest {
 protected:
  TGameGlobalsGuard Globals;  // the level set loads its tuning values
  // Gives an empty string when the variable is not set, which SetUp takes as a reason to skip.
  static std::string ResourceDir() {
    const char* Bin = std::getenv("ZV_BIN_DIR");
    return Bin != nullptr ? std::string(Bin) + "/Resource/" : std::string();
  }
  // The skip returns before the base SetUp has run, so Rules stays null, and the base TearDown
  // relies on that. After the base set-up the rules are made again with a host that knows the
  // resource folder.
  void SetUp() override {
    if (ResourceDir().empty() || !std::filesystem::exists(ResourceDir() + "Zarvelune.LV"))
      GTEST_SKIP() << "the default content is not built";
    GameRulesTest::SetUp();
    InitResourceDirs(std::string(std::getenv("ZV_BIN_DIR")) + "/");
    TRulesHost Host;
    Host.Log = [this](const std::string& Tag, const std::string& Text) { Logged.push_back(Tag + ": " + Text); };
    Host.FatalError = [this](int32_t N, const std::string&) { Fatal.push_back(N); };
    Host.ResourceDir = ResourceDir();
    Rules->Unwire();
    Rules = std::make_unique<TGameRules>(*W.K, Host, &Display);
    Rules->Wire();
  }
};

TEST_F(LevelSetTest, DefaultLevelSetLoadsWithItsTuningValuesAndStarts) {
  Rules->NewGame(ResourceDir() + "Zarvelune.LV", 2);
  // Fatal[0] is evaluated only when the assertion fails, that is when the vector has an element,
  // so the index is in range.
  ASSERT_TRUE(Fatal.empty()) << Fatal[0];
  ASSERT_TRUE(Rules->LevelSetLoaded());
  EXPECT_NE(W.K->ClassArchive, nullptr);
  EXPECT_NE(W.K->InterfaceArchive, nullptr);
  EXPECT_FALSE(Rules->MusicList().empty());
  EXPECT_EQ(W.K->Map->MapWidth, 9);
  EXPECT_EQ(GetFieldValue(FieldLife), TGameRules::kStartingLives);
  EXPECT_EQ(GetFieldValue(FieldRank), 1);
  EXPECT_EQ(GetFieldValue(FieldDifficulty), 2);
  EXPECT_EQ(W.K->GetCondition(), TConditionKernel::Playing);
  EXPECT_NE(TGameRules::LivePaddle(*W.K), nullptr);
  EXPECT_FALSE(PrizeRanges.empty());
  EXPECT_TRUE(Rules->BricksLeft(nullptr));
  // Ticks run the level; the next level follows a cleared one.
  for (int32_t I = 0; I < 100; ++I) W.K->Process(), W.K->ExecuteCommands();
  EXPECT_TRUE(Rules->GameInProgress);
  // A kernel without program services frees nothing itself: the test gives them back.
  std::unique_ptr<TGPResource> Classes(W.K->ClassArchive), Level(W.K->InterfaceArchive);
  std::unique_ptr<TLevelStream> Stream(W.K->LevelStream);
  // Sets the kernel's pointers to null, which is why the owners above had to take them beforehand.
  // They free the objects at the end of the test, after the kernel has let go of them.
  W.K->DestroyGames();
  EXPECT_EQ(W.K->ClassArchive, nullptr);
  EXPECT_EQ(W.K->LevelStream, nullptr);
}

TEST_F(LevelSetTest, TheDefaultContentsStrongerShotsDoMoreDamage) {
  Rules->NewGame(ResourceDir() + "Zarvelune.LV", 1);
  ASSERT_TRUE(Rules->LevelSetLoaded());
  // Laser, plasma and missile, in the order the laser capsules step through them.
  std::vector<int32_t> Damage;
  for (int32_t Shot : {4, 5, 6}) {
    TGPObject* Brick = W.Spawn(0, 12, 160, 200);
    // Placed far from the brick so that the two do not meet by themselves. The hit comes from the
    // direct call to DoCollision, once per shot.
    TGPObject* S = W.Spawn(5, Shot, 400, 400);
    ASSERT_NE(Brick, nullptr);
    ASSERT_NE(S, nullptr) << Shot;
    // High enough for the strongest shot to leave the brick standing, so the toughness that is
    // gone can be read as the damage.
    Brick->Toughness = 20;
    // The damage is applied when the brick's vibration ends, so this handler must be present. One
    // that the content has already set is kept.
    if (!Brick->OnGPEndVibration) Brick->OnGPEndVibration = ObjectHandlers::BrickHit;
    DoCollision(Brick, S);
    S->SetDead(true);  // a shot is spent at impact
    // Runs ticks until the vibration is over and the damage has been taken. The limit of 400 keeps
    // a brick that goes on vibrating from hanging the test.
    for (int32_t I = 0; I < 400 && Brick->Vibration.VibrationActive; ++I) W.K->Process(), W.K->ExecuteCommands();
    // A pooled brick may have had its fields reset, so its toughness would say nothing about the
    // damage.
    ASSERT_FALSE(Brick->IsPooled()) << Shot;
    Damage.push_back(20 - Brick->Toughness);
    Brick->SetDead(true);
  }
  EXPECT_GT(Damage[0], 0);
  EXPECT_LT(Damage[0], Damage[1]);
  EXPECT_LT(Damage[1], Damage[2]);
  std::unique_ptr<TGPResource> Classes(W.K->ClassArchive), Level(W.K->InterfaceArchive);
  std::unique_ptr<TLevelStream> Stream(W.K->LevelStream);
  W.K->DestroyGames();
}

TEST_F(LevelSetTest, BrokenOrEscapingLevelSetsAreFatalAndLoadNothing) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "zv_rules_levelsets";
  std::filesystem::create_directories(Dir);
  plat::WriteFile((Dir / "Broken.LV").string(), "not an archive at all");
  plat::WriteFile((Dir / "Broken.lvs").string(), "not a level stream either");
  Rules->KernelCreateGames(W.K, (Dir / "Broken.LV").string());
  Rules->KernelCreateGames(W.K, (Dir / "Broken.lvs").string());
  std::filesystem::remove_all(Dir);
  // The order follows the two calls: the file that is no archive gives 0, and the file that is no
  // level stream gives 3.
  EXPECT_EQ(Fatal, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(W.K->LevelStream, nullptr);
  EXPECT_EQ(W.K->ClassArchive, nullptr);
}

TEST_F(LevelSetTest, ClassArchiveNameMustBeAPlainFileOfTheResourceFolder) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "zv_rules_classname";
  std::filesystem::create_directories(Dir);
  // The first name has a path part and the second is a plain name with no file behind it. Both
  // must end in the same error, with neither archive nor stream left in the kernel.
  for (const char* Name : {"./Zarvelune.cls", "Missing.cls"}) {
    TLevelSet Set;
    Set.Header.SetClassArchiveName(Name);
    Set.GameRecord.Name = "Escape";
    Set.Levels.emplace_back();
    TGPResourceBuilder B;
    B.AddGroup("Subjects");
    // Captures Set by reference, which is fine because the entry is written within the same turn
    // of the loop, while Set still exists.
    B.AddEntryWriter("Subjects", "Subject", [&Set](plat::TStream& S) { WriteLevelSet(S, Set); });
    const std::string File = (Dir / "Escape.LV").string();
    B.Write(File);
    // Emptied on each turn so that the comparison sees the errors of one name only.
    Fatal.clear();
    Rules->KernelCreateGames(W.K, File);
    EXPECT_EQ(Fatal, std::vector<int32_t>{29}) << Name;
    EXPECT_EQ(W.K->ClassArchive, nullptr) << Name;
    EXPECT_EQ(W.K->LevelStream, nullptr) << Name;
  }
  std::filesystem::remove_all(Dir);
}

// A level set cut inside its level stream says the level set is damaged, naming its file,
// never that a class archive with an empty name is missing.
TEST_F(LevelSetTest, ALevelSetCutInsideItsStreamIsReportedAsDamaged) {
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "zv_rules_cutset";
  std::filesystem::create_directories(Dir);
  TGPResourceBuilder B;
  B.AddGroup("Subjects");
  // The length is given because the bytes contain zeros, at which a plain string would end. The 7
  // covers everything up to the L and leaves out the literal's closing zero.
  B.AddEntryWriter("Subjects", "Subject", [](plat::TStream& S) { S.WriteBuffer("\x88\0\0\0ZNL", 7); });
  const std::string File = (Dir / "Cut.LV").string();
  B.Write(File);
  std::vector<std::string> Names;
  // A host of its own, since the fixture's handler drops the argument and this test needs the file
  // name. The name is expected without its folder.
  TRulesHost Host;
  Host.Log = [](const std::string&, const std::string&) {};
  Host.FatalError = [&](int32_t N, const std::string& Arg) {
    Fatal.push_back(N);
    Names.push_back(Arg);
  };
  Host.ResourceDir = ResourceDir();
  Rules->Unwire();
  Rules = std::make_unique<TGameRules>(*W.K, Host, &Display);
  Rules->Wire();
  Rules->KernelCreateGames(W.K, File);
  std::filesystem::remove_all(Dir);
  EXPECT_EQ(Fatal, std::vector<int32_t>{3});
  EXPECT_EQ(Names, std::vector<std::string>{"Cut.LV"});
  EXPECT_EQ(W.K->LevelStream, nullptr);
  EXPECT_EQ(W.K->ClassArchive, nullptr);
}

TEST_F(LevelSetTest, TuningValuesKeepWhatALevelSetDoesNotSet) {
  TGPResourceBuilder B;
  B.AddGroup("Default");
  const int32_t V = 4242;
  // The value goes in as its 4 raw bytes, in the machine's byte order. AverageFactor gets no entry
  // at all, so its 777 must survive the read.
  B.AddEntry("Default", "SizeLevel", std::string(reinterpret_cast<const char*>(&V), 4));
  const std::string Bytes = B.WriteToBytes();
  const std::filesystem::path File = std::filesystem::temp_directory_path() / "zv_rules_tuning.cls";
  plat::WriteFile(File.string(), Bytes);
  AverageFactor = 777;
  {
    TGPResource A(File.string(), 64);
    ASSERT_EQ(A.Status, 0);
    TGameRules::ReadTuningValues(A);
  }
  std::filesystem::remove(File);
  EXPECT_EQ(SizeLevel, 4242);
  EXPECT_EQ(AverageFactor, 777);
}

}  // namespace
