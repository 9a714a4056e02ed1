// TGPCheckBox: a toggling picture (frames 0 disabled, 1 hovered, 2 normal, 3 hovered and
// checked, 4 checked). A click toggles Checked and fires OnGPClick, at most once per 600 ms;
// a press held past the pause is taken when the pause is over.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interface/button.h"

class TGPCheckBox : public TGPButton {
 public:
  static constexpr uint32_t ClickPauseMs = 600;

  TGPCheckBox(TGPStructure* Parent, int32_t IDClass) : TGPButton(Parent, IDClass, "TGPCheckBox") {}

  std::string_view ClassName() const override { return "TGPCheckBox"; }
  // Published: what TGPButton publishes, and Checked.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;

  bool Checked = false;
};
