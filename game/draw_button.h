// TDrawButton: a push button drawn entirely from one picture holding four frames of equal
// height, top to bottom: normal, disabled, pressed, hot. The skinned dialogs use it for their
// OK and Cancel buttons. Without a picture it shows as a plain button with its caption.
// Units: pixels.
#pragma once

#include <cstdint>

#include "game/dialog_published.h"
#include "platform/dialogs.h"

class TDrawButton : public plat::DlgButton, public TPublished {
 public:
  enum : uint8_t { bsNormal = 0, bsDisabled = 1, bsPressed = 2, bsHot = 3 };
  // The class library's bitmap-button kinds: OK is the default button answering mrOk, Cancel
  // the cancel button answering mrCancel.
  enum class TKind { Custom, OK, Cancel };

  TDrawButton();  // 49 x 41, state normal
  void SetKind(TKind kind);

  // Copies the picture; one frame is its width by a quarter of its height, and the button
  // takes that size.
  void SetPicture(const plat::Surface& picture);
  const plat::Surface& Picture() const { return picture_; }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);

  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  uint8_t ButtonState = bsNormal;

  // The frame of the state, centred on the button (the owner-draw step).
  void DrawFrame(plat::Surface& canvas);
  void Paint(plat::Surface& canvas) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(plat::DlgMouseButton button, int32_t x, int32_t y) override;
  void MouseUp(plat::DlgMouseButton button, int32_t x, int32_t y) override;

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
  TPublishedFont FontObject{TextFont};

 private:
  plat::Surface picture_;
  bool transparent_ = false;
};
