// The game-state record: its 304 bytes as the save slots hold them, the two conversions with
// the data fields, and what counts as a damaged slot.
#include "game/game_state_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_fields.h"
#include "game/game_rules.h"

namespace {

using Bytes = std::array<uint8_t, TGameStateRecord::kSize>;

// The four bytes are copied out instead of read through a cast pointer, so an offset needs no
// alignment. Nothing checks the range: At may be 300 at the highest in a record of 304 bytes.
int32_t I32(const Bytes& B, size_t At) {
  int32_t V = 0;
  std::memcpy(&V, B.data() + At, 4);
  return V;
}

// The game's data fields on a data list of the test's own; the globals are put back after.
class GameStateFieldsTest : public ::testing::Test {
 protected:
  // The seven pointers are saved before AddField is handed the globals. TearDown puts them back by
  // index, so the order in Saved and the order there must stay the same.
  void SetUp() override {
    Saved = {FieldScore, FieldLevel, FieldLife, FieldPrizes, FieldMedals, FieldRank, FieldDifficulty};
    Data.AddField(nullptr, TGPFieldType::ftInteger, FieldScore);
    Data.AddField(nullptr, TGPFieldType::ftInteger, FieldLevel);
    Data.AddField(nullptr, TGPFieldType::ftInteger, FieldLife);
    Data.AddField(nullptr, TGPFieldType::ftArray, FieldPrizes);
    Data.AddField(nullptr, TGPFieldType::ftArray, FieldMedals);
    Data.AddField(nullptr, TGPFieldType::ftInteger, FieldRank);
    Data.AddField(nullptr, TGPFieldType::ftInteger, FieldDifficulty);
  }
  void TearDown() override {
    FieldScore = Saved[0];
    FieldLevel = Saved[1];
    FieldLife = Saved[2];
    FieldPrizes = Saved[3];
    FieldMedals = Saved[4];
    FieldRank = Saved[5];
    FieldDifficulty = Saved[6];
  }
  std::vector<std::string> Logged;
  std::function<void(const std::string&, const std::string&)> Log = [this](const std::string& Tag,
                                                                          const std::string& Text) {
    Logged.push_back(Tag + ": " + Text);
  };
  TGPData Data;
  std::array<TGPField*, 7> Saved{};
};

TEST(GameStateRecord, FieldsSitAtTheirOffsets) {
  TGameStateRecord R;
  R.AliveFlag = 1;
  R.PlayerName = "Ivo";
  R.LevelSetFile = "Zarvelune.LV";
  R.LevelSetName = "Title";
  R.Difficulty = 2;
  R.LevelNumber = 3;
  R.Lives = 4;
  R.Score = 123456;
  R.SpeedFactor = 1.25;
  R.Rank = 7;
  R.MedalList[0] = 2;
  R.PrizeList[0] = 0;
  R.PrizeList[1] = 9;
  R.LevelSetRef = 5;
  const Bytes B = R.Serialize();
  EXPECT_EQ(B[0], 1);
  const struct {
    size_t At;
    std::string Text;
  } Texts[] = {{1, "Ivo"}, {22, "Zarvelune.LV"}, {43, "Title"}};
  for (const auto& T : Texts) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(B.data() + T.At), T.Text.size()), T.Text) << T.At;
    EXPECT_EQ(B[T.At + T.Text.size()], 0) << "a shorter text ends with a zero byte";
  }
  const struct {
    size_t At;
    int32_t Value;
  } Ints[] = {{64, 2}, {68, 3}, {72, 4}, {76, 123456}, {88, 7}, {296, 5}};
  for (const auto& I : Ints) EXPECT_EQ(I32(B, I.At), I.Value) << I.At;
  double Speed = 0;
  std::memcpy(&Speed, B.data() + 80, 8);
  EXPECT_EQ(Speed, 1.25);
  // Medals take bytes 92 to 192 and prizes 193 to 293, 101 bytes each. Unused places hold 30,
  // because 0 is itself a number a list can hold, as PrizeList[0] shows.
  EXPECT_EQ(B[92], 2);
  EXPECT_EQ(B[93], 30);
  EXPECT_EQ(B[192], 30);
  EXPECT_EQ(B[193], 0);
  EXPECT_EQ(B[194], 9);
  EXPECT_EQ(B[195], 30);
  EXPECT_EQ(B[293], 30);
  // The gaps of the layout are written as zeros: two bytes between the prize list and the
  // reference at 296, four from 300 to the end.
  for (size_t At : {294, 295, 300, 301, 302, 303}) EXPECT_EQ(B[At], 0) << At;
  const TGameStateRecord Back = TGameStateRecord::Deserialize(B);
  EXPECT_EQ(Back.Serialize(), B);
  EXPECT_EQ(Back.LevelSetName, "Title");
  EXPECT_TRUE(TGameStateRecord::Plausible(B));
}

TEST(GameStateRecord, TextsOfTwentyOneBytesHaveNoTerminatorAndLongerOnesAreCut) {
  TGameStateRecord R;
  R.PlayerName = std::string(21, 'N');
  R.LevelSetFile = std::string(30, 'F');
  // Each text has 21 bytes: the name 1 to 21, the file 22 to 42, the set name from 43. Byte 43 is
  // zero because the set name is empty, which shows that the 30 F's stopped at 42.
  const Bytes B = R.Serialize();
  EXPECT_EQ(B[21], 'N') << "the name's last byte, no terminator";
  EXPECT_EQ(B[22], 'F');
  EXPECT_EQ(B[42], 'F');
  EXPECT_EQ(B[43], 0);
  const TGameStateRecord Back = TGameStateRecord::Deserialize(B);
  // With no zero byte to stop at, reading must end after 21 bytes, or the name would run on into
  // the F's of the file.
  EXPECT_EQ(Back.PlayerName, std::string(21, 'N'));
  EXPECT_EQ(Back.LevelSetFile, std::string(21, 'F'));
}

TEST(GameStateRecord, DamagedBytesAreTold) {
  TGameStateRecord R;
  R.AliveFlag = 1;
  R.LevelSetFile = "Zarvelune.LV";
  R.Difficulty = 1;
  R.LevelNumber = 2;
  R.Lives = 3;
  R.Rank = 1;
  const Bytes Good = R.Serialize();
  // If the untouched record were refused, the cases below would pass for the wrong reason, so the
  // test stops here.
  ASSERT_TRUE(TGameStateRecord::Plausible(Good));
  // Each case puts Byte at offset At of a good copy. Numbers are stored low byte first: 0x80 in
  // byte 79 is the top byte of the score at 76 and sets its sign.
  const struct {
    const char* What;
    size_t At;
    uint8_t Byte;
  } Cases[] = {
      {"alive flag 2", 0, 2},        {"no level-set file", 22, 0},    {"level 0", 68, 0},
      {"no lives", 72, 0},           {"negative score", 79, 0x80},    {"difficulty 7", 64, 7},
      {"speed not a number", 87, 0xFF}, {"medal 11", 92, 11},         {"prizes out of order", 194, 0},
      {"a number after the end", 200, 4}, {"padding", 295, 1},        {"padding after the reference", 303, 9},
  };
  for (const auto& C : Cases) {
    Bytes B = Good;
    B[C.At] = C.Byte;
    // Two cases need a second byte. 0xFF in bytes 87 and 86 gives the double an exponent of all
    // ones with a fraction that is not zero, which is a NaN; prize 5 in byte 193 makes the 0 after
    // it a step down.
    if (std::string(C.What) == "speed not a number") B[86] = 0xFF;
    if (std::string(C.What) == "prizes out of order") B[193] = 5;
    EXPECT_FALSE(TGameStateRecord::Plausible(B)) << C.What;
  }
  // An empty slot is whole whatever its other bytes hold.
  Bytes Empty{};
  Empty[68] = 0xEE;
  EXPECT_TRUE(TGameStateRecord::Plausible(Empty));
}

TEST_F(GameStateFieldsTest, FieldsIntoTheRecordFillTheListsInOrder) {
  SetFieldValue(FieldScore, 4200);
  SetFieldValue(FieldLevel, 2);
  SetFieldValue(FieldLife, 2);
  SetFieldValue(FieldDifficulty, 3);
  SetFieldValue(FieldRank, 5);
  for (int32_t P : {7, 0, 3, 40}) SetFieldValue(FieldPrizes, P);  // 40 is no prize number
  for (int32_t M : {10, 1}) SetFieldValue(FieldMedals, M);
  TGameState State;
  State.PlayerName = "Player";
  State.LevelSetFile = "Zarvelune.LV";
  State.LevelSetName = "Set";
  State.SpeedFactor = 1.5;
  State.LevelSetRef = 1;
  TGameStateRecord R;
  GameStateFromFields(State, R);
  EXPECT_EQ(R.Score, 4200);
  EXPECT_EQ(R.LevelNumber, 3) << "a game on the third level (index 2)";
  EXPECT_EQ(R.Lives, 2);
  EXPECT_EQ(R.Difficulty, 3);
  EXPECT_EQ(R.Rank, 5);
  EXPECT_EQ(R.AliveFlag, 1);
  EXPECT_EQ(R.SpeedFactor, 1.5);
  EXPECT_EQ(R.PlayerName, "Player");
  // The numbers 7, 0 and 3 come out rising, followed by the 30 that marks an unused place;
  // Plausible refuses a list out of order.
  EXPECT_EQ((std::vector<uint8_t>(R.PrizeList.begin(), R.PrizeList.begin() + 4)), (std::vector<uint8_t>{0, 3, 7, 30}));
  EXPECT_EQ((std::vector<uint8_t>(R.MedalList.begin(), R.MedalList.begin() + 3)), (std::vector<uint8_t>{1, 10, 30}));
  // R still holds AliveFlag 1 from the first conversion, so the 0 must be written, not just left.
  SetFieldValue(FieldLife, 0);
  GameStateFromFields(State, R);
  EXPECT_EQ(R.AliveFlag, 0) << "a game without lives is no saved game";
}

TEST_F(GameStateFieldsTest, RecordIntoTheFieldsReadsElevenListBytesAndLogsAStrangeRank) {
  TGameStateRecord R;
  R.Score = 900;
  R.LevelNumber = 3;
  R.Lives = 1;
  R.Difficulty = 2;
  R.Rank = 0;
  // Numbers in the first eleven bytes only come back; the twelfth is lost.
  const uint8_t Prizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10};
  std::memcpy(R.PrizeList.data(), Prizes, sizeof Prizes);
  R.MedalList[0] = 4;
  SetFieldValue(FieldMedals, 8);  // medals of the running game are replaced
  SetUserInfo(R, Log);
  EXPECT_EQ(GetFieldValue(FieldScore), 900);
  // The level number is taken over as it stands, while GameStateFromFields adds one to the field,
  // so the two conversions are not each other's inverse.
  EXPECT_EQ(GetFieldValue(FieldLevel), 3);
  EXPECT_EQ(GetFieldValue(FieldLife), 1);
  EXPECT_EQ(GetFieldValue(FieldDifficulty), 2);
  EXPECT_EQ(GetFieldValue(FieldRank), 0);
  std::bitset<256> Set;
  GetFieldValueSet(FieldPrizes, Set);
  // The first eleven bytes are 0 to 9 and a second 9, ten different numbers. The 10 stands twelfth
  // and is not read.
  EXPECT_EQ(Set.count(), 10u);
  EXPECT_FALSE(Set.test(10));
  EXPECT_EQ(GetFieldCount(FieldPrizes), 10) << "a number twice in the list is held once";
  GetFieldValueSet(FieldMedals, Set);
  EXPECT_EQ(Set.count(), 1u);
  EXPECT_TRUE(Set.test(4));
  EXPECT_EQ(Logged, std::vector<std::string>{"SetUserInfo: Rank=0"});
  Logged.clear();
  R.Rank = 19;
  SetUserInfo(R, Log);
  EXPECT_TRUE(Logged.empty());
}

}  // namespace
