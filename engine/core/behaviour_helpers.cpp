/*
 * Gives the behaviour code its common tools: class tests, heading arithmetic, random spreads and
 * neighbour searches. Headings come from VectorToAngle256, on which GetTargetAngle and SteerToward
 * build, and y grows downwards throughout. CollectTouching leaves its result in the one scratch
 * list, so a caller must use or copy it before anything else fills that list. Apart from that list
 * and the prize ranges, the functions keep no state of their own.
 */
#include "engine/core/behaviour_helpers.h"

#include <cmath>
#include <numbers>

#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/core/object_list.h"
#include "engine/media/tool_unit.h"
#include "platform/delphi.h"

std::vector<TPrizeRange> PrizeRanges;
std::vector<TPrizeRange> SpecialRanges;

// Built on first use with room for 64 entries, then handed out by reference, so nested users
// overwrite each other's contents.
TListGPObject& ScratchList() {
  static TListGPObject List = [] {
    TListGPObject L;
    L.Reserve(64);
    return L;
  }();
  return List;
}

bool IsPaddleClass(int32_t C) { return C == 1; }
bool IsBrickClass(int32_t C) {
  return (C >= 12 && C <= 31) || (C >= 71 && C <= 90) || C == 118 || C == 119 || (C >= 131 && C <= 156);
}
bool IsSpecialBlockClass(int32_t C) { return C == 3 || (C >= 32 && C <= 41) || C == 68 || (C >= 100 && C <= 111); }
bool IsWallClass(int32_t C) { return C >= 112 && C <= 117; }
bool IsCapsuleClass(int32_t C) {
  return C == 11 || (C >= 42 && C <= 61) || (C >= 91 && C <= 99) || (C >= 120 && C <= 130);
}
bool IsLetterCapsuleClass(int32_t C) { return C >= 124 && C <= 130; }
bool IsShotClass(int32_t C) { return (C >= 4 && C <= 10) || C == 70; }
bool IsSplinterClass(int32_t C) { return C >= 157 && C <= 166; }

double Cos256(double A) { return std::cos(A / 256.0 * 2.0 * std::numbers::pi); }
double Sin256(double A) { return std::sin(A / 256.0 * 2.0 * std::numbers::pi); }

// At angle 0 the result is (PX - RX, PY - RY) plus the offset, and at 64 it is (PX + RX, PY - RY),
// so the point circles the centre like a corner. Here the offset is added after rounding;
// RotatePointF rounds the whole sum.
TPoint RotatePoint(int32_t PX, int32_t PY, int32_t RX, int32_t RY, int32_t OX, int32_t OY, int32_t Angle) {
  const double S = TableSin256(Angle);
  const double C = TableCos256(Angle);
  TPoint P;
  P.X = OX + static_cast<int32_t>(plat::Round(PX + RX * (S - C)));
  P.Y = OY + static_cast<int32_t>(plat::Round(PY - RY * (S + C)));
  return P;
}

TPoint RotatePointF(double PX, double PY, double RX, double RY, double OX, double OY, double Angle) {
  const double S = Sin256(Angle);
  const double C = Cos256(Angle);
  TPoint P;
  P.X = static_cast<int32_t>(plat::Round(PX + RX * (S - C) + OX));
  P.Y = static_cast<int32_t>(plat::Round(PY - RY * (S + C) + OY));
  return P;
}

// Vectors on an axis are handled first, which also keeps DX = 0 out of the division.
int32_t VectorToAngle256(double DX, double DY) {
  double Degrees;
  if (DX == 0.0 && DY < 0.0) {
    Degrees = 270.0;
  } else if (DX == 0.0 && DY > 0.0) {
    Degrees = 90.0;
  } else if (DX < 0.0 && DY == 0.0) {
    Degrees = 180.0;
  } else if (DX > 0.0 && DY == 0.0) {
    Degrees = 360.0;
  } else if (DX == 0.0 && DY == 0.0) {
    Degrees = 0.0;
  } else {
    // The angle is taken without sign and then placed by quadrant: (-1, 1) gives 45, then 135
    // degrees, which is heading 96, down and left.
    const double G = std::fabs(std::atan(DY / DX)) * 180.0 / std::numbers::pi;
    if (DX > 0.0 && DY > 0.0) {
      Degrees = G;
    } else if (DX < 0.0 && DY > 0.0) {
      Degrees = 180.0 - G;
    } else if (DX < 0.0 && DY < 0.0) {
      Degrees = 180.0 + G;
    } else {
      Degrees = 360.0 - G;
    }
  }
  return static_cast<int32_t>(plat::Round(Degrees * 256.0 / 360.0));
}

bool RectInsideRect(const TRect& A, const TRect& B) {
  return A.Left >= B.Left && A.Top >= B.Top && A.Right <= B.Right && A.Bottom <= B.Bottom;
}

double RandomSpread(uint32_t Range, int32_t Divisor) {
  // A Range beyond int32 cannot come from the engine's callers; clamp rather than wrap.
  const int32_t N = Range > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(Range);
  const int32_t R = plat::Random(N);
  const double D = Divisor == 0 ? 1.0 : static_cast<double>(Divisor);
  // The two halves are not symmetric: a range of 40 with divisor 10 gives 0 to 1.9 or -2.0 to
  // -3.9, so results lean to the negative side.
  if (static_cast<uint32_t>(R) < Range / 2) return R / D;
  return -R / D;
}

// The first matching range wins, and all letter capsules count as one class. A result of 0 can
// mean no match or a code whose low byte is 0.
uint8_t LookupCodeFlag(int32_t IDClass) {
  for (const TPrizeRange& R : PrizeRanges) {
    if (R.IDClass == IDClass || (IsLetterCapsuleClass(R.IDClass) && IsLetterCapsuleClass(IDClass))) {
      return static_cast<uint8_t>(R.Code & 0xFF);
    }
  }
  return 0;
}

TPoint RectCentre(const TRect& R) {
  TPoint P;
  P.X = R.Left + (R.Right - R.Left) / 2;
  P.Y = R.Top + (R.Bottom - R.Top) / 2;
  return P;
}

int32_t GetTargetAngle(const TRect& Source, const TRect& Target) {
  const TPoint S = RectCentre(Source);
  const TPoint T = RectCentre(Target);
  // -1 lies outside the heading range 0..256, so callers must test for it before using the result
  // as a heading.
  if (S.X == T.X && S.Y == T.Y) return -1;
  return VectorToAngle256(T.X - S.X, T.Y - S.Y);
}

void OrderPair(int32_t& A, int32_t& B) {
  if (A > B) std::swap(A, B);
}

bool CollectTouching(TGPObject* Obj, TGPMap* Map, TTouchTest Test) {
  TListGPObject& L = ScratchList();
  L.Clear();
  if (Map != nullptr) Map->GetNeighbours(&L, Obj);
  const TRect R = Obj->GetBoundsRect();
  int32_t I = 0;
  while (I < L.Count()) {
    TGPObject* E = L[I];
    if (E == Obj || !Test(R, Obj, E)) {
      L.Delete(I);
    } else {
      ++I;
    }
  }
  return !L.IsEmpty();
}

double ObjectDistance(const TGPObject* A, const TGPObject* B) {
  const int32_t DX = (A->GetX() + A->HalfWidth) - (B->GetX() + B->HalfWidth);
  const int32_t DY = (A->GetY() + A->HalfHeight) - (B->GetY() + B->HalfHeight);
  const int32_t Sum = plat::Wrap32(static_cast<int64_t>(DX) * DX + static_cast<int64_t>(DY) * DY);
  return std::sqrt(static_cast<double>(Sum));
}

// Covers 1 / (Divisor + 1) of the way per call, so a divisor of 0 turns fully, and a difference
// under 8 snaps to the target.
int32_t SteerToward(TGPObject* Obj, int32_t DX, int32_t DY, int32_t Divisor) {
  const int32_t T = VectorToAngle256(DX, DY);
  const int32_t H = Obj->DGCDirection;
  const int32_t D = T - H;
  const int32_t E = std::abs(D);
  const double Div = static_cast<double>(Divisor) + 1.0;
  int32_t NewHeading;
  if (E < 8) {
    NewHeading = T;
  } else if (E <= 128) {
    NewHeading = static_cast<int32_t>(plat::Round(H + D / Div));
  } else {
    // The short way crosses the wrap. From 250 towards 10 the difference is -240, leaving 16 to
    // turn; with divisor 3 the heading becomes 254, while the returned value is still -240.
    const int32_t K = std::abs(256 - E);
    NewHeading = D > 0 ? static_cast<int32_t>(plat::Round(H - K / Div))
                       : static_cast<int32_t>(plat::Round(H + K / Div));
  }
  Obj->SetDGCDirection(NewHeading);
  return D;
}
