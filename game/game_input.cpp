// The game input handler of TGameRules (see game_rules.h): once per tick, before the world
// moves, the devices drive the paddle's order, the launch, the charge gauge and the charged
// shot; the hotkeys act when every key is up again.
#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/core/object.h"
#include "engine/core/object_tuning.h"
#include "engine/media/draw.h"
#include "engine/resources/class_lists.h"
#include "game/game_rules.h"
#include "platform/delphi.h"
#include "platform/format.h"
#include "platform/input.h"

namespace {

using plat::TDXInputState;
using plat::TDXInputStates;

constexpr int32_t kSourceKeys = 1;
constexpr int32_t kSourceMouse = 2;
constexpr int32_t kChargedShotClass = 8;

TDXInputState Button(int32_t N) { return plat::ButtonState(N - 1); }

bool Only(const TDXInputStates& Released, int32_t N) { return Released == TDXInputStates{Button(N)}; }

int32_t Pack(int32_t Source, int32_t Step) {
  return static_cast<int32_t>((static_cast<uint32_t>(Source) << 16) | (static_cast<uint32_t>(Step) & 0xFFFF));
}

// Time of day as a fraction of a day (the screenshot names count in 1/100000 of it).
double TimeOfDay() {
  using namespace std::chrono;
  const auto Now = system_clock::now().time_since_epoch();
  const auto Day = duration_cast<milliseconds>(Now).count() % 86400000;
  return static_cast<double>(Day) / 86400000.0;
}

}  // namespace

void TGameRules::ReadPaddleInput(const TGPObject* P, TDXInputStates& States, int32_t& MoveX, int32_t& SourceX,
                                 int32_t& MoveY, int32_t& SourceY, int32_t& MouseDX, int32_t& MouseDY) {
  MoveX = SourceX = MoveY = SourceY = MouseDX = MouseDY = 0;
  plat::TDXInput* In = K_.Input;
  if (In == nullptr) return;
  In->Update();
  const TDXInputStates Dev = In->States();
  MouseDX = In->Mouse.X();
  MouseDY = In->Mouse.Y();
  if (Dev.Contains(plat::isRight)) {
    MoveX = 1;
    SourceX = kSourceKeys;
  } else if (Dev.Contains(plat::isLeft)) {
    MoveX = -1;
    SourceX = kSourceKeys;
  } else if (MouseControl) {
    MoveX = MouseDX;
    SourceX = kSourceMouse;
  }
  if (P != nullptr && (P->KindFlags & ObjectKind::PaddleRaised) != 0) {
    if (Dev.Contains(plat::isDown)) {
      MoveY = 1;
      SourceY = kSourceKeys;
    } else if (Dev.Contains(plat::isUp)) {
      MoveY = -1;
      SourceY = kSourceKeys;
    } else if (MouseControl) {
      MoveY = MouseDY;
      SourceY = kSourceMouse;
    }
  }
  // The mouse's buttons count as the pending click of the game's mouse sprite, and only in
  // play: a click on a panel over the game (the Ok of a message) is the panel's.
  States = In->Keyboard.States() | In->Joystick.States();
  if (const auto* M = dynamic_cast<const TGPMouse*>(K_.Mouse);
      M != nullptr && M->ButtonDown && K_.GetCondition() == TConditionKernel::Playing) {
    if (M->Button == 0) States.Include(Button(1));
    if (M->Button == 1) States.Include(Button(2));
  }
}

void TGameRules::FireChargedShot(TGPObject* P) {
  auto* Shot = K_.AllocStructure(3, P, kChargedShotClass, true, nullptr);
  // No weapon from the pool: no shot, and the paddle keeps its own weapon.
  if (Shot == nullptr || TGPObject::FireWeapon == nullptr) {
    if (Shot != nullptr) K_.ReleaseStructure(3, Shot);
    return;
  }
  TGPStructure* Own = P->Weapon;
  P->Weapon = Shot;
  try {
    TGPObject::FireWeapon(P);
  } catch (...) {
    P->Weapon = Own;
    K_.ReleaseStructure(3, Shot);
    throw;
  }
  P->Weapon = Own;
  K_.ReleaseStructure(3, Shot);
  ++ChargedShots;
}

void TGameRules::ChargeStep(TGPObject* P, bool Button2) {
  const int32_t N = GetFieldValue(FieldCharge);
  if (Button2) {
    if (P->Weapon == nullptr || P->Weapon->IDClass != kChargedShotClass) return;
    if (WorldTuning.FireReady) {
      if (N < CountTarget) {
        SetFieldValue(FieldCharge, N + 1);
      } else {
        SetFieldValue(FieldCharge, 0);
        FireChargedShot(P);
      }
    } else if (N > 0) {
      SetFieldValue(FieldCharge, N - 1);
    } else {
      WorldTuning.FireReady = true;
    }
    return;
  }
  if (N > 0) {
    WorldTuning.FireReady = false;
    SetFieldValue(FieldCharge, N - 1);
  } else {
    WorldTuning.FireReady = true;
  }
}

void TGameRules::ReleasedKeys(const TDXInputStates& Released) {
  const TConditionKernel C = K_.GetCondition();
  const bool Playing = C == TConditionKernel::Playing;
  if (Only(Released, 6)) {
    if (Host_.CloseProgram) Host_.CloseProgram();
    return;
  }
  if (Playing || GameInProgress) {
    if (Only(Released, 4) || Only(Released, 17)) {
      if (Display_ == nullptr || !Display_->ShowPanel("OptionPanel")) Log("KernelInput", "OptionPanel");
    } else if (Only(Released, 12) || Only(Released, 14)) {
      if (Display_ == nullptr || !Display_->ShowPanel("Help")) Log("KernelInput", "Help");
    } else if (Only(Released, 8)) {
      // The key help's "save game" and "load game" keys (F2, F3).
      if (Display_ == nullptr || !Display_->ShowPanel("Save_Games")) Log("KernelInput", "Save_Games");
    } else if (Only(Released, 9)) {
      if (Display_ == nullptr || !Display_->ShowPanel("Load_Games")) Log("KernelInput", "Load_Games");
    } else if (Playing && (Only(Released, 7) || Only(Released, 11) || Only(Released, 18))) {
      ShowGameMessage(9, 9, [this] { QuitToMainPanel(nullptr); }, nullptr, {});
      return;
    }
  }
  if (K_.FocusedControl != nullptr && K_.FocusedControl->OnDXKeyDown)
    K_.FocusedControl->OnDXKeyDown(K_.FocusedControl, Released);
  if (K_.GetCondition() == TConditionKernel::Playing && (Only(Released, 10) || Only(Released, 19)) && ScreenshotsOn &&
      Host_.SaveScreenshot) {
    try {
      const std::string Name = plat::Format("%S%S%D.%S", {ResourceDirs().PrnScrDir, "Arc",
                                                         static_cast<long long>(plat::Trunc(TimeOfDay() * 100000)), "bmp"});
      Host_.SaveScreenshot(Name);
    } catch (const std::exception& E) {
      Log("Screenshot", E.what());
      ScreenshotsOn = false;
    }
  }
}

void TGameRules::KernelInput(TGPKernel* /*Sender*/, TDXInputStates& States) {
  RunDeferred();
  // Looked up once a tick: the search walks the nations' lists, cold after the frame's sleep.
  TGPObject* P = LivePaddle(K_);
  int32_t MoveX, SourceX, MoveY, SourceY, MouseDX, MouseDY;
  ReadPaddleInput(P, States, MoveX, SourceX, MoveY, SourceY, MouseDX, MouseDY);
  // In a window the game's cursor is where the pointer is; in full screen (the pointer
  // grabbed) it moves by the pointer's motion.
  if (K_.Input != nullptr && K_.Input->Mouse.HasPosition()) {
    // Window pixels to the picture's, through the window's letterbox; without a window the
    // two are the same.
    const int WX = K_.Input->Mouse.PositionX(), WY = K_.Input->Mouse.PositionY();
    int X = WX, Y = WY;
    if (K_.DrawDevice != nullptr && K_.DrawDevice->HasWindow()) K_.DrawDevice->Window().WindowToPicture(WX, WY, X, Y);
    K_.SetMouseX(std::clamp(X, 0, LogicalScreenWidth - 1));
    K_.SetMouseY(std::clamp(Y, 0, LogicalScreenHeight - 1));
  } else {
    K_.MoveMouse(MouseDX, MouseDY);
  }

  const bool Button1 = States.Contains(Button(1));
  const bool Button2 = States.Contains(Button(2));
  if (K_.GetCondition() == TConditionKernel::Playing || GameInProgress) {
    if (P != nullptr && P->IsLive() && P->SlideCondition() == 4) {
      if (!Button2 && (MoveX != 0 || MoveY != 0))
        P->SetOrder(P->GetOrdDefault(), SourceX, Pack(SourceX, MoveX), Pack(SourceY, MoveY), 128);
      ChargeStep(P, Button2);
    }
    if (P != nullptr && P->IsLive()) {
      if (Button1) {
        P->LaunchAttached(true);
      } else if (Button2) {
        P->LaunchAttached(false);
      }
    }
  }

  if (!States.Empty()) {
    PendingKeys_ = States;
    States.Clear();
    return;
  }
  if (PendingKeys_.Empty()) return;
  const TDXInputStates Released = PendingKeys_;
  PendingKeys_.Clear();
  ReleasedKeys(Released);
}
