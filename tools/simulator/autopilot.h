// The simulator's player: each tick it looks at the field and presses the keys a player
// would: left or right to bring the paddle's centre under the ball that will land first (or
// under a falling capsule while no ball is coming down), and the launch key while the paddle
// holds a ball. It meets each ball off the paddle's centre so that it flies toward a brick it
// picks (a different one for every return), straight or off the top or a side wall where
// other bricks stand in the way, as a player aims, so that no ball keeps one path between
// unbreakable bricks; a ball caught in catch mode it carries to where its launch meets the
// brick before it lets it go. A message over the game (a level's, a medal's, the game
// over) it answers as a player does, with Enter; that goes on after it gave up playing. It
// only reads the world; everything it does goes through the input object.
#pragma once

#include <cstdint>
#include <random>

class TGPKernel;
class TGPObject;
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
  // Messages answered so far.
  int32_t MessagesAnswered() const { return answered_; }

 private:
  void Press(int32_t Vk, bool Down);
  // Chooses a breakable brick to send the next return to; false when none is left.
  bool PickAim();
  // Chooses how to reach the chosen brick from a return at (FromX, FromY) that can turn at
  // most MaxTurn (radians) from straight up: straight, or off the top or a side wall,
  // whichever flight no other brick stands in; sets aimX_, aimY_.
  void ChooseRoute(double FromX, double FromY, double MaxTurn);
  // True when a flight from (X, Y) along (DX, DY) meets the chosen brick within about Length
  // pixels, folded by the side and top walls, before any other brick.
  bool FlightReaches(double X, double Y, double DX, double DY, double Length) const;
  // Where to bring the paddle's centre so that the ball it holds in catch mode, launched
  // there, meets the chosen brick; false when no place does.
  bool PlanLaunch(const TGPObject& Paddle, const TGPObject& Ball, double& PaddleX) const;
  TGPKernel& K_;
  plat::TDXInput& In_;
  // True when the message box is up and waits for its answer.
  bool MessageShown() const;
  bool left_ = false, right_ = false, launch_ = false, enter_ = false;
  int32_t answered_ = 0;
  bool gaveUp_ = false;
  int32_t launchTicks_ = 0;
  // The aim of the current return: the chosen brick's centre, or its image across the wall
  // the ball is to bounce off first; chosen when a ball starts down.
  bool aiming_ = false;
  const void* aimBrick_ = nullptr;
  double brickX_ = 0, brickY_ = 0;
  double aimX_ = 0, aimY_ = 0;
  int32_t routeAge_ = 0;
  // The launch of a ball held in catch mode: ticks held, and the paddle's place for it.
  int32_t holdTicks_ = 0;
  bool launchPlanned_ = false;
  double launchX_ = 0;
  std::minstd_rand rng_{12345};
};
