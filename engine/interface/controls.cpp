/*
 * Adds a font of its own and a key handler to the button, for widgets that take keyboard input.
 * The published font properties pass straight through to Font, which the constructor creates, so
 * they can be read and written from then on.
 */
#include "engine/interface/controls.h"

#include "engine/core/data_fields.h"

TGPControls::TGPControls(TGPStructure* Parent, int32_t IDClass, std::string_view AClassName)
    : TGPButton(Parent, IDClass, AClassName), Font(std::make_unique<TGPFont>()) {
  Font->SetCharSet(GlobalCharset);
}

TGPControls::~TGPControls() = default;

const TPublishedClass& TGPControls::Table() {
  using C = TGPControls;
  static const TPublishedClass T("TGPControls", &TGPButton::Table(), [] {
    std::vector<TPropInfo> P;
    // TGPButton publishes the same name for its bitmap font field; this entry works on Font and
    // leaves that field alone.
    P.push_back(widget_props::String<C>(
        "FontName", [](const C& W) { return W.Font->GetName(); },
        [](C& W, const std::string& V) { W.Font->SetName(V); }));
    P.push_back(widget_props::Ordinal<C>(
        "FontSize", TOrdSize::U8, [](const C& W) -> int64_t { return W.Font->GetSize(); },
        [](C& W, int64_t V) { W.Font->SetSize(static_cast<int32_t>(V)); }));
    // Colours travel as signed 32-bit values: 0xFFFFFFFF reads as -1, and writing -1 restores it.
    P.push_back(widget_props::Ordinal<C>(
        "FontColorFront", TOrdSize::S32,
        [](const C& W) -> int64_t { return static_cast<int32_t>(W.Font->ColorFront); },
        [](C& W, int64_t V) { W.Font->ColorFront = static_cast<uint32_t>(V); }));
    P.push_back(widget_props::Ordinal<C>(
        "FontColorBackground", TOrdSize::S32,
        [](const C& W) -> int64_t { return static_cast<int32_t>(W.Font->ColorBackground); },
        [](C& W, int64_t V) { W.Font->ColorBackground = static_cast<uint32_t>(V); }));
    P.push_back(widget_props::TypedEvent<void(TGPStructure*, uint16_t&, TShiftState)>(
        "OnGPKeyDown", &C::OnGPKeyDown));
    return P;
  }());
  return T;
}

void TGPControls::Move(int32_t Pass, const TRect& Rect, TListGPObject* List) {
  TGPForm::Move(Pass, Rect, List);
}

void TGPControls::Show(TGPStructure* ShowingOwner, int32_t) {
  Attach(ShowingOwner);
  if (OnGPShow) OnGPShow(this);
  Visible = true;
}

bool TGPControls::ControlKeyDown(uint16_t& Key) {
  if (!OnGPKeyDown) return false;
  // Key is passed by reference, so the handler can change it for the caller.
  OnGPKeyDown(this, Key, 0);
  return true;
}
