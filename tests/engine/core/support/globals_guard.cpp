// Every test starts from the game constants and tuning values as the test before it found
// them: the values are taken before each test and put back after it, so a test that sets a
// speed limit, a prize chance or a tuning value cannot change what a later test in the same
// process sees. Registered once per test binary at start.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/object_tuning.h"
#include "engine/core/prize_effects.h"

namespace {

struct TGlobalValues {
  TWorldTuning World;
  std::array<int32_t, 4> Balls;
  std::array<int32_t, 7> Nations;
  std::vector<int32_t> Ints;
  std::array<bool, 4> Options;
  bool Mouse;
  uint8_t Flip;
  uint8_t Charset;
  double BallLimit;
  double PaddleLimit;
  std::array<std::array<int32_t, 2>, 3> Speeds;
  std::array<double, 3> Superspeed;
  std::array<std::string, 3> Strings;
  std::string Project;
  std::vector<TPrizeRange> Prizes;
  std::vector<TPrizeRange> Specials;
  std::function<void(TGPObject*, int32_t)> PrizeApplied;
};

// The plain integer constants, in one table so that taking and putting back cannot differ.
std::vector<int32_t*> IntegerGlobals() {
  return {&ChanceScale,          &PrizeChance,           &SpecialChance,        &BaseLineY,
          &MirrorHeight,         &FreezeTicks,           &FreezeCounter,        &PrizeEffectValue,
          &FloorDuration,        &FloorCounter,          &ClearTestPeriod,      &ClearTestCounter,
          &LaunchDelay,          &LaunchCounter,         &DefaultCountTarget,   &AverageFactor,
          &SizeLevel,            &MedalScoreThreshold,   &TuningReserved,       &MedalKillThreshold,
          &MedalHuntThreshold,   &MedalLifeThreshold,    &MedalCannonThreshold, &MedalPaddleThreshold,
          &MedalStepThreshold,   &MedalFortuneThreshold, &MinCountForTopList,   &StartingLives,
          &PanelValueA,          &PanelValueB,           &StartLevel,           &TimerInterval,
          &ExtraLivesCounter};
}

TGlobalValues Take() {
  TGlobalValues V;
  V.World = WorldTuning;
  V.Balls = BallClasses;
  V.Nations = NationKeys;
  const auto Ints = IntegerGlobals();
  for (int32_t* P : Ints) V.Ints.push_back(*P);
  V.Options = OptionFlags;
  V.Mouse = MouseControl;
  V.Flip = FlipFlag;
  V.Charset = GlobalCharset;
  V.BallLimit = BallSpeedLimit;
  V.PaddleLimit = PaddleSpeedLimit;
  V.Speeds = SpeedDifficulty;
  V.Superspeed = SuperSpeedup;
  V.Strings = SystemStrings;
  V.Project = ProjectDir;
  V.Prizes = PrizeRanges;
  V.Specials = SpecialRanges;
  V.PrizeApplied = OnPrizeApplied;
  return V;
}

void PutBack(const TGlobalValues& V) {
  WorldTuning = V.World;
  BallClasses = V.Balls;
  NationKeys = V.Nations;
  const auto Ints = IntegerGlobals();
  for (size_t I = 0; I < Ints.size(); ++I) *Ints[I] = V.Ints[I];
  OptionFlags = V.Options;
  MouseControl = V.Mouse;
  FlipFlag = V.Flip;
  GlobalCharset = V.Charset;
  BallSpeedLimit = V.BallLimit;
  PaddleSpeedLimit = V.PaddleLimit;
  SpeedDifficulty = V.Speeds;
  SuperSpeedup = V.Superspeed;
  SystemStrings = V.Strings;
  ProjectDir = V.Project;
  PrizeRanges = V.Prizes;
  SpecialRanges = V.Specials;
  OnPrizeApplied = V.PrizeApplied;
}

class TGlobalsGuard : public ::testing::EmptyTestEventListener {
  // Runs before the fixture is made and after it is gone.
  void OnTestStart(const ::testing::TestInfo&) override { Saved_ = Take(); }
  void OnTestEnd(const ::testing::TestInfo&) override { PutBack(Saved_); }
  TGlobalValues Saved_;
};

[[maybe_unused]] const bool Registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TGlobalsGuard);
  return true;
}();

}  // namespace
