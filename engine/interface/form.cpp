/*
 * Shows, moves, draws and hides a form with its child widgets and switches the kernel's condition
 * to match. Show and ShowModal attach the form and its children and keep in SavedCondition the
 * condition to return to; Hide undoes this, and RestoreOwner puts the condition back and shows a
 * visible owner form again. Loops that move, attach or draw children walk a copy of the list, so a
 * child may change it meanwhile.
 */
#include "engine/interface/form.h"

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"

namespace {
using TF = TGPForm;

TConditionKernel ToCondition(int32_t C) { return static_cast<TConditionKernel>(static_cast<uint8_t>(C)); }
}  // namespace

TGPForm::TGPForm(TGPStructure* Parent, int32_t IDClass, std::string_view AClassName)
    : TGPBaseInterface(Parent, IDClass) {
  InsertNamed(AClassName);
  Frame = 0;
  Transparent = true;
  // A form stays undrawn until Show or ShowModal is called.
  Visible = false;
}

TGPForm::~TGPForm() = default;

const TPublishedClass& TGPForm::Table() {
  static const TPublishedClass T("TGPForm", &TGPBaseInterface::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(widget_props::Enumeration<TF>(
        "Alignment", widget_props::AlignmentNames(),
        [](const TF& W) -> int64_t { return W.Alignment; },
        [](TF& W, int64_t V) { W.Alignment = static_cast<TGPAlignment>(V); }));
    P.push_back(widget_props::String<TF>(
        "MIDIFile", [](const TF& W) { return W.MIDIFile; },
        [](TF& W, const std::string& V) { W.MIDIFile = V; }));
    P.push_back(widget_props::String<TF>(
        "Background", [](const TF& W) { return W.Background; },
        [](TF& W, const std::string& V) { W.Background = V; }));
    P.push_back(widget_props::String<TF>(
        "Paint", [](const TF& W) { return W.Paint; },
        [](TF& W, const std::string& V) { W.Paint = V; }));
    P.push_back(widget_props::Boolean<TF>(
        "Transparent", [](const TF& W) { return W.Transparent; },
        [](TF& W, bool V) { W.Transparent = V; }));
    P.push_back(widget_props::Ordinal<TF>(
        "TransparentColor", TOrdSize::S32, [](const TF& W) -> int64_t { return W.TransparentColor; },
        [](TF& W, int64_t V) { W.TransparentColor = static_cast<int32_t>(V); }));
    P.push_back(widget_props::Ordinal<TF>(
        "TimeShow", TOrdSize::S16, [](const TF& W) -> int64_t { return W.GetTimeShow(); },
        [](TF& W, int64_t V) { W.SetTimeShow(static_cast<int16_t>(V)); }));
    P.push_back(widget_props::NotifyEvent("OnGPCreate", &TF::OnGPCreate));
    P.push_back(widget_props::NotifyEvent("OnGPShow", &TF::OnGPShow));
    P.push_back(widget_props::NotifyEvent("OnGPHide", &TF::OnGPHide));
    // Key handlers of the panels: (Sender, Key state set).
    TPropInfo K;
    K.Name = "OnDXKeyDown";
    K.Kind = TPropKind::Method;
    K.HandlerType = std::type_index(typeid(TDXKeyDown));
    K.SetMethod = [](TPublished& O, const THandler* H) {
      auto& W = static_cast<TF&>(static_cast<TGPInterface&>(O));
      // A null handler unbinds: both the function and its stored name are cleared, so the two do
      // not disagree.
      if (H == nullptr) {
        W.OnDXKeyDown = nullptr;
        W.SetBoundHandlerName("OnDXKeyDown", std::string());
        return true;
      }
      // A handler of another type is refused and the old binding kept; without this test the
      // any_cast below would throw.
      if (H->Type != std::type_index(typeid(TDXKeyDown))) return false;
      W.OnDXKeyDown = std::any_cast<const TDXKeyDown&>(H->Function);
      W.SetBoundHandlerName("OnDXKeyDown", H->Name);
      return true;
    };
    K.GetMethodName = [](const TPublished& O) {
      return static_cast<const TGPInterface&>(O).BoundHandlerName("OnDXKeyDown");
    };
    P.push_back(std::move(K));
    return P;
  }());
  return T;
}

void TGPForm::Move(int32_t Pass, const TRect& Rect, TListGPObject* List) {
  TGPStructure::Move(Pass, Rect, List);
  // The grids select and edit cells before drawing.
  for (TGPStructure* C : std::vector<TGPStructure*>(GetChildren())) {
    auto* W = dynamic_cast<TGPInterface*>(C);
    if (W != nullptr && W->MovesWithForm()) C->Move(Pass, Rect, List);
  }
  if (GetTimeShow() != 0) {
    // The count starts again at 0 with each showing. With TimeShow 100 the hide is requested on
    // the 101st Move; it goes through the kernel's commands instead of calling Hide from within
    // Move.
    SetShowCount(static_cast<uint16_t>(GetShowCount() + 1));
    if (GetShowCount() > GetTimeShow() && Kernel != nullptr) Kernel->Commands.PutHide(this);
  }
}

void TGPForm::ShowModal(TGPStructure* ShowingOwner, int32_t Condition) {
  SetShowCount(0);
  Attach(ShowingOwner);
  Reset();
  SavedCondition = static_cast<uint8_t>(Condition);
  if (Kernel != nullptr) {
    Kernel->SetCondition(TConditionKernel::InterfaceOnly);
    if (TGPMouse* M = MouseSprite(); M != nullptr && Cursor != -1) {
      // A Cursor of -1 leaves the mouse sprite alone, here as in Show and RestoreOwner.
      M->Show(nullptr, 0);
      M->SetHovered(nullptr);
      // The pending click is used up, so the click that opened the form cannot also press one of
      // its controls.
      M->TakeClick();
    }
  }
  for (TGPStructure* C : std::vector<TGPStructure*>(GetChildren()))
    if (auto* W = dynamic_cast<TGPBaseInterface*>(C)) W->Attach(this);
  // Here the handler runs after the condition is set and the children are attached; in Show it
  // runs before both.
  if (OnGPShow) OnGPShow(this);
  Visible = true;
}

void TGPForm::Show(TGPStructure* ShowingOwner, int32_t Condition) {
  SetShowCount(0);
  Attach(ShowingOwner);
  Reset();
  if (OnGPShow) OnGPShow(this);
  SavedCondition = static_cast<uint8_t>(Condition);
  if (Kernel != nullptr) {
    Kernel->SetCondition(TConditionKernel::FormOverGame);
    if (TGPMouse* M = MouseSprite(); M != nullptr && Cursor != -1) M->Show(nullptr, 0);
  }
  for (TGPStructure* C : std::vector<TGPStructure*>(GetChildren()))
    if (auto* W = dynamic_cast<TGPBaseInterface*>(C)) W->Attach(this);
  Visible = true;
}

void TGPForm::Hide() {
  TGPBaseInterface::Hide();
  for (TGPStructure* C : GetChildren())
    if (auto* W = dynamic_cast<TGPBaseInterface*>(C)) W->ReleasePictures();
  // ActiveForm and Visible are cleared before RestoreOwner, so this form is not mistaken there for
  // an active one that is still showing.
  if (Kernel != nullptr) Kernel->ActiveForm = nullptr;
  Visible = false;
  if (Kernel != nullptr) Kernel->UpdateMouseOver(nullptr);
  RestoreOwner();
  // The handler comes last and sees the condition and owner already restored.
  if (OnGPHide) OnGPHide(this);
}

void TGPForm::RestoreOwner() {
  if (!IsExactlyForm() || Kernel == nullptr) return;
  TGPStructure* Active = Kernel->ActiveForm;
  if (Active != nullptr && Active->Visible) {
    // Another visible active form decides the condition; this form's saved one applies only when
    // there is none.
    if (auto* F = dynamic_cast<TGPForm*>(Active)) Kernel->SetCondition(ToCondition(F->SavedCondition));
    if (Active == this) Kernel->ActiveForm = nullptr;
  } else {
    Kernel->SetCondition(ToCondition(SavedCondition));
    if (TGPMouse* M = MouseSprite(); M != nullptr && Cursor != -1) M->Hide();
  }
  TGPBaseInterface* Owner = GetOwnerForm();
  // The link is cut before the owner is shown, so a later hide of this form does not bring the
  // owner up again.
  SetOwnerForm(nullptr);
  if (Owner != nullptr && Owner != this && Owner->Visible) {
    // The owner inherits this form's saved condition, so hiding the owner later returns to the
    // state from before both.
    if (auto* F = dynamic_cast<TGPForm*>(Owner)) F->Show(nullptr, SavedCondition);
  }
}

void TGPForm::Draw(bool) {
  if (!Visible) return;
  int32_t X = 0, Y = 0;
  Place(X, Y);
  if (Alignment == gaCenter) {
    // Children are placed from the form's Left and Top: they follow the centred form.
    Left = X;
    Top = Y;
  }
  // The test uses the place just worked out, so the mouse area matches what is drawn, also for a
  // centred form.
  HitTest(X, Y, PatternWidth, PatternHeight);
  TDirectDrawSurface* Back = BackSurface();
  if (!Background.empty()) {
    // The background is painted from the screen's corner, whatever the form's place. The form's
    // picture goes over it at X, Y, and the children come last, on top.
    BackgroundPicture = FindFormPicture(Background, true);
    if (BackgroundPicture != nullptr && Back != nullptr) BackgroundPicture->Draw(Back, 0, 0, 0);
  }
  if (TPictureCollectionItem* P = GetFormPicture(true); P != nullptr && Back != nullptr)
    P->Draw(Back, X, Y, 0);
  for (TGPStructure* C : std::vector<TGPStructure*>(GetChildren()))
    if (C != nullptr) C->Draw(true);
}
