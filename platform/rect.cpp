/*
 * Integer rectangle arithmetic on half-open edges, where intersection and union share one test of
 * emptiness and write their result through dst.
 */
#include "platform/rect.h"

#include <algorithm>

bool IsRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool PtInRect(const TRect& r, const TPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

bool IntersectRect(TRect& dst, const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  // Rectangles that only touch do not overlap: spans 0 to 10 and 10 to 20 give Left 10 and Right
  // 10, which is empty.
  if (IsRectEmpty(r)) {
    dst = TRect{};
    return false;
  }
  dst = r;
  return true;
}

bool UnionRect(TRect& dst, const TRect& a, const TRect& b) {
  const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    dst = TRect{};
    return false;
  }
  if (ea) {
    dst = b;
  } else if (eb) {
    dst = a;
  } else {
    dst = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom)};
  }
  return true;
}

bool OffsetRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return true;
}

// Both sides move, so the width grows by twice dx: 10 to 20 with dx 3 becomes 7 to 23; a negative
// dx shrinks it.
bool InflateRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left -= dx;
  r.Right += dx;
  r.Top -= dy;
  r.Bottom += dy;
  return true;
}

bool EqualRect(const TRect& a, const TRect& b) { return a == b; }

bool SetRect(TRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  r = TRect{left, top, right, bottom};
  return true;
}

bool SetRectEmpty(TRect& r) {
  r = TRect{};
  return true;
}
