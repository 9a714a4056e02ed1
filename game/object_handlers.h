// The rules' handlers for single objects and the kernel's velocity check: a hit brick or
// special object takes its damage when its shake ends and may drop a prize, a ball splits in
// three, a held ball rides its paddle, an object hit again and again while it shakes gives way,
// and the speed limits of the paddle, the balls and every other object. The main form binds
// them to the objects of every level (balls, bricks, specials) and to the kernel.
// Units: pixels, pixels per tick; rolls out of ChanceScale.
#pragma once

#include <cstdint>
#include <vector>

class TGPStructure;

namespace ObjectHandlers {

// OnGPSplinterEvent of every ball: Sender the ball nation, Dest the ball that splits.
void BallSplinter(TGPStructure* Sender, TGPStructure* Dest, const std::vector<int32_t>& IDKinds,
                  const std::vector<int32_t>& IDClasses);
// OnGPMove of every ball: a held ball rides its carrier.
void BallMove(TGPStructure* Sender);
// OnGPEndVibration of every brick and special object: the damage of the hit, the prize roll.
void BrickHit(TGPStructure* Sender);
// OnGPVibrationSwitch of every brick: eleven restarts in a row destroy it.
void StuckCheck(TGPStructure* Sender, bool WasActive, int32_t NewValue, int32_t& SwitchCount);
// OnGPBeginVibration of every brick, and the kernel's OnDestroy / OnCondition: nothing.
void Nothing(TGPStructure* Sender);
// The kernel's OnCheckVelocity (XY 0 X velocity, 1 Y velocity, 4 speed): only ever lowers |Value|.
void KernelCheckVelocity(double& Value, TGPStructure* Sender, uint8_t XY);

}  // namespace ObjectHandlers
