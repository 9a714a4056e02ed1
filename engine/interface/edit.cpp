/*
 * Runs a text field whose clicks are handled while it is drawn, so an invisible edit does not
 * react to them. A click moves the kernel's focus and the Editing flag together, and these must
 * stay in step. Typed keys are first checked for room.
 */
#include "engine/interface/edit.h"

#include <algorithm>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/media/surface.h"
#include "platform/clock.h"
#include "platform/text.h"

TGPEdit::TGPEdit(TGPStructure* Parent, int32_t IDClass) : TGPControls(Parent, IDClass, "TGPEdit") {
  Text = "Text";
  Editing = false;
  CaretPhase = false;
  Editable = true;
}

TGPEdit::~TGPEdit() {
  // The kernel must not keep a pointer to a destroyed control.
  if (Kernel != nullptr && CurrentKernel == Kernel && Kernel->FocusedControl == this)
    Kernel->FocusedControl = nullptr;
}

const TPublishedClass& TGPEdit::Table() {
  static const TPublishedClass T("TGPEdit", &TGPControls::Table(), [] {
    std::vector<TPropInfo> P;
    // Negative lengths are stored as 0, which means no limit.
    P.push_back(widget_props::Ordinal<TGPEdit>(
        "MaxLength", TOrdSize::S32, [](const TGPEdit& W) -> int64_t { return W.MaxLength; },
        [](TGPEdit& W, int64_t V) { W.MaxLength = static_cast<int32_t>(std::max<int64_t>(V, 0)); }));
    return P;
  }());
  return T;
}

bool TGPEdit::ControlKeyDown(uint16_t& Key) {
  // The base class goes first and may change Key, so the tests below see its result.
  const bool Handled = TGPControls::ControlKeyDown(Key);
  constexpr uint16_t Consumed = 266;
  const auto Low = static_cast<char>(Key & 0xFF);
  const bool Appends = Key != Consumed && ((Low >= '0' && Low <= '9') || (Low >= 'A' && Low <= 'Z'));
  if (!Appends || MaxLength <= 0) return Handled;
  // With MaxLength 8 and eight characters present, the ninth is refused.
  bool Full = static_cast<int32_t>(Text.size()) >= MaxLength;
  // The caret stays inside the field: a character that would push it out is not taken.
  if (!Full && PatternWidth > 0) Full = plat::TextExtent(Font->GetHandle(), Text + Low + "|").X > PatternWidth;
  // Changing the key, which is passed by reference, is what stops the character from being
  // appended.
  if (Full) Key = Consumed;
  return true;
}

std::string TGPEdit::ShownText() const {
  if (Editing && Editable && !CaretPhase) return Text + "|";
  return Text;
}

void TGPEdit::Draw(bool) {
  if (!Visible) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  HitTest(X, Y, PatternWidth, PatternHeight);
  if (IsHovered() && ClickPending()) {
    // The click is taken before the pause test, so one that comes too soon is used up and not left
    // pending.
    TakeClick();
    if (ClickPauseOver(ClickPauseMs)) {
      AcceptClick();
      if (Editable && Kernel != nullptr) {
        if (Editing) {
          Kernel->SetFocusedControl(nullptr);
          // The flag changes before the handler runs, so OnGPExit sees an edit that has ended.
          Editing = false;
          if (OnGPExit) OnGPExit(this);
        } else if (GetEnabled()) {
          Kernel->SetFocusedControl(this);
          Editing = true;
          if (OnGPClick) OnGPClick(this);
        }
      }
    }
  }
  if (Editing && Editable) {
    const uint32_t Now = plat::TimeGetTime();
    if (plat::ElapsedMs(CaretTime, Now) > CaretPauseMs) {
      CaretPhase = !CaretPhase;
      CaretTime = Now;
    }
  }
  TDirectDrawSurface* Back = BackSurface();
  if (Back == nullptr) return;
  HDC DC = nullptr;
  if (!Back->GetDC(DC) || DC == nullptr) return;
  Font->DC = DC;
  DC->SelectFont(Font->GetHandle());
  DC->SetBkMode(plat::BkMode::Transparent);
  DC->SetTextColor(Editing ? Font->ColorFront : Font->ColorBackground);
  TRect R = Rect(X, Y, X + PatternWidth, Y + PatternHeight);
  const uint32_t Flags =
      Editing ? 0u : plat::DT_CENTER | plat::DT_VCENTER | plat::DT_WORDBREAK | plat::DT_NOPREFIX;
  plat::DrawText(*DC, ShownText(), R, Flags);
  Font->DC = nullptr;
  Back->ReleaseDC(DC);
}
