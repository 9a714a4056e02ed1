/*
 * Looks up sines and cosines in tables and tests points and rectangles against each other. Each
 * lookup first makes sure its table is filled, through a once flag, so lookups may come in any
 * order and from several threads. EntryIndex then maps the angle to one of the 2560 entries.
 */
#include "engine/media/tool_unit.h"

#include <array>
#include <cmath>
#include <mutex>

namespace {

std::array<double, TrigTableSize> CosTable;
std::array<double, TrigTableSize> SinTable;
std::once_flag CosFilled;
std::once_flag SinFilled;

long double EntryAngle(int32_t I) {
  const long double Pi = 3.141592653589793238462643383279502884L;
  // Entry step * 10 + tenth holds the angle (step + tenth / 10) / 256 of a full turn.
  return (static_cast<long double>(I) / 10.0L) / 256.0L * 2.0L * Pi;
}

void FillCos() {
  for (int32_t I = 0; I < TrigTableSize; ++I)
    CosTable[static_cast<size_t>(I)] = static_cast<double>(std::cos(EntryAngle(I)));
}

void FillSin() {
  for (int32_t I = 0; I < TrigTableSize; ++I)
    SinTable[static_cast<size_t>(I)] = static_cast<double>(std::sin(EntryAngle(I)));
}

// Table index of an angle in 1/256 turns: whole steps wrap into 0..255, the first decimal of
// the rest picks the sub-step.
int32_t EntryIndex(double Angle) {
  // NaN and the infinities take entry 0, since casting them to an integer would be undefined.
  if (!std::isfinite(Angle)) return 0;
  double A = std::fmod(Angle, 256.0);
  if (A < 0) A += 256.0;
  const double Step = std::floor(A);
  int32_t Tenth = static_cast<int32_t>((A - Step) * 10.0);
  if (Tenth > 9) Tenth = 9;
  // An angle of 64.25 gives step 64 and tenth 2, so entry 642. A tiny negative angle can round to
  // exactly 256.0 in the addition above; the mask turns that step back into 0.
  return (static_cast<int32_t>(Step) & 255) * 10 + Tenth;
}

}  // namespace

void InitCosTable() { std::call_once(CosFilled, FillCos); }
void InitSinTable() { std::call_once(SinFilled, FillSin); }

double TableCos256(double Angle) {
  InitCosTable();
  return CosTable[static_cast<size_t>(EntryIndex(Angle))];
}

double TableSin256(double Angle) {
  InitSinTable();
  return SinTable[static_cast<size_t>(EntryIndex(Angle))];
}

double CosTableEntry(int32_t I) {
  InitCosTable();
  // Negative indexes wrap too: -1 becomes 2559, and -2560 becomes 2560, which the second remainder
  // brings to 0.
  return CosTable[static_cast<size_t>(I % TrigTableSize + (I < 0 ? TrigTableSize : 0)) % TrigTableSize];
}

double SinTableEntry(int32_t I) {
  InitSinTable();
  return SinTable[static_cast<size_t>(I % TrigTableSize + (I < 0 ? TrigTableSize : 0)) % TrigTableSize];
}

bool PointInRect(const TPoint& P, const TRect& R) { return PointInRectXY(P.X, P.Y, R); }

bool PointInRectXY(int32_t X, int32_t Y, const TRect& R) {
  return R.Left <= X && X <= R.Right && R.Top <= Y && Y <= R.Bottom;
}

bool RectsOverlap(const TRect& A, const TRect& B) {
  // A rectangle without width or height strictly inside another still counts as overlapping.
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool RectOverlapsBounds(const TRect& A, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return RectsOverlap(A, TRect{Left, Top, Right, Bottom});
}
