// The moving behaviours of the level's other objects: shots (order kind 6), wanderers (7),
// floor guards (8, and 17 that settles when its time is up), hunters (9), turning wanderers
// (10) and homing missiles (15), with the pieces the brick builders share with them: the
// class timer kept in the class description, the step and the registration in the map cells,
// the edge bounce in the upper field and the settling into a standing slide.
// The step functions are installed in the order-kind table (object_orders.cpp).
// Units: headings 0..255 per turn, pixels of the play field, 16.16 speeds.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class TGPKernel;
class TGPMap;
class TGPNation;
class TGPObject;
class TGPGeneralObject;
class TListGPObject;

void MoveShot(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void MoveWanderer(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void MoveFloorGuard(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void MoveHunter(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void MoveTurningWanderer(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void MoveHomingMissile(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void MoveFloorGuardSettling(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);

// Queues a collision request for every ball (not held on the paddle) that overlaps Obj;
// True when there was one. The touching balls are left in ScratchList.
bool QueueBallTouches(TGPObject* Obj);

// The nation of Key, or nullptr; unlike the kernel's lookup it never makes one (a behaviour
// runs inside the kernel's walk over its nations).
TGPNation* FindNation(TGPKernel* K, int32_t Key);
// The kernel's map, or the current map without a kernel.
TGPMap* BehaviourMap(const TGPObject* Obj);
// Registers Obj in the map cells it covers (unless it went back to the pool).
void RegisterInMap(TGPObject* Obj);
// Unregisters, raises the speed to the minimum speed when below it, and steps once.
void StepObject(TGPObject* Obj);

// The lower edge of the field where wanderers turn back: the paddle line less 110.
int32_t UpperFieldBottom();
// The edge bounce of the upper field (the first edge that applies) with Bottom as its lower
// edge; True when the object bounced. The object leaves its map cells before it is put back.
bool BounceInField(TGPObject* Obj, int32_t Bottom);

// The class timer: the high 16 bits of the description's AddParamInt1 count the ticks, the
// low 16 bits (signed) divided by the difficulty's super-speed factor are the time. Counts one
// tick and answers False while the time runs; True once it is up.
bool ClassTimeUp(TGPGeneralObject* D);
void ResetClassTimer(TGPGeneralObject* D);

// The settled state: the level placement record applied again, slide 2 for an object carried
// by another, else Standing (unless KeepWhileBallsTouch and a ball is on it), and visible.
void SettleObject(TGPObject* Obj, int32_t Standing, bool KeepWhileBallsTouch);

// True when a ball overlaps Obj (the balls are left in ScratchList).
bool BallsTouching(TGPObject* Obj);

// Classes that shots and missiles strike: bricks, special objects and walls.
bool IsShotTargetClass(int32_t C);

// Byte 2 (bits 16..23) and byte 3 (bits 24..31) of a behaviour parameter word.
inline uint32_t ParamByte2(int32_t P) { return (static_cast<uint32_t>(P) >> 16) & 0xFFu; }
inline uint32_t ParamByte3(int32_t P) { return (static_cast<uint32_t>(P) >> 24) & 0xFFu; }
