// TGPLabel: a text of the menu windows rendered through the text layer into the widget's
// surface, with the font's copies effect, painted only once per showing of its window
// (unless PaintAlways) and optionally twinkling (shown for Twinkle frames, hidden while the
// phase falls back).
//
// Owns Font and (through TGPInterface) the rendered image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/interface/base_interface.h"
#include "engine/media/font.h"

class TGPLabel : public TGPBaseInterface {
 public:
  TGPLabel(TGPStructure* Parent, int32_t IDClass);
  ~TGPLabel() override;

  std::string_view ClassName() const override { return "TGPLabel"; }
  // Published: what TGPBaseInterface publishes, and Alignment, Text, PaintAlways, Twinkle,
  // FontName, FontSize, FontCopies, FontCopiesDirection, FontDX, FontDY, FontRotated,
  // FontColorFront, FontColorBackground, FontDirection.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;
  void Rebuild() override;

  const std::string& GetText() const { return Text; }
  // Always marks the label for rendering, even for the same text.
  void SetText(const std::string& S);

  std::unique_ptr<TGPFont> Font;
  bool PaintAlways = false;
  uint16_t Twinkle = 0;
  int16_t TwinklePhase = 0;
  int16_t TwinkleStep = 0;

 private:
  std::string Text;
};
