// The paddle's behaviour (order kind 3): input steps turned into velocity with the paddle's
// acceleration, the field's edges and the base line, coasting after the input stops, pushing
// back out of what it overlaps, and the timed modes (frozen, reversed controls, glide, slow
// and fast). Units: pixels, pixels per tick; the top limit is Y 24.
#pragma once

#include <cstdint>

#include "platform/rect.h"

class TGPObject;
class TListGPObject;

constexpr int32_t PaddleTopLimit = 24;

void MovePaddle(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);
// Positional sound Index of the paddle's class at its centre (7 side edge, 8 top limit).
void PlayPaddleSound(TGPObject* Paddle, int32_t Index);
