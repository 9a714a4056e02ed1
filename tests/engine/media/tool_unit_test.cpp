/*
 * Checks the table-based sine and cosine, the rectangle tests and the freeing helper against exact
 * values and edge cases. A full turn is 256 steps, each split into ten table entries.
 */
#include "engine/media/tool_unit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TrigTables, WholeAnglesGiveExactTurnsAndWrap) {
  EXPECT_DOUBLE_EQ(TableCos256(0), 1.0);
  EXPECT_NEAR(TableCos256(64), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(TableSin256(192), -1.0);
  EXPECT_DOUBLE_EQ(TableSin256(64), 1.0);
  EXPECT_DOUBLE_EQ(TableCos256(128), -1.0);
  EXPECT_EQ(TableCos256(256), TableCos256(0));
  EXPECT_EQ(TableCos256(-1), TableCos256(255));
  EXPECT_EQ(TableSin256(-129), TableSin256(127));
  // 1e9 is a multiple of 256, so both sides come down to step 3.
  EXPECT_EQ(TableSin256(1e9 + 3), TableSin256(std::fmod(1e9, 256.0) + 3));
}

TEST(TrigTables, TenSubStepsPerStep) {
  EXPECT_NEAR(CosTableEntry(5), std::cos(0.5 / 256 * 2 * M_PI), 1e-15);
  EXPECT_EQ(TableCos256(10.5), CosTableEntry(105));
  // Half a step back is entry -5, which wraps to 2560 - 5 = 2555.
  EXPECT_EQ(TableSin256(-0.5), SinTableEntry(2555));
}

TEST(RectTests, EdgesCountAsInsideButTouchingRectsDoNotOverlap) {
  const TRect R{10, 10, 20, 20};
  struct Case {
    int32_t X, Y;
    bool In;
  };
  for (const Case& C : {Case{10, 10, true}, Case{20, 20, true}, Case{21, 15, false},
                        Case{15, 9, false}}) {
    EXPECT_EQ(PointInRectXY(C.X, C.Y, R), C.In) << C.X << "," << C.Y;
    EXPECT_EQ(PointInRect(TPoint{C.X, C.Y}, R), C.In);
  }
  EXPECT_FALSE(RectsOverlap(R, TRect{20, 10, 30, 20}));
  EXPECT_FALSE(RectsOverlap(R, TRect{10, 20, 20, 30}));
  EXPECT_TRUE(RectsOverlap(R, TRect{19, 19, 30, 30}));
  // Reaching to 11 overlaps R by one unit; reaching to 10 only touches its corner.
  EXPECT_TRUE(RectOverlapsBounds(R, 0, 0, 11, 11));
  EXPECT_FALSE(RectOverlapsBounds(R, 0, 0, 10, 10));
}

TEST(SafeFreeTest, FreesAndClears) {
  int* P = new int(3);
  SafeFree(P);
  EXPECT_EQ(P, nullptr);
  SafeFree(P);  // nil is fine
}

}  // namespace
