// TGPButton: a menu button, a picture with state frames (0 disabled, 1 hovered, 2 normal,
// 3 pressed) drawn by its form, and a caption image rendered from a bitmap font (FontName,
// "%S_%S" with the language suffix; a "FALSE" variant for a disabled button) and drawn
// centred over the state frame. A press fires OnGPMouseDown, then OnGPClick.
// Check boxes, track bars and the focusable controls derive from it.
//
// Owns the caption image (the widget's Surface); the font picture belongs to the forms
// registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interface/form.h"

class TGPButton : public TGPForm {
 public:
  TGPButton(TGPStructure* Parent, int32_t IDClass) : TGPButton(Parent, IDClass, "TGPButton") {}
  ~TGPButton() override;

  std::string_view ClassName() const override { return "TGPButton"; }
  // Published: what TGPForm publishes, and Enabled, FontName, Caption.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Show(TGPStructure* ShowingOwner, int32_t Condition) override;
  void ShowModal(TGPStructure* ShowingOwner, int32_t Condition) override;
  void Hide() override;
  void Draw(bool Flag) override;
  // Renders the caption image from the bitmap font.
  void Rebuild() override;

  const std::string& GetCaption() const { return Caption; }
  void SetCaption(const std::string& V);
  bool GetEnabled() const { return Enabled; }
  void SetEnabled(bool V);

  std::string FontName;

 protected:
  TGPButton(TGPStructure* Parent, int32_t IDClass, std::string_view ClassName);
  // Draws the caption image centred on the state frame at (X, Y).
  void DrawCaption(int32_t X, int32_t Y);

  std::string Caption;
  bool Enabled = false;
  int32_t CaptionWidth = 0;  // of the rendered caption image; 0 when none
  int32_t CaptionHeight = 0;
};
