/*
 * Checks the rectangle helpers on half-open integer rectangles, mostly through case tables that
 * compare both the returned flag and the rectangle written to the out parameter.
 */
#include "platform/rect.h"

#include <gtest/gtest.h>

namespace {

TEST(TRect, PointTestsExcludeRightAndBottom) {
  const TRect r = Bounds(10, 20, 5, 3);  // 10..14 x 20..22
  struct Case {
    TPoint p;
    bool in;
  };
  const Case cases[] = {{{10, 20}, true}, {{14, 22}, true}, {{15, 20}, false}, {{10, 23}, false},
                        {{9, 21}, false}, {{12, 19}, false}};
  for (const auto& c : cases) EXPECT_EQ(PtInRect(r, c.p), c.in) << c.p.X << "," << c.p.Y;
  EXPECT_EQ(r.Width(), 5);
  EXPECT_EQ(r.Height(), 3);
  EXPECT_FALSE(PtInRect(Rect(5, 5, 5, 10), Point(5, 6)));  // empty holds nothing
}

TEST(TRect, IntersectZeroesOutWhenEmpty) {
  struct Case {
    TRect a, b, out;
    bool ok;
  };
  // An overlap takes the larger left and top and the smaller right and bottom, so the last row
  // gives max(-5,-10)=-5, 0, min(5,0)=0, 5.
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), Rect(5, 5, 10, 10), true},
      {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), TRect{}, false},  // edges only touch
      {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), TRect{}, false},
      {Rect(0, 0, 10, 10), Rect(2, 2, 2, 8), TRect{}, false},     // empty input
      {Rect(-5, -5, 5, 5), Rect(-10, 0, 0, 10), Rect(-5, 0, 0, 5), true},
  };
  for (const auto& c : cases) {
    // Starts out non-default, so a call that returns false without resetting it fails the
    // comparison with TRect{}.
    TRect out = Rect(1, 2, 3, 4);
    EXPECT_EQ(IntersectRect(out, c.a, c.b), c.ok);
    EXPECT_EQ(out, c.out);
  }
}

TEST(TRect, UnionIgnoresEmptyRects) {
  struct Case {
    TRect a, b, out;
    bool ok;
  };
  // The third row's first rectangle is inverted (right 50 is below left 100) and counts as empty,
  // so the other is returned unchanged.
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), Rect(0, 0, 15, 15), true},
      {Rect(0, 0, 0, 0), Rect(5, 5, 15, 15), Rect(5, 5, 15, 15), true},
      {Rect(100, 100, 50, 200), Rect(5, 5, 15, 15), Rect(5, 5, 15, 15), true},
      {Rect(5, 5, 15, 15), Rect(0, 0, 0, 0), Rect(5, 5, 15, 15), true},
      {Rect(0, 0, 0, 5), Rect(3, 3, 3, 3), TRect{}, false},
  };
  for (const auto& c : cases) {
    TRect out = Rect(1, 2, 3, 4);
    EXPECT_EQ(UnionRect(out, c.a, c.b), c.ok);
    EXPECT_EQ(out, c.out);
  }
}

TEST(TRect, OffsetInflateAndEmpty) {
  TRect r = Rect(0, 0, 10, 10);
  OffsetRect(r, 3, -2);
  EXPECT_EQ(r, Rect(3, -2, 13, 8));
  InflateRect(r, 1, 2);
  EXPECT_EQ(r, Rect(2, -4, 14, 10));
  // Left 2+6 and right 14-6 meet at 8; zero width alone makes it empty, though the height is still
  // 14.
  InflateRect(r, -6, 0);
  EXPECT_TRUE(IsRectEmpty(r));
  EXPECT_TRUE(EqualRect(Bounds(1, 1, 2, 2), Rect(1, 1, 3, 3)));
  SetRectEmpty(r);
  EXPECT_EQ(r, TRect{});
}

}  // namespace
