// Prize capsules: the behaviour of order kind 5 that flies a capsule (up first, turning toward
// straight down, bouncing off the field's edges, bounced back by the safety floor) and the
// prize effects applied when a paddle catches it. The effect code of a capsule class is the
// low byte of Code of its record in PrizeRanges; the level flow fills that table.
// Units: pixels, headings in 1/256 turns.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rect.h"

class TGPObject;
class TListGPObject;

// The step function of order kind 5. Ignores Pass, Rect and List; queues no collision requests.
void MovePrizeCapsule(TGPObject* Obj, uint8_t Pass, const TRect& Rect, TListGPObject* List);

// True when the capsule was caught and consumed. Catcher nil: the catcher is the last paddle of
// List whose bounds overlap the capsule's.
bool ApplyPrize(TListGPObject* List, TGPObject* Catcher, TGPObject* Capsule);

// Positional sound Index of the capsule's class at its centre: 1 a side edge, 0 the top.
void PlayCapsuleSound(TGPObject* Capsule, int32_t Index);

// Registers MovePrizeCapsule as the step of order kind 5 (a static library may drop the unit's
// own start-up registration, so the game calls this too).
void InstallPrizeCapsuleBehaviour();

// Told after every caught capsule with its effect code (the game's statistics and tests).
extern std::function<void(TGPObject* Capsule, int32_t Code)> OnPrizeApplied;
// The extra lives counted toward medal 5: the letters bonus adds here, and so does the
// scoring for a medal won again.
extern int32_t ExtraLivesCounter;
