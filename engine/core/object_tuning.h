// Values of the running game that the world's behaviours and the rules' object handlers read
// and the game application writes: the difficulty and level speed factor of the game-state
// record, the input handler's fire-ready flag, and the counters the scoring reads. The speed
// limits, the mouse switch and the prize chance are game constants in data_fields.h. One
// instance, WorldTuning; the game copies its game-state record in when a game or level starts.
#pragma once

#include <cstdint>

struct TWorldTuning {
  // 1..3; anything else read through SpeedupFactor() / SpinFactor() counts as the nearest end.
  int32_t Difficulty = 1;
  double LevelSpeedFactor = 1.0;
  // Set by the input handler when a shot may be fired; a paddle bounce clears it.
  bool FireReady = false;
  // Scoring counters raised by the world.
  int32_t PaddleHits = 0;
  int32_t SpecialsByBall1 = 0;
  int32_t SpecialsByBall2 = 0;
  int32_t SpecialsOther = 0;
};

extern TWorldTuning WorldTuning;

// SuperSpeedup[difficulty], the difficulty clamped to 1..3 (a save can carry any value).
double SpeedupFactor();
// 1.3, 1.6, 2.0 by difficulty (spin threshold of the paddle bounce).
double SpinFactor();
