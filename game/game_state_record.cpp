/*
 * Carries a running game into a 304-byte block and back. On the way out, GameStateFromFields
 * gathers the data fields and the game state into a record, and Serialize lays it out at fixed
 * offsets. On the way in, Plausible judges the raw bytes, Deserialize decodes them without any
 * check of its own, and SetUserInfo and StateFromRecord each restore one half: the numbers and
 * lists go to the global data fields, the texts, speed factor and level-set reference to the game
 * state. A full restore therefore needs both calls.
 */
#include "game/game_state_record.h"

#include <bitset>
#include <cmath>
#include <cstring>

#include "engine/core/data_fields.h"
#include "game/game_rules.h"
#include "platform/format.h"

namespace {

// Byte offsets of the stored layout. Each follows from the sizes before it, such as 22 + 21 = 43
// and 92 + 101 = 193, so changing one moves all later ones and makes existing blocks unreadable.
constexpr size_t kAlive = 0;
constexpr size_t kPlayerName = 1;
constexpr size_t kLevelSetFile = 22;
constexpr size_t kLevelSetName = 43;
constexpr size_t kDifficulty = 64;
constexpr size_t kLevelNumber = 68;
constexpr size_t kLives = 72;
constexpr size_t kScore = 76;
constexpr size_t kSpeedFactor = 80;
constexpr size_t kRank = 88;
constexpr size_t kMedals = 92;
constexpr size_t kPrizes = 193;
constexpr size_t kLevelSetRef = 296;
constexpr int32_t kTopRank = 19;

using Bytes = std::array<uint8_t, TGameStateRecord::kSize>;

// Writes no end marker, so the target bytes must already be zero for a short text to be
// terminated. A text of 30 bytes keeps its first 21.
void PutText(Bytes& B, size_t At, const std::string& Text) {
  const size_t N = std::min(Text.size(), TGameStateRecord::kTextSize);
  std::memcpy(B.data() + At, Text.data(), N);
}

// The bounded length search matters because a text of the full 21 bytes has no zero behind it and
// would otherwise run into the next item.
std::string GetText(const Bytes& B, size_t At) {
  const auto* P = reinterpret_cast<const char*>(B.data() + At);
  return std::string(P, strnlen(P, TGameStateRecord::kTextSize));
}

// Shifting an unsigned copy fixes the byte order whatever the host uses: -2 is stored as FE FF FF
// FF.
void PutInt(Bytes& B, size_t At, int32_t V) {
  const auto U = static_cast<uint32_t>(V);
  for (size_t I = 0; I < 4; ++I) B[At + I] = static_cast<uint8_t>(U >> (8 * I));
}

int32_t GetInt(const Bytes& B, size_t At) {
  uint32_t U = 0;
  for (size_t I = 0; I < 4; ++I) U |= static_cast<uint32_t>(B[At + I]) << (8 * I);
  return static_cast<int32_t>(U);
}

// Stores the bit pattern, so the value comes back exactly, without rounding.
void PutDouble(Bytes& B, size_t At, double V) {
  uint64_t U = 0;
  std::memcpy(&U, &V, sizeof U);
  for (size_t I = 0; I < 8; ++I) B[At + I] = static_cast<uint8_t>(U >> (8 * I));
}

double GetDouble(const Bytes& B, size_t At) {
  uint64_t U = 0;
  for (size_t I = 0; I < 8; ++I) U |= static_cast<uint64_t>(B[At + I]) << (8 * I);
  double V = 0;
  std::memcpy(&V, &U, sizeof V);
  return V;
}

// Fills a list with 30, then the members 0 .. 10 of the field in ascending order.
void ListFromField(TGPField* F, std::array<uint8_t, TGameStateRecord::kListSize>& List) {
  List.fill(TGameStateRecord::kListEnd);
  if (F == nullptr) return;
  std::bitset<256> Set;
  GetFieldValueSet(F, Set);
  size_t At = 0;
  // At most 11 numbers are written, so the list keeps end markers behind them. Members 2 and 7
  // give 2, 7, 30, 30 and so on.
  for (int32_t N = 0; N <= TGameStateRecord::kHighestListNumber; ++N)
    if (Set.test(static_cast<size_t>(N))) List[At++] = static_cast<uint8_t>(N);
}

void FieldFromList(TGPField* F, const std::array<uint8_t, TGameStateRecord::kListSize>& List) {
  if (F == nullptr) return;
  ClearFieldArray(F);
  std::bitset<256> Added;
  for (size_t I = 0; I < TGameStateRecord::kListRead; ++I) {
    const uint8_t N = List[I];
    // An end marker is skipped and does not stop the loop, and duplicates count once: 2, 2, 30, 5
    // sets 2 and 5.
    if (N == TGameStateRecord::kListEnd || Added.test(N)) continue;
    Added.set(N);
    SetFieldValue(F, static_cast<int32_t>(N));
  }
}

// Ascending numbers 0 .. 10, then 30 to the end.
bool ListPlausible(const Bytes& B, size_t At) {
  // Starts below zero so that 0 is accepted as the first number.
  int32_t Previous = -1;
  bool Ended = false;
  for (size_t I = 0; I < TGameStateRecord::kListSize; ++I) {
    const uint8_t N = B[At + I];
    if (N == TGameStateRecord::kListEnd) {
      Ended = true;
      continue;
    }
    // 0, 3, 30 passes; 3, 3 fails as a repeat, and 30, 4 fails because a number follows the end.
    if (Ended || N > TGameStateRecord::kHighestListNumber || N <= Previous) return false;
    Previous = N;
  }
  return true;
}

}  // namespace

std::array<uint8_t, TGameStateRecord::kSize> TGameStateRecord::Serialize() const {
  // Zeroed first: the gaps between items and the ends of short texts are never written afterwards.
  Bytes B{};
  B[kAlive] = AliveFlag;
  PutText(B, kPlayerName, PlayerName);
  PutText(B, kLevelSetFile, LevelSetFile);
  PutText(B, kLevelSetName, LevelSetName);
  PutInt(B, kDifficulty, Difficulty);
  PutInt(B, kLevelNumber, LevelNumber);
  PutInt(B, kLives, Lives);
  PutInt(B, kScore, Score);
  PutDouble(B, kSpeedFactor, SpeedFactor);
  PutInt(B, kRank, Rank);
  std::memcpy(B.data() + kMedals, MedalList.data(), kListSize);
  std::memcpy(B.data() + kPrizes, PrizeList.data(), kListSize);
  PutInt(B, kLevelSetRef, LevelSetRef);
  return B;
}

TGameStateRecord TGameStateRecord::Deserialize(const std::array<uint8_t, kSize>& B) {
  TGameStateRecord R;
  R.AliveFlag = B[kAlive];
  R.PlayerName = GetText(B, kPlayerName);
  R.LevelSetFile = GetText(B, kLevelSetFile);
  R.LevelSetName = GetText(B, kLevelSetName);
  R.Difficulty = GetInt(B, kDifficulty);
  R.LevelNumber = GetInt(B, kLevelNumber);
  R.Lives = GetInt(B, kLives);
  R.Score = GetInt(B, kScore);
  R.SpeedFactor = GetDouble(B, kSpeedFactor);
  R.Rank = GetInt(B, kRank);
  std::memcpy(R.MedalList.data(), B.data() + kMedals, kListSize);
  std::memcpy(R.PrizeList.data(), B.data() + kPrizes, kListSize);
  R.LevelSetRef = GetInt(B, kLevelSetRef);
  return R;
}

TGameStateRecord TGameStateRecord::Deserialize(const uint8_t (&Raw)[kSize]) {
  Bytes B{};
  std::memcpy(B.data(), Raw, kSize);
  return Deserialize(B);
}

bool TGameStateRecord::Plausible(const std::array<uint8_t, kSize>& B) {
  if (B[kAlive] > 1) return false;
  if (B[kAlive] == 0) return true;  // an empty slot, whatever else it holds
  const TGameStateRecord R = Deserialize(B);
  if (R.LevelSetFile.empty()) return false;
  // Difficulties past the tables load with the fallback speeds; beyond six none was ever made.
  if (R.Difficulty < 0 || R.Difficulty > 6) return false;
  if (R.LevelNumber < 1 || R.Lives < 1 || R.Score < 0) return false;
  // The finite test is needed because NaN would slip through the comparison with zero. A factor of
  // exactly 0 is accepted.
  if (!std::isfinite(R.SpeedFactor) || R.SpeedFactor < 0) return false;
  if (R.Rank < 0 || R.Rank > 255) return false;
  // The unused gap bytes, which Serialize leaves at zero.
  for (size_t At : {size_t{294}, size_t{295}, size_t{300}, size_t{301}, size_t{302}, size_t{303}})
    if (B[At] != 0) return false;
  return ListPlausible(B, kMedals) && ListPlausible(B, kPrizes);
}

void GameStateFromFields(const TGameState& State, TGameStateRecord& R) {
  R.Score = GetFieldValue(FieldScore);
  // The field counts from 0, so its first level is stored as 1, the lowest number Plausible
  // accepts.
  R.LevelNumber = GetFieldValue(FieldLevel) + 1;
  R.Lives = GetFieldValue(FieldLife);
  R.Difficulty = GetFieldValue(FieldDifficulty);
  R.Rank = GetFieldValue(FieldRank);
  // A game with no lives left is marked as an empty slot.
  R.AliveFlag = R.Lives != 0 ? 1 : 0;
  ListFromField(FieldPrizes, R.PrizeList);
  ListFromField(FieldMedals, R.MedalList);
  // Cut to the same 21 bytes that PutText keeps, so the record holds no more than its stored form
  // can.
  R.PlayerName = State.PlayerName.substr(0, TGameStateRecord::kTextSize);
  R.LevelSetFile = State.LevelSetFile.substr(0, TGameStateRecord::kTextSize);
  R.LevelSetName = State.LevelSetName.substr(0, TGameStateRecord::kTextSize);
  R.SpeedFactor = State.SpeedFactor;
  R.LevelSetRef = State.LevelSetRef;
}

void SetUserInfo(const TGameStateRecord& R,
                 const std::function<void(const std::string& Tag, const std::string& Text)>& Log) {
  SetFieldValue(FieldScore, R.Score);
  SetFieldValue(FieldLevel, R.LevelNumber);
  SetFieldValue(FieldLife, R.Lives);
  SetFieldValue(FieldDifficulty, R.Difficulty);
  // The log callback may be empty, hence the test before the call.
  if ((R.Rank < 1 || R.Rank > kTopRank) && Log) Log("SetUserInfo", plat::Format("Rank=%D", {R.Rank}));
  SetFieldValue(FieldRank, R.Rank);
  FieldFromList(FieldPrizes, R.PrizeList);
  FieldFromList(FieldMedals, R.MedalList);
}

void StateFromRecord(const TGameStateRecord& R, TGameState& State) {
  State.PlayerName = R.PlayerName;
  State.LevelSetFile = R.LevelSetFile;
  State.LevelSetName = R.LevelSetName;
  State.SpeedFactor = R.SpeedFactor;
  State.LevelSetRef = R.LevelSetRef;
}
