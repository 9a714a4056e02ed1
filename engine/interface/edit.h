// TGPEdit: the one-line text entry of the menus (the player's name; the in-place editor of a
// grid). A click starts editing (the edit becomes the kernel's focused control, which types
// letters and digits into Text, Backspace removes, Enter ends) and a second click ends it;
// clicks closer than 600 ms to the last accepted one are dropped. While editing, the text is
// drawn in the font's front colour with a blinking caret, otherwise centred in its
// background colour. With a MaxLength, typing stops at that many characters or where the
// next character (and the caret) would no longer fit the field, so what is shown is what the
// caller can keep.
//
// Owns Font (through TGPControls). Units: screen pixels, milliseconds of plat::TimeGetTime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interface/controls.h"

class TGPEdit : public TGPControls {
 public:
  static constexpr uint32_t ClickPauseMs = 600;
  static constexpr uint32_t CaretPauseMs = 600;

  TGPEdit(TGPStructure* Parent, int32_t IDClass);
  ~TGPEdit() override;

  std::string_view ClassName() const override { return "TGPEdit"; }
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;

  std::string* EditText() override { return &Text; }
  // Refuses a typed character past MaxLength or the field's width (the key is consumed).
  bool ControlKeyDown(uint16_t& Key) override;
  void EndEditing() override { Editing = false; }

  // The text as the next draw shows it (with the caret while editing).
  std::string ShownText() const;

  // Fields, in the order of the engine's data model.
  std::string Text = "Text";
  bool Editing = false;
  bool Editable = true;  // a click starts and ends editing
  bool CaretPhase = false;
  uint32_t CaretTime = 0;  // ms of the last caret toggle
  int32_t MaxLength = 0;   // published; 0: no limit
};
