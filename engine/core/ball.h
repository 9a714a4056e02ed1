// The ball's behaviour (order kind 4, also the default order of moving special blocks): the
// minimum speed, the timed ball modes (steady, kind timer, slow and reversed, curve, drift,
// spin), moving and bouncing off the field's edges, collision requests with what it
// overlaps, the answer to them (reflection from the contact side, the paddle bounce and catch,
// special blocks) and the loss of a ball below the paddle line.
// Units: headings 0..255 per turn, pixels, 16.16 speeds.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class TGPObject;
class TListGPObject;

void MoveBall(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
// Positional sound Index of the ball's class at its centre (0 top/bottom, 1 sides, 2 spin).
void PlayBallSound(TGPObject* Ball, int32_t Index);
// A - 10 < D < A + 10, without wrap-around.
inline bool IsNearHeading(int32_t A, int32_t D) { return A - 10 < D && D < A + 10; }
// The new heading after a hit on the side S (the contact side) for the heading H.
int32_t ReflectFromSide(int32_t S, int32_t H);
