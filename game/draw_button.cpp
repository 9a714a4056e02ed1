/*
 * Draws a push button from a strip of four stacked frames. Mouse events record a state and
 * invalidate the button; painting later turns that state into a band of the picture. The disabled
 * state comes from no event: it is worked out from Enabled at paint time. Without a picture the
 * base class does the painting.
 */
#include "game/draw_button.h"

#include <algorithm>

TDrawButton::TDrawButton() {
  Width = 49;
  Height = 41;
}

// Custom clears both flags and the modal result but leaves the caption as it was.
void TDrawButton::SetKind(TKind kind) {
  Default = kind == TKind::OK;
  Cancel = kind == TKind::Cancel;
  ModalResult = kind == TKind::OK ? plat::mrOk : kind == TKind::Cancel ? plat::mrCancel : plat::mrNone;
  if (kind == TKind::OK) Caption = "OK";
  if (kind == TKind::Cancel) Caption = "Cancel";
}

void TDrawButton::SetPicture(const plat::Surface& picture) {
  picture_ = plat::Surface(picture.Width(), picture.Height());
  plat::Blit(picture_, 0, 0, picture, 0, 0, picture.Width(), picture.Height(), false, 0);
  FrameWidth = picture_.Width();
  // The division drops a remainder: a picture 57 wide and 112 high gives a 57 x 28 frame, and so
  // does one 115 high.
  FrameHeight = picture_.Height() / 4;
  Width = FrameWidth;
  Height = FrameHeight;
  Invalidate();
}

void TDrawButton::SetTransparent(bool transparent) {
  if (transparent_ == transparent) return;
  transparent_ = transparent;
  Invalidate();
}

void TDrawButton::DrawFrame(plat::Surface& canvas) {
  FrameWidth = picture_.Width();
  FrameHeight = picture_.Height() / 4;
  if (!picture_.Empty()) {
    // The mouse handlers ignore a disabled button, so this is where its state catches up, in both
    // directions.
    if (!Enabled()) ButtonState = bsDisabled;
    else if (ButtonState == bsDisabled) ButtonState = bsHot;
  }
  if (FrameHeight <= 0 || FrameWidth <= 0) return;
  const int32_t left = Width / 2 - FrameWidth / 2;
  const int32_t top = Height / 2 - FrameHeight / 2;
  // The band of the state, clipped to the button's own rectangle.
  const int32_t sx = std::max(0, -left), sy = std::max(0, -top);
  // For a 57 x 28 frame on a 49 x 41 button, left is 24 - 28 = -4, so sx is 4 and w is min(53, 49)
  // = 49; top is 20 - 14 = 6, so h is min(28, 35) = 28.
  const int32_t w = std::min(FrameWidth - sx, Width - std::max(0, left));
  const int32_t h = std::min(FrameHeight - sy, Height - std::max(0, top));
  if (w <= 0 || h <= 0) return;
  const int32_t bandTop = ButtonState * FrameHeight;
  // Transparent: the band's own top-left pixel is the colour that is not drawn.
  const uint16_t key = picture_.Pixel(0, bandTop);
  plat::Blit(canvas, Left + std::max(0, left), Top + std::max(0, top), picture_, sx, bandTop + sy, w, h, transparent_,
             key);
}

void TDrawButton::Paint(plat::Surface& canvas) {
  if (picture_.Empty()) {
    plat::DlgButton::Paint(canvas);
    return;
  }
  DrawFrame(canvas);
}

void TDrawButton::MouseEnter() {
  if (!Enabled()) return;
  ButtonState = bsHot;
  Invalidate();
}

void TDrawButton::MouseLeave() {
  if (!Enabled()) return;
  ButtonState = bsNormal;
  Invalidate();
}

void TDrawButton::MouseDown(plat::DlgMouseButton button, int32_t x, int32_t y) {
  plat::DlgButton::MouseDown(button, x, y);
  // Tested after the base class has run, so a change of Enabled made during its handling counts
  // here.
  if (!Enabled()) return;
  ButtonState = bsPressed;
  Invalidate();
}

void TDrawButton::MouseUp(plat::DlgMouseButton button, int32_t x, int32_t y) {
  plat::DlgButton::MouseUp(button, x, y);
  if (!Enabled()) return;
  ButtonState = bsHot;
  Invalidate();
}

const TPublishedClass& TDrawButton::Table() {
  static const TPublishedClass table = [] {
    TPublishedTable<TDrawButton> t("TDrawButton");
    PublishControl(t);
    t.OrdinalAccessors(
        "Transparent", TOrdSize::U8, [](const TDrawButton& b) { return int64_t{b.Transparent()}; },
        [](TDrawButton& b, int64_t v) { b.SetTransparent(v != 0); });
    t.Object("Font", [](TDrawButton& b) -> TPublished* { return &b.FontObject; });
    return t.Build();
  }();
  return table;
}
