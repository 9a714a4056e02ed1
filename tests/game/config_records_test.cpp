/*
 * Pins the default values and byte layout of the settings record and the key table, so that bytes
 * already stored keep their meaning. Each test fills its own local struct with defaults and then
 * checks fields or serialized bytes; both formats are also converted back and compared whole.
 */
#include "game/config_records.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigRecordsTest, GPCfgLayoutMatchesTheStoredRecord) {
  TGPCfg cfg{};
  DefaultGPCfg(cfg);
  const auto b = cfg.ToBytes();
  EXPECT_EQ(b[0], 1);  // keyboard
  EXPECT_EQ(b[1], 1);  // mouse
  EXPECT_EQ(b[2], 0);  // joystick
  EXPECT_EQ(b[3], 1);  // effects
  // -200 little-endian at 4, music on at 8, 26106 at 12, the rest zero.
  EXPECT_EQ(b[4], 0x38);
  EXPECT_EQ(b[5], 0xFF);
  EXPECT_EQ(b[6], 0xFF);
  EXPECT_EQ(b[7], 0xFF);
  EXPECT_EQ(b[8], 1);
  // 26106 is 0x65FA, so the low byte 0xFA comes first and 0x65 follows.
  EXPECT_EQ(b[12], 26106 & 0xFF);
  EXPECT_EQ(b[13], 26106 >> 8);
  for (size_t i : {9, 10, 11, 14, 15, 16, 39}) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(TGPCfg::FromBytes(b.data()), cfg);
}

// Defaults leave reserved bytes as they were, so a caller wanting zeros there must clear the
// record first.
TEST(ConfigRecordsTest, DefaultsKeepReservedBytes) {
  TGPCfg cfg{};
  cfg.Reserved2[5] = 9;
  DefaultGPCfg(cfg);
  EXPECT_EQ(cfg.Reserved2[5], 9);
}

TEST(ConfigRecordsTest, DefaultKeyTable) {
  TKeyAssignList keys;
  // A stale value in a third slot; the defaults must wipe it, unlike the reserved bytes above.
  keys[3][2] = 99;
  DefaultKeyAssignments(keys);
  struct Case {
    int element, key;
  } cases[] = {{plat::isUp, 38},       {plat::isDown, 40},      {plat::isLeft, 37},      {plat::isRight, 39},
               {plat::isButton1, 32},  {plat::isButton2, 16},  {plat::isButton3, 80},  {plat::isButton4, 119},
               {plat::isButton5, 121}, {plat::isButton6, 123}, {plat::isButton7, 120}, {plat::isButton8, 113},
               {plat::isButton9, 114}, {plat::isButton10, 118}, {plat::isButton11, 27}, {plat::isButton12, 112},
               {plat::isButton13, 13}, {plat::isButton14, 49}, {plat::isButton15, 50}, {plat::isButton16, 51},
               {plat::isButton17, 56}, {plat::isButton18, 57}, {plat::isButton19, 55}, {plat::isButton20, 0},
               {plat::isButton32, 0}};
  for (const Case& c : cases) EXPECT_EQ(keys[c.element][0], c.key) << c.element;
  for (const auto& e : keys) {
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 0);
  }
  EXPECT_TRUE(KeyAssignmentsUsable(keys));
  // Clears this element's only key. Elements such as isButton20 have none by default, yet the
  // table passed.
  keys[plat::isButton7][0] = 0;
  EXPECT_FALSE(KeyAssignmentsUsable(keys));
}

TEST(ConfigRecordsTest, KeyTableBytesRoundTrip) {
  TKeyAssignList keys;
  DefaultKeyAssignments(keys);
  // With 12 bytes per element this slot starts at 35 * 12 + 8 = 428; the negative value checks
  // that the sign survives.
  keys[35][2] = -5;
  const auto b = KeyAssignListToBytes(keys);
  EXPECT_EQ(b[0], 38);
  EXPECT_EQ(b[12], 40);  // second element starts 12 bytes in
  EXPECT_EQ(KeyAssignListFromBytes(b.data()), keys);
  const TKeyChange id = IdentityKeyChange();
  for (size_t i = 0; i < id.size(); ++i) EXPECT_EQ(id[i], i);
}

}  // namespace
