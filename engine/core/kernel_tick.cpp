// The kernel's tick: input poll, world step, form tick and life countdown, then the collision
// pass (inside the world step), the frame, and last the commands queued during the tick. The
// order is what the game rules rely on.
#include <exception>
#include <string_view>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/collision_pass.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_list.h"
#include "engine/core/object_orders.h"

namespace {

constexpr std::string_view FormClass = "TGPForm";

// The collision pass on game objects and the shared scratch list.
struct TObjectAccess {
  TListGPObject& Scratch;
  TRect Bounds(TGPObject* O) { return O->GetBoundsRect(); }
  bool Mutual(TGPObject* O) { return O->SlideCondition() == 4; }
  int32_t IDClass(TGPObject* O) { return O->IDClass; }
  void DoCollision(TGPObject* Target, TGPObject* Hitter) { ::DoCollision(Target, Hitter); }
  void ClearScratch() { Scratch.Clear(); }
  void AddScratch(TGPObject* O) { Scratch.Add(O); }
  void Answer(TGPObject* O, const TRect& U) { O->Move(1, U, &Scratch); }
};

// Clears the drawing-forms flag however drawing ends.
struct TDrawingFormsScope {
  TDrawingFormsScope() { DrawingForms = true; }
  ~TDrawingFormsScope() { DrawingForms = false; }
};

// Switches the mouse sprite's hover off for the scope.
struct THoverOffScope {
  THoverOffScope(TGPStructure* Mouse, TGPKernelServices& Services) : Mouse_(Mouse), Services_(Services) {
    if (Mouse_ != nullptr) Services_.SetHoverEnabled(Mouse_, false);
  }
  ~THoverOffScope() {
    if (Mouse_ != nullptr) Services_.SetHoverEnabled(Mouse_, true);
  }
  THoverOffScope(const THoverOffScope&) = delete;
  THoverOffScope& operator=(const THoverOffScope&) = delete;
  TGPStructure* Mouse_;
  TGPKernelServices& Services_;
};

}  // namespace

void TGPKernel::Tick() {
  if (Paused) return;
  Process();
  if (FrameCounter == FrameSkip) {
    // A lost surface that cannot be restored skips this frame's drawing; it is still presented.
    // A draw step that raises must not keep the frame from the screen or the queued commands
    // from running (the game would stand still): it is logged once, not every tick.
    try {
      if (Services_->RestoreSurfaces()) Draw(true);
      DrawFaultLogged_ = false;
    } catch (const std::exception& E) {
      if (!DrawFaultLogged_) EventLog("Draw", E.what());
      DrawFaultLogged_ = true;
    }
    Services_->Flip();
    FrameCounter = 0;
  } else {
    ++FrameCounter;
  }
  ExecuteCommands();
}

void TGPKernel::Process() {
  if (Input != nullptr && OnPollInput) {
    TDXInputStates State;
    OnPollInput(this, State);
  }
  Move();
  FormTick();
  if (Condition == TConditionKernel::WaitingLife) {
    if (LifeDelay != 0) {
      --LifeDelay;
    } else if (OnGPNewLife) {
      // Fires again every tick until the handler leaves the waiting condition.
      OnGPNewLife(this);
    }
  }
}

void TGPKernel::Move() {
  UpdateMusic();
  if (Condition != TConditionKernel::Playing) {
    // Time that is not played does not count.
    LastClock = KernelClock();
    return;
  }
  const uint32_t Now = KernelClock();
  PlayTime += Now - LastClock;  // wraps with the 32-bit clock
  LastClock = Now;
  // The count is read again before each nation: a nation made during the step moves too.
  for (int32_t I = 0; I < Nations->Count(); ++I) (*Nations)[I]->Move(0, TRect{}, nullptr);
  if (Map != nullptr) Map->Move(0, TRect{}, nullptr);
  ResolveCollisions();
  ++PlayTicks;
  if (OnGPMove) OnGPMove(this);
}

void TGPKernel::FormTick() {
  if (Condition != TConditionKernel::InterfaceOnly || ActiveForm == nullptr ||
      ActiveForm->ClassName() != FormClass)
    return;
  for (int32_t I = 0; I < GetChildCount(); ++I) {
    TGPStructure* C = GetChild(I);
    if (C != nullptr && C->Visible && Services_->IsFormOrDescendant(C))
      C->Move(0, TRect{}, nullptr);
  }
}

void TGPKernel::ResolveCollisions() {
  TObjectAccess Access{ScratchList()};
  ResolveCollisionRequests(AskMoves, Access);
}

void TGPKernel::Draw(bool) {
  const bool InterfaceOnly = Condition == TConditionKernel::InterfaceOnly;
  if (!InterfaceOnly) {
    if (Map != nullptr) Map->Draw(true);
    if (Condition == TConditionKernel::FormOverGame) {
      // Under a form only the first nation shows, and only when there are others.
      if (Nations->Count() >= 2) (*Nations)[0]->Draw(true);
    } else {
      for (int32_t I = 0; I < Nations->Count(); ++I) (*Nations)[I]->Draw(true);
    }
    if (TGPMap::DrawEffect != nullptr) {
      // An effect may recycle itself (leave the list) while it is drawn.
      for (int32_t I = 0; I < AttachedEffects->Count();) {
        TGPStructure* E = (*AttachedEffects)[I];
        if (E->Visible) TGPMap::DrawEffect(E, this);
        if (I < AttachedEffects->Count() && (*AttachedEffects)[I] == E) ++I;
      }
    }
    if (GameInterfaces != nullptr)
      for (int32_t I = 0; I < GameInterfaces->Count(); ++I) (*GameInterfaces)[I]->Draw(true);
  }
  if (InterfaceOnly) DrawForms();
  if (Condition == TConditionKernel::FormOverGame || InterfaceOnly) DrawForms();
  if (Mouse != nullptr) Mouse->Draw(true);
  if (OnDraw) OnDraw(this);
}

void TGPKernel::DrawForms() {
  if (ActiveForm == nullptr || ActiveForm->ClassName() != FormClass) return;
  {
    // Hover comes back on however the background forms' drawing ends.
    THoverOffScope Hover(Mouse, *Services_);
    TDrawingFormsScope Scope;
    for (int32_t I = 0; I < GetChildCount(); ++I) {
      TGPStructure* C = GetChild(I);
      if (C != nullptr && C != ActiveForm) C->Draw(true);
    }
  }
  // The active form lies on top and alone takes the hover.
  ActiveForm->Draw(true);
  if (Mouse != nullptr)
    if (TGPStructure* W = Services_->HoveredWidget(Mouse)) SetCursorKind(Services_->WidgetCursor(W));
}

void TGPKernel::ExecuteCommands() {
  if (!Commands.BeginExecute()) return;
  try {
    Commands.Rewind();
    while (!Commands.AtEnd()) {
      uint32_t* Record = Commands.Next();
      // One failing command (a damaged sound) must not drop the rest of the tick's, a level
      // end among them.
      try {
        Executor->ExecuteCommand(Record);
      } catch (const std::exception& E) {
        EventLog("ExecuteCommand", E.what());
      }
    }
  } catch (...) {
    Commands.Clear();
    Commands.EndExecute();
    throw;
  }
  Commands.Clear();
  Commands.EndExecute();
}
