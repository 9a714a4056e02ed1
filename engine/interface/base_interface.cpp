/*
 * Gives window widgets their common steps: naming under a holder, placing on the screen, hover and
 * click tests, and pictures looked up by name in the kernel's forms registry. Attach links a
 * widget being shown to the window it was shown from, and that link later receives the hover when
 * the mouse leaves. HitTest must run before IsHovered in a frame, because it moves the hover that
 * IsHovered reads. Hover and pending click live in the mouse sprite, so widgets share them and
 * TakeClick ends the click for the others too.
 */
#include "engine/interface/base_interface.h"

#include <exception>

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "platform/format.h"

namespace {
using TB = TGPBaseInterface;
}  // namespace

const TPublishedClass& TGPBaseInterface::Table() {
  static const TPublishedClass T("TGPBaseInterface", &TGPInterface::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(widget_props::Ordinal<TB>(
        "PatternWidth", TOrdSize::S32, [](const TB& W) -> int64_t { return W.PatternWidth; },
        [](TB& W, int64_t V) { W.SetPatternWidth(static_cast<int32_t>(V)); }));
    P.push_back(widget_props::Ordinal<TB>(
        "PatternHeight", TOrdSize::S32, [](const TB& W) -> int64_t { return W.PatternHeight; },
        [](TB& W, int64_t V) { W.SetPatternHeight(static_cast<int32_t>(V)); }));
    // Writing goes through Rename, so a name set from a definition is checked by the holder like
    // any other.
    P.push_back(widget_props::String<TB>(
        "Name", [](const TB& W) { return W.Name; },
        [](TB& W, const std::string& V) { W.Rename(V); }));
    P.push_back(widget_props::NotifyEvent("OnGPClick", &TB::OnGPClick));
    P.push_back(widget_props::NotifyEvent("OnGPExit", &TGPStructure::OnGPExit));
    P.push_back(widget_props::NotifyEvent("OnGPEnter", &TGPStructure::OnGPEnter));
    P.push_back(widget_props::NotifyEvent("OnGPMouseDown", &TGPStructure::OnGPMouseDown));
    return P;
  }());
  return T;
}

void TGPBaseInterface::InsertNamed(std::string_view AClassName) {
  TGPStructure* Holder = OwnerWidget != nullptr ? static_cast<TGPStructure*>(OwnerWidget)
                                                : static_cast<TGPStructure*>(Kernel);
  const int32_t Count = Holder != nullptr ? Holder->GetChildCount() : 0;
  // The count is taken before insertion: the third child of a holder, if a TGPButton, becomes
  // "TGPButton2".
  Name = plat::Format("%S%D", {std::string(AClassName), Count});
  if (Holder != nullptr) Holder->InsertInterface(this);
}

void TGPBaseInterface::Rename(const std::string& NewName) {
  TGPStructure* Holder = OwnerWidget != nullptr ? static_cast<TGPStructure*>(OwnerWidget)
                                                : static_cast<TGPStructure*>(Kernel);
  // Must run while Name still holds the old name; if it throws, the widget keeps that name.
  if (Holder != nullptr) Holder->ValidateRename(this, Name, NewName);
  Name = NewName;
}

void TGPBaseInterface::Hide() {
  Visible = false;
  FreeFormPicture();
}

void TGPBaseInterface::Draw(bool) {}

void TGPBaseInterface::Reset() {
  DrawCount = 0;
  for (TGPStructure* C : GetChildren())
    if (C != nullptr) C->Reset();
}

bool TGPBaseInterface::HitTest(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  TGPMouse* M = MouseSprite();
  if (M == nullptr || !M->HoverEnabled) return false;
  const int32_t MX = Kernel->MouseX;
  const int32_t MY = Kernel->MouseY;
  // Both edges count: with X = 10 and Width = 20 the mouse hits from 10 to 30, which is 21
  // columns.
  const bool Inside = MX >= X && MX <= X + Width && MY >= Y && MY <= Y + Height;
  if (Inside) {
    Kernel->UpdateMouseOver(this);
  } else if (M->GetHovered() == this) {
    // Only the widget that holds the hover may pass it on; otherwise each widget the mouse is not
    // over would take it from the one it is over.
    M->SetHovered(GetOwnerForm());
  }
  // True means that the hover was tested, not that the mouse is inside; callers ask IsHovered for
  // that.
  return true;
}

void TGPBaseInterface::Attach(TGPStructure* ShowingOwner) {
  TGPBaseInterface* Owner = dynamic_cast<TGPBaseInterface*>(ShowingOwner);
  // A form inside another form is shown with it and must not become the active window.
  if (ClassName() == "TGPForm" && Kernel != nullptr && OwnerWidget == nullptr) {
    TGPStructure* Active = Kernel->ActiveForm;
    // A top-level form shown over another visible form is linked to that form instead of
    // ShowingOwner. This has to be read before ActiveForm is overwritten below.
    if (Active != nullptr && Active != this && Active->Visible)
      Owner = dynamic_cast<TGPBaseInterface*>(Active);
    Kernel->ActiveForm = this;
  }
  SetOwnerForm(Owner);
  Depth = Owner != nullptr ? Owner->Depth + 1 : 0;
  // The pointers are only forgotten here, not freed.
  Picture = nullptr;
  BackgroundPicture = nullptr;
  FontPicture = nullptr;
}

void TGPBaseInterface::ReleasePictures() {
  for (TGPStructure* C : GetChildren())
    if (auto* W = dynamic_cast<TGPBaseInterface*>(C)) W->ReleasePictures();
  FreeFormPicture();
}

void TGPBaseInterface::Place(int32_t& X, int32_t& Y) const {
  GetScreenPos(X, Y);
  if (Alignment == gaCenter && Kernel != nullptr) {
    // On a screen 800 wide, a widget with HalfWidth 100 moves right by 300, on top of its own
    // position.
    X += Kernel->GetScreenWidth() / 2 - HalfWidth;
    Y += Kernel->GetScreenHeight() / 2 - HalfHeight;
  }
}

TPictureLook TGPBaseInterface::Look() const {
  return TPictureLook{Transparent, static_cast<uint32_t>(TransparentColor), PatternWidth,
                      PatternHeight};
}

TPictureCollectionItem* TGPBaseInterface::GetFormPicture(bool Load) {
  if (Kernel == nullptr || Kernel->FormsRegistry == nullptr || Paint.empty()) return nullptr;
  try {
    return Kernel->FormsRegistry->GetFormPicture(Paint, Look(), Kernel->MainArchive, Load);
  } catch (const std::exception& E) {
    // The registry cleared Paint: the widget stays undrawn instead of failing every frame.
    Kernel->EventLog("Interface", E.what());
    return nullptr;
  }
}

TPictureCollectionItem* TGPBaseInterface::FindFormPicture(std::string& PictureName, bool Load) {
  if (Kernel == nullptr || Kernel->FormsRegistry == nullptr || PictureName.empty()) return nullptr;
  try {
    return Kernel->FormsRegistry->FindFormPicture(PictureName, Look(), Kernel->MainArchive, Load);
  } catch (const std::exception& E) {
    Kernel->EventLog("Interface", E.what());
    return nullptr;
  }
}

void TGPBaseInterface::FreeFormPicture() {
  // Cleared before the delete so that the widget keeps no pointer to a freed picture. Paint stays
  // set, so a later GetFormPicture with Load asks the registry again.
  Picture = nullptr;
  if (Kernel == nullptr || Kernel->FormsRegistry == nullptr || Paint.empty()) return;
  delete Kernel->FormsRegistry->Find(Paint);
}

bool TGPBaseInterface::IsHovered() const {
  TGPMouse* M = MouseSprite();
  return M != nullptr && M->GetHovered() == this;
}

bool TGPBaseInterface::ClickPending() const {
  TGPMouse* M = MouseSprite();
  return M != nullptr && M->ButtonDown;
}

void TGPBaseInterface::TakeClick() {
  if (TGPMouse* M = MouseSprite()) M->TakeClick();
}

TGPBaseInterface* TGPBaseInterface::GetOwnerForm() const {
  return dynamic_cast<TGPBaseInterface*>(ResolveHandle(OwnerFormHandle));
}

void TGPBaseInterface::SetOwnerForm(TGPBaseInterface* F) {
  OwnerFormHandle = F != nullptr ? F->Handle() : 0;
}
