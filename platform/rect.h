// TPoint / TRect with Windows semantics: Right and Bottom are exclusive, a rectangle with
// Right <= Left or Bottom <= Top is empty. Global types, as the engine uses them everywhere.
#pragma once

#include <cstdint>

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  TPoint TopLeft() const { return {Left, Top}; }
  TPoint BottomRight() const { return {Right, Bottom}; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int32_t x, int32_t y) { return {x, y}; }
inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, right, bottom};
}
inline TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

bool IsRectEmpty(const TRect& r);
// Left <= X < Right and Top <= Y < Bottom.
bool PtInRect(const TRect& r, const TPoint& p);
// Dst := the overlap; false (and Dst all zero) when it is empty.
bool IntersectRect(TRect& dst, const TRect& a, const TRect& b);
// Dst := the smallest rectangle holding both; empty inputs are ignored; false (Dst zero) when
// both are empty.
bool UnionRect(TRect& dst, const TRect& a, const TRect& b);
bool OffsetRect(TRect& r, int32_t dx, int32_t dy);
bool InflateRect(TRect& r, int32_t dx, int32_t dy);
bool EqualRect(const TRect& a, const TRect& b);
bool SetRect(TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool SetRectEmpty(TRect& r);
