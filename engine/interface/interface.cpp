/*
 * Holds the state that engine-drawn widgets share: their place under the kernel or an owner
 * widget, screen position, bound field, panel picture, handler names and click timing. The
 * constructor sorts the parent into owner and kernel, and the destructor clears the kernel's links
 * to the widget before leaving the child list. Draw and Rebuild do nothing at this level. Click
 * handling is a pair: ClickPauseOver is asked first, and AcceptClick then starts the next pause.
 */
#include "engine/interface/interface.h"

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/core/nation.h"
#include "engine/media/surface.h"
#include "engine/resources/picture_registry.h"
#include "engine/resources/slides.h"
#include "platform/clock.h"

TGPInterface::TGPInterface(TGPStructure* Parent, int32_t IDClass)
    : TGPSprite(dynamic_cast<TGPInterface*>(Parent) != nullptr ? Parent->Kernel : Parent, IDClass) {
  // The same cast already ran in the base initializer, because the sprite base needs its parent
  // before this member can be set.
  OwnerWidget = dynamic_cast<TGPInterface*>(Parent);
  NeedsRebuild = true;
}

TGPInterface::~TGPInterface() {
  Surface.reset();
  // A kernel that is being destroyed is not touched beyond its child list.
  if (Kernel != nullptr && CurrentKernel == Kernel) {
    if (Kernel->ActiveForm == this) Kernel->ActiveForm = nullptr;
    if (Kernel->FocusedControl == this) Kernel->FocusedControl = nullptr;
    // The field outlives the widget: it must not call back into it. Widgets sharing a field
    // keep a reference the data list no longer knows of once it is cleared, so the field is
    // looked up there first.
    for (int32_t I = 0; Field != nullptr && I < Kernel->Data.Count(); ++I)
      if (Kernel->Data.GetItem(I) == Field && Field->Widget == this) Field->Widget = nullptr;
  }
  TGPStructure* Holder = OwnerWidget != nullptr ? static_cast<TGPStructure*>(OwnerWidget)
                                                : static_cast<TGPStructure*>(Kernel);
  if (Holder != nullptr) Holder->RemoveChild(this);
}

const TPublishedClass& TGPInterface::Table() {
  static const TPublishedClass T = TPublishedTable<TGPInterface>("TGPInterface")
                                       .Ordinal("Left", &TGPInterface::Left)
                                       .Ordinal("Top", &TGPInterface::Top)
                                       .Ordinal("Cursor", &TGPInterface::Cursor)
                                       .Build();
  return T;
}

void TGPInterface::Draw(bool) {}

// Compares addresses only and does not read through Field, which may point at a freed object. A
// field no longer listed, or a widget without a kernel, resets Field to null.
TGPField* TGPInterface::LiveField() {
  if (Field == nullptr) return nullptr;
  if (Kernel != nullptr)
    for (int32_t I = 0; I < Kernel->Data.Count(); ++I)
      if (Kernel->Data.GetItem(I) == Field) return Field;
  Field = nullptr;
  return nullptr;
}
void TGPInterface::SetMaxValue(int32_t Value) { RangeMax = Value; }
void TGPInterface::Rebuild() {}

// A widget at 10, 20 in an owner at 100, 50 answers 110, 70; placed by alignment it answers 100,
// 50.
void TGPInterface::GetScreenPos(int32_t& X, int32_t& Y) const {
  if (PlacementAlignment() != gaNo) {
    X = 0;
    Y = 0;
  } else {
    X = Left;
    Y = Top;
  }
  if (OwnerWidget != nullptr) {
    X += OwnerWidget->Left;
    Y += OwnerWidget->Top;
  }
}

TPictureCollectionItem* TGPInterface::FindPanelPicture() {
  if (Kernel == nullptr || Kernel->PanelRegistry == nullptr || Element == nullptr) return nullptr;
  if (TPictureCollectionItem* P = PanelPictureCache.Get(Kernel->PanelRegistry, Element, Element->IDClasse)) return P;
  TPictureCollectionItem* P = Kernel->PanelRegistry->GetPanelPicture(RegistryContextOf(Kernel), Element);
  // A null result is looked up again on the next call, since only a non-null cache answer returns
  // early.
  PanelPictureCache.Remember(Kernel->PanelRegistry, Element, P);
  return P;
}

std::string TGPInterface::BoundHandlerName(std::string_view EventName) const {
  for (const auto& [Event, Handler] : BoundHandlers)
    if (SameName(Event, EventName)) return Handler;
  return {};
}

// Unbinding passes an empty name: the entry stays, and BoundHandlerName answers "" as for an event
// never bound.
void TGPInterface::SetBoundHandlerName(std::string_view EventName, const std::string& HandlerName) {
  for (auto& [Event, Handler] : BoundHandlers) {
    if (SameName(Event, EventName)) {
      Handler = HandlerName;
      return;
    }
  }
  BoundHandlers.emplace_back(std::string(EventName), HandlerName);
}

TGPMouse* TGPInterface::MouseSprite() const {
  return Kernel != nullptr ? dynamic_cast<TGPMouse*>(Kernel->Mouse) : nullptr;
}

TDirectDrawSurface* TGPInterface::BackSurface() const {
  return Kernel != nullptr ? Kernel->BackSurface : nullptr;
}

// The comparison is strict: with a pause of 300, 300 ms elapsed still refuses the click and 301
// lets it through.
bool TGPInterface::ClickPauseOver(uint32_t PauseMs) const {
  return !ClickAccepted || plat::ElapsedMs(LastClickTime, plat::TimeGetTime()) > PauseMs;
}

void TGPInterface::AcceptClick() {
  LastClickTime = plat::TimeGetTime();
  ClickAccepted = true;
}

namespace widget_props {
// The index of a name is its TGPAlignment value, so the order must follow the enum.
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> Names = {"gaNo", "gaLeftJustify", "gaRightJustify", "gaCenter"};
  return Names;
}
}  // namespace widget_props
