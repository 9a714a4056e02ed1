// Orders of game objects and the rules that live in the object itself: the order kinds 0..21
// with their builders and step dispatch, collision scoring (DoCollision), the prize choice
// (ChooseBonus) and drop (DropBonus, in object.h), and the lookup of special-object ranges.
// The step functions of kinds 3 (paddle) and 4 (ball) are in paddle.h and ball.h, those of
// kinds 6 to 21 in other_behaviours.h and brick_builders.h; kind 5 (capsules) registers its
// own with SetOrderStep.
#pragma once

#include <cstdint>

#include "engine/core/orders.h"

class TGPObject;

constexpr int32_t OrderKindCount = 22;

// The step function of an order kind (nullptr: objects with that order stand still).
TBehaviourFunction OrderStep(int32_t Kind);
void SetOrderStep(int32_t Kind, TBehaviourFunction Step);

// Scores a hit on Target by Hitter, starts Target's shake and runs its collision script.
void DoCollision(TGPObject* Target, TGPObject* Hitter);

// IDClass of the first special range with Low <= N <= High, else -1.
int32_t FindRangeValue(int32_t N);
