// The engine's tool unit: free-and-clear helpers, the sine and cosine tables for angles in
// 1/256 of a full turn (the engine's heading unit: 0 right, 64 down, 128 left, 192 up), and
// the point-in-rectangle and rectangle-overlap tests. The tables hold 2560 entries each (ten
// sub-steps per step) and are filled once, before the first lookup.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/rect.h"

template <class T>
void SafeFree(T*& Object) {
  delete Object;
  Object = nullptr;
}

inline void SafeFreeMem(void*& Block) {
  std::free(Block);
  Block = nullptr;
}

constexpr int32_t TrigTableSize = 2560;

void InitCosTable();
void InitSinTable();
// Cosine or sine of an angle in 1/256 turns. The whole part, wrapped into 0..255, is the
// step; the first decimal of the fraction picks the sub-step (callers pass whole angles).
double TableCos256(double Angle);
double TableSin256(double Angle);
// Raw table entries (step * 10 + sub-step).
double CosTableEntry(int32_t I);
double SinTableEntry(int32_t I);

// Edges included: Left <= X <= Right and Top <= Y <= Bottom.
bool PointInRect(const TPoint& P, const TRect& R);
bool PointInRectXY(int32_t X, int32_t Y, const TRect& R);
// Touching edges do not overlap.
bool RectsOverlap(const TRect& A, const TRect& B);
bool RectOverlapsBounds(const TRect& A, int32_t Left, int32_t Top, int32_t Right,
                        int32_t Bottom);
