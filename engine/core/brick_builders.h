// Placed objects and brick builders: objects that appear and settle (order kinds 11, 16),
// fall away (18), live for a time or die at once (13, 20), a field that sets balls drifting
// (14), and the builders that lay bricks (12, 19) or sweep them away (21). The bricks they lay
// join the brick nation like any placed brick, so they count for the end of the level.
// The layer's state (LayClass, LayStride, LayCross, LayStart) lives on the game object.
// The step functions are installed in the order-kind table (object_orders.cpp).
// Units: pixels of the play field, headings 0..255 per turn.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class TGPObject;
class TGPKernel;
class TListGPObject;

void SettleAfterAnimation(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void SpawnBrickLine(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void LiveForTime(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void AffectBallsInArea(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void RiseFromBelow(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void FallOff(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void LayBricks(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void DieAtOnce(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
void SweepBricks(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);

// A brick to copy: the class of an active brick of the brick nation picked at random, and its
// pattern size less 2 pixels; False (nothing to lay) when the nation has no active brick.
bool PickBrickToLay(TGPKernel* K, int32_t& IDClass, int32_t& Width, int32_t& Height);
// K lies wholly inside the map's field (0, 0, PixelWidth, PixelHeight).
bool FitsInField(const TRect& K, const TRect& Field);
// The test of the sweeper's neighbours: a brick whose world bounds intersect Rect.
bool IsBrickInRect(const TRect& Rect, TGPObject* Obj, TGPObject* Other);
