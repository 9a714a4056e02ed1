// The game-state record: the one carrier of a game between the rules, the save archive and
// the entry into the local top list. Its 304 bytes are stored as they are in every save slot,
// little-endian:
//
//   0 u8 AliveFlag      1 PlayerName[21]    22 LevelSetFile[21]   43 LevelSetName[21]
//   64 i32 Difficulty   68 i32 LevelNumber  72 i32 Lives          76 i32 Score
//   80 f64 SpeedFactor  88 i32 Rank         92 MedalList[101]    193 PrizeList[101]
//   294 two zero bytes  296 i32 LevelSetRef 300 four zero bytes
//
// Texts are Windows-1251 bytes, ended by a zero byte when shorter than their 21 bytes and
// without one at full length. The lists hold numbers in ascending order, then 30 in every
// unused byte. Units: LevelNumber counts levels from 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct TGameState;

struct TGameStateRecord {
  static constexpr size_t kSize = 304;
  static constexpr size_t kTextSize = 21;
  static constexpr size_t kListSize = 101;
  static constexpr uint8_t kListEnd = 30;
  // Only the first bytes of a list are read back into the fields.
  static constexpr size_t kListRead = 11;
  // Numbers the lists carry (prizes and medals 0 .. 10).
  static constexpr int32_t kHighestListNumber = 10;

  uint8_t AliveFlag = 0;
  std::string PlayerName;
  std::string LevelSetFile;
  std::string LevelSetName;
  int32_t Difficulty = 0;
  int32_t LevelNumber = 0;
  int32_t Lives = 0;
  int32_t Score = 0;
  double SpeedFactor = 0.0;
  int32_t Rank = 0;
  std::array<uint8_t, kListSize> MedalList{};
  std::array<uint8_t, kListSize> PrizeList{};
  int32_t LevelSetRef = 0;

  TGameStateRecord() { MedalList.fill(kListEnd); PrizeList.fill(kListEnd); }

  // The stored bytes; texts longer than 21 bytes are cut.
  std::array<uint8_t, kSize> Serialize() const;
  static TGameStateRecord Deserialize(const uint8_t (&Bytes)[kSize]);
  static TGameStateRecord Deserialize(const std::array<uint8_t, kSize>& Bytes);

  // A slot in use: its first byte is 1.
  bool Alive() const { return AliveFlag == 1; }
  // False for bytes this program cannot have written (a damaged slot): a flag other than 0
  // or 1, an alive record without a level-set file name or with a level, lives or score out
  // of range, a speed factor that is not a finite number, lists out of order.
  static bool Plausible(const std::array<uint8_t, kSize>& Bytes);
};

// The running game into the record: score, level + 1, lives, difficulty, rank, the alive
// flag and both lists from the data fields; texts, speed factor and level-set reference
// from the game state.
void GameStateFromFields(const TGameState& State, TGameStateRecord& Record);
// The record into the data fields (score, level, lives, difficulty, rank, prizes, medals).
// A rank outside 1 .. 19 is logged (tag "SetUserInfo", "Rank=%D") and stored all the same.
void SetUserInfo(const TGameStateRecord& Record,
                 const std::function<void(const std::string& Tag, const std::string& Text)>& Log);
// The record's texts into the game state (the state's own difficulty is left to the caller).
void StateFromRecord(const TGameStateRecord& Record, TGameState& State);
