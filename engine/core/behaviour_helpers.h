// Shared tools of the behaviour functions: the behaviour-function contract, the class groups
// of the game's fixed IDClass ranges, heading arithmetic (one byte per full turn: 0 = +X,
// 64 = +Y down, 128 = -X, 192 = -Y up), rectangle and random helpers, the prize ranges,
// and the shared scratch list of objects.
// Units: headings in 1/256 turns, positions in play-field pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/collision_pass.h"
#include "engine/core/orders.h"
#include "platform/rect.h"

class TGPObject;
class TGPMap;
class TListGPObject;

// TBehaviourFunction (orders.h) is the contract: pass 0 is the object's own tick (from
// TGPObject::Move), pass 1 the collision answer with Rect the union of the touched objects'
// bounds and List holding them.

// The one list shared by every behaviour and the kernel's collision pass. Every user clears it
// before filling it; it carries nothing from one call to the next.
TListGPObject& ScratchList();

// Class groups of the game (IDClass ranges fixed in the engine and the level data).
bool IsPaddleClass(int32_t C);       // 1
// IsBallClass (62..67, 69) comes with the collision pass.
bool IsBrickClass(int32_t C);        // 12..31, 71..90, 118, 119, 131..156
bool IsSpecialBlockClass(int32_t C); // 3, 32..41, 68, 100..111
bool IsWallClass(int32_t C);         // 112..117
bool IsCapsuleClass(int32_t C);      // 11, 42..61, 91..99, 120..130
bool IsLetterCapsuleClass(int32_t C);// 124..130
bool IsShotClass(int32_t C);         // 4..10, 70
bool IsSplinterClass(int32_t C);     // 157..166

// One prize (or special-object) range: Low and High are exclusive bounds of the roll that
// selects it; only the low byte of Code is used (the prize effect code).
struct TPrizeRange {
  int32_t Kind = 1;
  int32_t Low = 0;
  int32_t High = 0;
  int32_t Code = 0;
  int32_t IDClass = -1;
};
// Rebuilt by the level flow at every level start.
extern std::vector<TPrizeRange> PrizeRanges;
extern std::vector<TPrizeRange> SpecialRanges;

double Cos256(double A);
double Sin256(double A);
TPoint RotatePoint(int32_t PX, int32_t PY, int32_t RX, int32_t RY, int32_t OX, int32_t OY, int32_t Angle);
TPoint RotatePointF(double PX, double PY, double RX, double RY, double OX, double OY, double Angle);
// Heading of (DX, DY) in 0..256: a vector along +X gives 256 (the byte wrap makes it 0).
int32_t VectorToAngle256(double DX, double DY);
bool RectInsideRect(const TRect& A, const TRect& B);
// r := Random(Range); r / Divisor when r < Range div 2, else -r / Divisor.
double RandomSpread(uint32_t Range, int32_t Divisor);
uint8_t LookupCodeFlag(int32_t IDClass);
// Heading from the centre of Source to the centre of Target; -1 when the centres coincide.
int32_t GetTargetAngle(const TRect& Source, const TRect& Target);
inline uint8_t IncValue(uint8_t B) { return static_cast<uint8_t>(B + 1); }
void OrderPair(int32_t& A, int32_t& B);
TPoint RectCentre(const TRect& R);

using TTouchTest = bool (*)(const TRect& Rect, TGPObject* Obj, TGPObject* Other);
// Fills ScratchList with Obj's map neighbours that pass Test; True when any is left.
bool CollectTouching(TGPObject* Obj, TGPMap* Map, TTouchTest Test);
double ObjectDistance(const TGPObject* A, const TGPObject* B);
// Turns Obj's heading toward (DX, DY); returns the difference before turning.
int32_t SteerToward(TGPObject* Obj, int32_t DX, int32_t DY, int32_t Divisor);
