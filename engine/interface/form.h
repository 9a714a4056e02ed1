// TGPForm: a window of the engine-drawn menus, a picture (Paint, optionally over a full-screen
// Background) holding labels, buttons, check boxes, track bars, edits, grids and images as
// named children, which it draws after itself. Showing a form makes it the kernel's active
// form and sets the kernel's condition (3 over the game for Show, 4 interface only for
// ShowModal); hiding it restores the condition saved at show time and shows again the window
// that was active before. A form with TimeShow n queues its own hiding after n + 1 ticks.
//
// TimeShow and ShowCount live in the structure's BehaviourLimit and BehaviourCounter.
// Owns nothing beyond its children (as every structure does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interface/base_interface.h"

class TGPForm : public TGPBaseInterface {
 public:
  TGPForm(TGPStructure* Parent, int32_t IDClass) : TGPForm(Parent, IDClass, "TGPForm") {}
  ~TGPForm() override;

  std::string_view ClassName() const override { return "TGPForm"; }
  // Published: what TGPBaseInterface publishes, and Alignment, MIDIFile, Background, Paint,
  // Transparent, TransparentColor, TimeShow, Cursor, OnGPCreate, OnGPShow, OnGPHide,
  // OnDXKeyDown.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  // The per-tick step of a visible form: the structure step, the grids' steps, timed closing.
  void Move(int32_t Pass, const TRect& Rect, TListGPObject* List) override;
  void Show(TGPStructure* ShowingOwner, int32_t Condition) override;
  void ShowModal(TGPStructure* ShowingOwner, int32_t Condition) override;
  void Hide() override;
  void Draw(bool Flag) override;
  // Restores the kernel condition and shows the window that was active before this one
  // (only for objects whose class is exactly TGPForm).
  void RestoreOwner();

  int16_t GetTimeShow() const { return BehaviourLimit; }
  void SetTimeShow(int16_t V) { BehaviourLimit = V; }
  uint16_t GetShowCount() const { return BehaviourCounter; }
  void SetShowCount(uint16_t V) { BehaviourCounter = V; }

  TNotifyEvent OnGPCreate;  // stored, never fired
  uint8_t SavedCondition = 0;
  std::string MIDIFile;
  std::string Background;
  TNotifyEvent OnGPHide;
  TNotifyEvent OnGPShow;

 protected:
  TGPForm(TGPStructure* Parent, int32_t IDClass, std::string_view ClassName);
  // Show, ShowModal and Hide of descendants (buttons and the controls) go here.
  bool IsExactlyForm() const { return ClassName() == "TGPForm"; }
};
