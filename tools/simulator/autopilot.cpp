#include "tools/simulator/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/structure.h"
#include "game/game_rules.h"
#include "platform/input.h"

namespace {

using namespace ObjectKind;

// Folds a straight flight back into the field, as the side walls bounce it.
double FoldIntoField(double X, double Width) {
  if (Width <= 0) return X;
  const double Period = 2 * Width;
  double M = std::fmod(X, Period);
  if (M < 0) M += Period;
  return M <= Width ? M : Period - M;
}

double CentreX(const TGPObject* O) { return O->GetX() + (O->Bounds.Left + O->Bounds.Right) / 2.0; }

// Where the object is drawn: a player sees the stored position, also while a prize reads the
// field mirrored, and the velocities move the stored position.
double DrawnY(const TGPObject* O) { return O->GetStoredY(); }

}  // namespace

void TAutopilot::Press(int32_t Vk, bool Down) { In_.InjectKey(Vk, Down); }

bool TAutopilot::PickAim() {
  TGPNation* Bricks = K_.NationByKey(NationKeys[0]);
  if (Bricks == nullptr) return false;
  std::vector<const TGPObject*> Live;
  for (const TGPObject* B : Bricks->NationObjects)
    if (B->IsLive() && IsBrickClass(B->IDClass) && B->Toughness < 256) Live.push_back(B);
  if (Live.empty()) return false;
  const TGPObject* B = Live[rng_() % Live.size()];
  aimX_ = CentreX(B);
  aimY_ = DrawnY(B) + (B->Bounds.Top + B->Bounds.Bottom) / 2.0;
  return true;
}

void TAutopilot::GiveUp() {
  gaveUp_ = true;
  if (left_) Press(plat::VK_LEFT, false);
  if (right_) Press(plat::VK_RIGHT, false);
  if (launch_) Press(plat::VK_SPACE, false);
  left_ = right_ = launch_ = false;
}

bool TAutopilot::MessageShown() const {
  const TGPStructure* Box = K_.FindChild("MessageBox");
  return Box != nullptr && Box->Visible;
}

void TAutopilot::Step() {
  // A key acts when it is let go: down on one tick, up on the next, and alone (the keys of
  // play are let go first).
  if (enter_) {
    Press(plat::VK_RETURN, false);
    enter_ = false;
    ++answered_;
  } else if (MessageShown() && !left_ && !right_ && !launch_) {
    if (std::getenv("ZV_PILOT_DEBUG") != nullptr)
      std::fprintf(stderr, "answering the message box over condition %d, active %s\n",
                   static_cast<int>(K_.GetCondition()), K_.ActiveForm != nullptr ? K_.ActiveForm->Name.c_str() : "-");
    Press(plat::VK_RETURN, true);
    enter_ = true;
  }
  TGPObject* P = TGameRules::LivePaddle(K_);
  bool WantLeft = false, WantRight = false, WantLaunch = false;
  if (!gaveUp_ && P != nullptr && P->IsLive() && K_.GetCondition() == TConditionKernel::Playing) {
    const double Width = K_.Map != nullptr ? K_.Map->PixelWidth : 576;
    // The paddle's line: while the field is mirrored the paddle's stored position jumps
    // between the line and the top limit from tick to tick; a player sees it on the line.
    const double PaddleTop = (FlipFlag ? BaseLineY : DrawnY(P)) + P->Bounds.Top;
    double Target = std::numeric_limits<double>::quiet_NaN();
    double Soonest = std::numeric_limits<double>::max();
    double LowestY = -1;
    double LowestX = 0;
    if (TGPNation* Balls = K_.NationByKey(NationKeys[4])) {
      for (TGPObject* B : Balls->NationObjects) {
        if (!B->IsLive() || (B->KindFlags & (Held | HeldRandom)) != 0) continue;
        const double Bottom = DrawnY(B) + B->Bounds.Bottom;
        const double VY = B->GetDGCVelocityY();
        if (Bottom > LowestY) {
          LowestY = Bottom;
          LowestX = CentreX(B);
        }
        if (VY <= 0.05) continue;
        const double T = (PaddleTop - Bottom) / VY;
        if (T < -4 || T >= Soonest) continue;
        Soonest = T;
        Target = FoldIntoField(CentreX(B) + B->GetDGCVelocityX() * std::max(T, 0.0), Width);
      }
    }
    // No ball coming down for a while: fetch a falling capsule.
    if (std::isnan(Target) || Soonest > 60) {
      if (TGPNation* Capsules = K_.NationByKey(NationKeys[1])) {
        double Best = -1;
        for (TGPObject* C : Capsules->NationObjects) {
          if (!C->IsLive() || C->GetDGCVelocityY() <= 0) continue;
          const double Y = DrawnY(C);
          if (Y > Best) {
            Best = Y;
            Target = CentreX(C);
          }
        }
      }
    }
    // Aim the return: hit the ball off centre so that it leaves toward the chosen brick (a ball
    // left of the centre goes left, up to about 50 steps of 256 at the paddle's end).
    if (!std::isnan(Target) && Soonest < std::numeric_limits<double>::max()) {
      if (!aiming_) aiming_ = PickAim();
      if (aiming_) {
        const double Width = P->Bounds.Right - P->Bounds.Left;
        const double Heading = std::atan2(aimY_ - PaddleTop, aimX_ - Target) * 128.0 / 3.14159265358979;
        double Turn = 192.0 - std::fmod(Heading + 256.0, 256.0);
        Turn = std::clamp(Turn, -40.0, 40.0);
        const double Reach = Width < 70 ? 0.2 : 0.3;
        Target += std::clamp(Turn * Width / 100.0, -Reach * Width, Reach * Width);
      }
    } else {
      aiming_ = false;
    }
    if (std::isnan(Target) && LowestY >= 0) Target = LowestX;
    if (std::getenv("ZV_PILOT_DEBUG") != nullptr)
      std::fprintf(stderr, "paddle x=%.1f vx=%.2f y=%d top=%.0f target=%.1f soonest=%.1f cond=%d flags=%x\n", CentreX(P),
                   P->GetDGCVelocityX(), P->GetY(), PaddleTop, Target, Soonest, P->SlideCondition(), P->KindFlags);
    if (!std::isnan(Target)) {
      const double D = Target - CentreX(P);
      const double Slack = std::max(6.0, std::fabs(P->GetDGCVelocityX()) * 2.5);
      WantRight = D > Slack;
      WantLeft = D < -Slack;
    }
    WantLaunch = (P->KindFlags & Carrying) != 0 && (launchTicks_++ % 2) == 0;
  }
  if (WantLeft != left_) Press(plat::VK_LEFT, WantLeft);
  if (WantRight != right_) Press(plat::VK_RIGHT, WantRight);
  if (WantLaunch != launch_) Press(plat::VK_SPACE, WantLaunch);
  left_ = WantLeft;
  right_ = WantRight;
  launch_ = WantLaunch;
}
