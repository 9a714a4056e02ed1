// The simulator's player: each tick it looks at the field and presses the keys a player
// would: left or right to bring the paddle's centre under the ball that will land first (or
// under a falling capsule while no ball is coming down), and the launch key while the paddle
// holds a ball. It only reads the world; everything it does goes through the input object.
#pragma once

#include <cstdint>

class TGPKernel;
namespace plat {
class TDXInput;
}

class TAutopilot {
 public:
  TAutopilot(TGPKernel& Kernel, plat::TDXInput& Input) : K_(Kernel), In_(Input) {}
  // Presses and releases keys for the coming tick.
  void Step();
  // Lets go of every key and stops playing.
  void GiveUp();
  bool GaveUp() const { return gaveUp_; }

 private:
  void Press(int32_t Vk, bool Down);
  TGPKernel& K_;
  plat::TDXInput& In_;
  bool left_ = false, right_ = false, launch_ = false;
  bool gaveUp_ = false;
  int32_t launchTicks_ = 0;
};
