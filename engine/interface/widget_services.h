// The kernel's widget services answered by the widget set: which structures are widgets and
// forms, where a widget lies, its depth in the window stack and hover cursor, a form's music
// file, and the focus and key hooks of controls and edits. Wraps any kernel services class:
// TWidgetKernelServices<TMouseKernelServices<TGPProgramServices>>.
#pragma once

#include <cstdint>
#include <string>

#include "engine/interface/form.h"

template <class Base>
class TWidgetKernelServices : public Base {
 public:
  using Base::Base;
  bool IsFormOrDescendant(TGPStructure* S) override { return dynamic_cast<TGPForm*>(S) != nullptr; }
  bool IsWidget(TGPStructure* S) override { return dynamic_cast<TGPInterface*>(S) != nullptr; }
  TPoint WidgetPosition(TGPStructure* W) override {
    auto* I = dynamic_cast<TGPInterface*>(W);
    return I != nullptr ? TPoint{I->Left, I->Top} : TPoint{};
  }
  int32_t WidgetDepth(TGPStructure* W) override {
    auto* I = dynamic_cast<TGPInterface*>(W);
    return I != nullptr ? I->Depth : 0;
  }
  int32_t WidgetCursor(TGPStructure* W) override {
    auto* I = dynamic_cast<TGPInterface*>(W);
    return I != nullptr ? I->Cursor : 0;
  }
  std::string FormMusicFile(TGPStructure* Form) override {
    auto* F = dynamic_cast<TGPForm*>(Form);
    return F != nullptr ? F->MIDIFile : std::string();
  }
  bool IsControl(TGPStructure* S) override {
    auto* I = dynamic_cast<TGPInterface*>(S);
    return I != nullptr && I->IsControl();
  }
  bool ControlKeyDown(TGPStructure* C, uint16_t& Key) override {
    auto* I = dynamic_cast<TGPInterface*>(C);
    return I != nullptr && I->ControlKeyDown(Key);
  }
  std::string* EditText(TGPStructure* C) override {
    auto* I = dynamic_cast<TGPInterface*>(C);
    return I != nullptr ? I->EditText() : nullptr;
  }
  void EndEditing(TGPStructure* C) override {
    if (auto* I = dynamic_cast<TGPInterface*>(C)) I->EndEditing();
  }
};
