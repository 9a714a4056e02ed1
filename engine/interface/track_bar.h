// TGPTrackBar: a horizontal slider of picture cells PatternWidth wide (left end, track cells,
// right end, thumb). A click left of the middle lowers Value by one, elsewhere raises it,
// within Min .. Max, at most once per 300 ms; OnGPClick fires for each accepted click.
// Frames: left end 0 disabled, 2 hovered, 4 normal, 8 pressed; right end 1, 3, 5, 9; 10 track
// cell; 11 thumb.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interface/button.h"

class TGPTrackBar : public TGPButton {
 public:
  static constexpr uint32_t ClickPauseMs = 300;
  enum class TArrow : uint8_t { None, Left, Right };

  TGPTrackBar(TGPStructure* Parent, int32_t IDClass) : TGPButton(Parent, IDClass, "TGPTrackBar") {}

  std::string_view ClassName() const override { return "TGPTrackBar"; }
  // Published: what TGPButton publishes, and Min, Max, Value, Width, Height.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;

  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Value = 0;
  int32_t Height = 0;
  int32_t Width = 0;
  TArrow Arrow = TArrow::None;  // the end pressed on the last draw
};
