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
#include "engine/core/object_tuning.h"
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

constexpr double kPi = 3.14159265358979;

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
  aimBrick_ = B;
  brickX_ = CentreX(B);
  brickY_ = DrawnY(B) + (B->Bounds.Top + B->Bounds.Bottom) / 2.0;
  aimX_ = brickX_;
  aimY_ = brickY_;
  routeAge_ = 0;
  return true;
}

bool TAutopilot::FlightReaches(double X, double Y, double DX, double DY, double Length) const {
  TGPNation* Bricks = K_.NationByKey(NationKeys[0]);
  if (Bricks == nullptr) return true;
  const double Width = K_.Map != nullptr ? K_.Map->PixelWidth : 576;
  const double Norm = std::hypot(DX, DY);
  if (Norm <= 0) return false;
  for (double T = 24; T < Length + 12; T += 6) {
    const double PX = FoldIntoField(X + DX * T / Norm, Width);
    double PY = Y + DY * T / Norm;
    if (PY < 0) PY = -PY;
    const TRect Ball{static_cast<int32_t>(PX) - 6, static_cast<int32_t>(PY) - 6, static_cast<int32_t>(PX) + 6,
                     static_cast<int32_t>(PY) + 6};
    for (const TGPObject* B : Bricks->NationObjects) {
      if (!B->IsLive()) continue;
      TRect R = B->Bounds;
      OffsetRect(R, B->GetX(), static_cast<int32_t>(DrawnY(B)));
      TRect O;
      if (IntersectRect(O, R, Ball)) return B == aimBrick_;
    }
  }
  return false;
}

void TAutopilot::ChooseRoute(double FromX, double FromY, double MaxTurn) {
  const double Width = K_.Map != nullptr ? K_.Map->PixelWidth : 576;
  // The brick, then its images across the top wall and the two side walls: a flight toward
  // an image meets the brick after one bounce off that wall.
  const double Images[4][2] = {
      {brickX_, brickY_}, {brickX_, -brickY_}, {-brickX_, brickY_}, {2 * Width - brickX_, brickY_}};
  for (const auto& I : Images) {
    const double DX = I[0] - FromX, DY = I[1] - FromY;
    if (DY >= 0 || std::fabs(std::atan2(DX, -DY)) > MaxTurn) continue;
    if (FlightReaches(FromX, FromY, DX, DY, std::hypot(DX, DY))) {
      aimX_ = I[0];
      aimY_ = I[1];
      return;
    }
  }
  aimX_ = brickX_;
  aimY_ = brickY_;
}

bool TAutopilot::PlanLaunch(const TGPObject& P, const TGPObject& B, double& PaddleX) const {
  // The heading the paddle gives a held ball, as the launch computes it: at least half a
  // right angle off straight up, toward the side of the paddle the ball sits on.
  const TRect PB = P.GetBoundsRect();
  const double C = PB.Left + (PB.Right - PB.Left) / 2;
  const double OC = B.GetX() + B.PatternWidth / 2;
  const double Min = B.GetDGCMinSpeed();
  const double W = P.PatternWidth != 0 ? P.PatternWidth : 1;
  const double DY = -Min * WorldTuning.LevelSpeedFactor;
  const double DX = C > OC ? -Min * (1.0 + 3.0 * (C - OC) / W) : Min * (1.0 - 3.0 * (C - OC) / W);
  if (DY >= 0) return false;
  const double Width = K_.Map != nullptr ? K_.Map->PixelWidth : 576;
  const double Off = CentreX(&B) - CentreX(&P);  // kept while the paddle moves in catch mode
  const double Half = (P.Bounds.Right - P.Bounds.Left) / 2.0;
  const double Y0 = DrawnY(&B) + (B.Bounds.Top + B.Bounds.Bottom) / 2.0;
  const double Now = CentreX(&B);
  bool Found = false;
  double Best = 0;
  // Straight at the brick, or up to the top wall first and down onto it.
  for (const double Rise : {Y0 - brickY_, Y0 + brickY_}) {
    if (Rise <= 0) continue;
    const double H = Rise * DX / -DY;
    for (int32_t Fold = -4; Fold <= 4; ++Fold) {
      for (const double Image : {brickX_, -brickX_}) {
        const double X0 = Image + 2 * Width * Fold - H;
        const double PaddleCentre = X0 - Off;
        if (PaddleCentre < Half || PaddleCentre > Width - Half) continue;
        if (Found && std::fabs(X0 - Now) >= std::fabs(Best - Now)) continue;
        if (!FlightReaches(X0, Y0, DX, DY, std::hypot(H, Rise))) continue;
        Found = true;
        Best = X0;
      }
    }
  }
  if (Found) PaddleX = Best - Off;
  return Found;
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
      // How far off centre the ball may meet the paddle, as a share of its width; the turn
      // is 100 steps of 256 per paddle width.
      const double PaddleWidth = P->Bounds.Right - P->Bounds.Left;
      const double Reach = PaddleWidth < 70 ? 0.3 : 0.33;
      if (!aiming_) aiming_ = PickAim();
      if (aiming_ && routeAge_++ % 8 == 0) ChooseRoute(Target, PaddleTop - 8, Reach * 100.0 * kPi / 128.0);
      if (aiming_) {
        const double Heading = std::atan2(aimY_ - PaddleTop, aimX_ - Target) * 128.0 / kPi;
        const double Turn = 192.0 - std::fmod(Heading + 256.0, 256.0);
        Target += std::clamp(Turn * PaddleWidth / 100.0, -Reach * PaddleWidth, Reach * PaddleWidth);
      }
    } else {
      aiming_ = false;
    }
    if (std::isnan(Target) && LowestY >= 0) Target = LowestX;
    // A ball held in catch mode keeps its place on the paddle, so its launch heading is
    // known: carry it to where that heading, straight or off a wall, meets the chosen brick,
    // and only then let it go.
    bool HoldOn = false;
    if ((P->KindFlags & Carrying) != 0 && (P->KindFlags & PaddleCatch) != 0 && P->AttachedObjects &&
        !P->AttachedObjects->IsEmpty() && holdTicks_ < 250) {
      const TGPObject* Held = (*P->AttachedObjects)[0];
      if (holdTicks_ == 0) {
        // Without a launch that meets the chosen brick, one of the others; without any, a
        // launch from another place than the last, so that the ball does not fly the same
        // path between the same walls every time.
        launchPlanned_ = false;
        for (int32_t Try = 0; Try < 4 && !launchPlanned_; ++Try)
          launchPlanned_ = PickAim() && PlanLaunch(*P, *Held, launchX_);
        if (!launchPlanned_) {
          const double Half = (P->Bounds.Right - P->Bounds.Left) / 2.0;
          launchX_ = Half + static_cast<double>(rng_() % 1000) / 1000.0 * std::max(Width - 2 * Half, 1.0);
        }
      } else if (launchPlanned_ && holdTicks_ % 16 == 0) {
        launchPlanned_ = PlanLaunch(*P, *Held, launchX_);
      }
      ++holdTicks_;
      Target = launchX_;
      HoldOn = std::fabs(launchX_ - CentreX(P)) > 1.5;
    } else if ((P->KindFlags & Carrying) == 0) {
      holdTicks_ = 0;
    }
    if (std::getenv("ZV_PILOT_DEBUG") != nullptr)
      std::fprintf(stderr, "paddle x=%.1f vx=%.2f y=%d top=%.0f target=%.1f soonest=%.1f cond=%d flags=%x\n", CentreX(P),
                   P->GetDGCVelocityX(), P->GetY(), PaddleTop, Target, Soonest, P->SlideCondition(), P->KindFlags);
    if (!std::isnan(Target)) {
      const double D = Target - CentreX(P);
      // An aimed return needs the paddle within a pixel or two: each pixel turns the ball by
      // about two steps of 256 on a short paddle.
      const double Slack = std::max(aiming_ ? 1.5 : 6.0, std::fabs(P->GetDGCVelocityX()) * 2.5);
      WantRight = D > Slack;
      WantLeft = D < -Slack;
    }
    WantLaunch = (P->KindFlags & Carrying) != 0 && !HoldOn && (launchTicks_++ % 2) == 0;
  }
  if (WantLeft != left_) Press(plat::VK_LEFT, WantLeft);
  if (WantRight != right_) Press(plat::VK_RIGHT, WantRight);
  if (WantLaunch != launch_) Press(plat::VK_SPACE, WantLaunch);
  left_ = WantLeft;
  right_ = WantRight;
  launch_ = WantLaunch;
}
