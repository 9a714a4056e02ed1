/*
 * Handles the input and the painting of the slider in one pass of Draw: a waiting click becomes a
 * step of Value, the cells and the thumb are painted from the result, and only then is OnGPClick
 * called. Because the click comes before the painting, the pressed end and the moved thumb show in
 * the same frame. Arrow is cleared before each click test, so a pressed end lasts for one painted
 * frame.
 */
#include "engine/interface/track_bar.h"

#include <algorithm>

#include "engine/core/kernel.h"
#include "engine/media/surface.h"
#include "platform/delphi.h"

namespace {
using TTb = TGPTrackBar;

TPropInfo IntProp(const char* Name, int32_t TTb::*Field) {
  return widget_props::Ordinal<TTb>(
      Name, TOrdSize::S32, [Field](const TTb& W) -> int64_t { return W.*Field; },
      [Field](TTb& W, int64_t V) { W.*Field = static_cast<int32_t>(V); });
}

constexpr int32_t FrameTrack = 10;
constexpr int32_t FrameThumb = 11;
constexpr int32_t FrameLeftPressed = 8;
constexpr int32_t FrameRightPressed = 9;
}  // namespace

const TPublishedClass& TGPTrackBar::Table() {
  static const TPublishedClass T("TGPTrackBar", &TGPButton::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(IntProp("Min", &TTb::Min));
    P.push_back(IntProp("Max", &TTb::Max));
    P.push_back(IntProp("Value", &TTb::Value));
    P.push_back(IntProp("Width", &TTb::Width));
    P.push_back(IntProp("Height", &TTb::Height));
    return P;
  }());
  return T;
}

void TGPTrackBar::Draw(bool) {
  // A zero PatternWidth would divide by zero in the cell count below.
  if (!Visible || Width == 0 || PatternWidth == 0) return;
  TPictureCollectionItem* P = GetFormPicture(true);
  if (P == nullptr) return;
  int32_t X = 0, Y = 0;
  Place(X, Y);
  const int32_t Cells = std::max(Width / PatternWidth, 3);
  HitTest(X, Y, Width, Height);
  int32_t B = 0;
  Arrow = TArrow::None;
  bool Changed = false;
  if (Enabled) {
    const bool Hovered = IsHovered();
    B = Hovered ? 2 : 4;
    if (Hovered && ClickPending()) {
      TakeClick();
      if (!(Min == 0 && Max == 0) && Min != Max && ClickPauseOver(ClickPauseMs)) {
        const int32_t MX = Kernel->MouseX;
        // With X 100 and Width 200 the exact middle, 200, still counts as left and 201 as right. A
        // click at the limit leaves Value alone but is accepted all the same, so OnGPClick fires.
        if (MX < X || MX > X + Width / 2) {
          Arrow = TArrow::Right;
          if (Value < Max) ++Value;
        } else {
          Arrow = TArrow::Left;
          if (Value > Min) --Value;
        }
        AcceptClick();
        Changed = true;
      }
    }
  }
  Frame = B;
  if (TDirectDrawSurface* Back = BackSurface()) {
    P->Draw(Back, X, Y, Arrow == TArrow::Left ? FrameLeftPressed : B);
    for (int32_t I = 1; I <= Cells - 3; ++I) P->Draw(Back, X + I * PatternWidth, Y, FrameTrack);
    P->Draw(Back, X + (Cells - 2) * PatternWidth, Y, Arrow == TArrow::Right ? FrameRightPressed : B + 1);
    const double K = Max == Min ? 0.0
                                : static_cast<double>(Width - 3 * PatternWidth) /
                                      static_cast<double>(static_cast<int64_t>(Max) - Min);
    // The thumb is measured back from the right end. With Width 200, cells of 20 and a range of 0
    // to 10, K is 14: Value 10 gives X + 160 and Value 0 gives X + 20, each less HalfWidth.
    const int64_t T = static_cast<int64_t>(X) + Width - 2 * PatternWidth -
                      plat::Trunc(K * static_cast<double>(static_cast<int64_t>(Max) - Value));
    P->Draw(Back, static_cast<int32_t>(T - HalfWidth), Y, FrameThumb);
  }
  if (Changed && OnGPClick) OnGPClick(this);
}
