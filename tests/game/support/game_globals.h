// Keeps the world's and the rules' global tuning values for the life of a test: a test that
// runs a level set through the program (which loads its tuning values, speeds and switches)
// gives them back as they were, so the tests after it in the same process see the defaults.
#pragma once

#include <tuple>
#include <type_traits>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/object_tuning.h"

namespace game_globals {

inline auto Refs() {
  return std::tie(WorldTuning, PrizeRanges, SpecialRanges, BallClasses, NationKeys, ChanceScale, PrizeChance,
                  SpecialChance, BaseLineY, MirrorHeight, FreezeTicks, FreezeCounter, PrizeEffectValue, FlipFlag,
                  FloorDuration, FloorCounter, ClearTestPeriod, ClearTestCounter, LaunchDelay, LaunchCounter,
                  DefaultCountTarget, MouseControl, AverageFactor, SizeLevel, MedalScoreThreshold, TuningReserved,
                  MedalKillThreshold, MedalHuntThreshold, MedalLifeThreshold, MedalCannonThreshold,
                  MedalPaddleThreshold, MedalStepThreshold, MedalFortuneThreshold, MinCountForTopList,
                  StartingLives, PanelValueA, PanelValueB, OptionFlags, StartLevel, BallSpeedLimit,
                  PaddleSpeedLimit, SpeedDifficulty, SuperSpeedup);
}

inline auto Copies() {
  return std::apply([](auto&... v) { return std::tuple<std::decay_t<decltype(v)>...>(v...); }, Refs());
}

}  // namespace game_globals

class TGameGlobalsGuard {
 public:
  TGameGlobalsGuard() : saved_(game_globals::Copies()) {}
  ~TGameGlobalsGuard() { game_globals::Refs() = saved_; }
  TGameGlobalsGuard(const TGameGlobalsGuard&) = delete;
  TGameGlobalsGuard& operator=(const TGameGlobalsGuard&) = delete;

 private:
  decltype(game_globals::Copies()) saved_;
};
