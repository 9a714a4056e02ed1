// The dialog toolkit (the class library's forms and dialog controls replacement): a form is
// its own borderless SDL window showing a picture we paint on one of our surfaces, shaped by
// a region where the window system allows it (rectangular otherwise); controls are painted on
// that surface and get the window's mouse and keys. `ShowModal` runs a nested loop on the
// application loop, so the frame timer's ticks and every queued main-thread call keep being
// served while a dialog is up; the form's timers are served by every modal loop.
//
// While a modal dialog is up:
// - every key and mouse event goes to the topmost modal form (the game window and forms
//   below it see none, as with disabled owner windows);
// - the owner display (SetDialogOwnerDisplay) leaves desktop full screen, and comes back to
//   it when the last dialog closes;
// - focus moving between our windows does not deactivate the application.
// Enter clicks the enabled default button, Esc the enabled cancel button; closing the window
// by the window system answers mrCancel, as does the application ending.
//
// Coordinates: control positions are client pixels of their form; form positions are screen
// pixels. Colours are 0x00BBGGRR. Texts are Windows-1251. Everything here belongs to the
// main thread. Headless with the dummy video driver (windows exist, nothing is shown).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace plat {

// Modal results as the class library numbers them.
enum : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class DlgMouseButton { Left, Right, Middle };
enum class DlgCursor { Default, Hand };
enum class DlgAlign { Left, Centre, Right };

struct DlgFont {
  std::string face = "Arial";
  int32_t height = -11;  // GDI sign rule: negative = character height in pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
  uint32_t color = 0;
  uint8_t charset = 1;  // DEFAULT_CHARSET until the run's language is settled
};

// One rectangle of a window region (right and bottom exclusive).
struct RegionRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

class DlgForm;

class DlgControl {
 public:
  DlgControl() = default;
  virtual ~DlgControl();
  DlgControl(const DlgControl&) = delete;
  DlgControl& operator=(const DlgControl&) = delete;

  std::string Name;
  int32_t Tag = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  DlgCursor Cursor = DlgCursor::Default;
  std::string Hint;
  bool ShowHint = false;
  // Clicking a control with a result ends its form's modal loop with that result.
  int32_t ModalResult = mrNone;
  std::function<void()> OnClick;

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // Form coordinates inside the control.
  bool Contains(int32_t x, int32_t y) const;
  // The control's font, nullptr for controls without text.
  virtual DlgFont* Font() { return nullptr; }
  // Windowed controls (buttons, check boxes, lists) take the mouse over their rectangle
  // themselves; over graphic ones (labels, images) the form's own hit test answers.
  virtual bool Windowed() const { return false; }

  virtual void Paint(Surface& canvas);
  // Mouse positions are the control's own coordinates. A control pressed keeps the mouse until
  // the button is released (the release may lie outside).
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void MouseDown(DlgMouseButton button, int32_t x, int32_t y);
  virtual void MouseUp(DlgMouseButton button, int32_t x, int32_t y);
  virtual void MouseMove(int32_t /*x*/, int32_t /*y*/) {}
  virtual void MouseWheel(int32_t /*steps*/) {}
  // The form's result (when ModalResult is set), then OnClick.
  virtual void Click();

  DlgForm* Form() const { return form_; }
  void Invalidate();
  bool MouseInside() const { return mouseInside_; }
  // The left button went down on the control and is still held.
  bool Pressed() const { return pressedLeft_; }

 private:
  friend class DlgForm;
  DlgForm* form_ = nullptr;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouseInside_ = false;
  bool pressedLeft_ = false;
};

class DlgLabel : public DlgControl {
 public:
  std::string Caption;
  DlgAlign Alignment = DlgAlign::Left;
  bool WordWrap = false;
  bool Transparent = false;
  uint32_t Color = 0xC0C0C0;
  DlgFont TextFont;
  DlgFont* Font() override { return &TextFont; }
  void Paint(Surface& canvas) override;
};

class DlgImage : public DlgControl {
 public:
  // With AutoSize the control takes the picture's size when one is given.
  bool AutoSize = false;
  // Transparent: the picture's bottom-left colour is not drawn.
  bool Transparent = false;
  void SetPicture(Surface picture);
  const Surface& Picture() const { return picture_; }
  void Paint(Surface& canvas) override;

 private:
  Surface picture_;
};

class DlgCheckBox : public DlgControl {
 public:
  std::string Caption;
  DlgFont TextFont;
  DlgFont* Font() override { return &TextFont; }
  bool Windowed() const override { return true; }
  bool Checked() const { return checked_; }
  // A change clicks the box (OnClick runs), as the class library's check box does.
  void SetChecked(bool checked);
  void Paint(Surface& canvas) override;
  void MouseUp(DlgMouseButton button, int32_t x, int32_t y) override;

 private:
  bool checked_ = false;
};

class DlgListBox : public DlgControl {
 public:
  std::vector<std::string> Items;
  int32_t ItemHeight = 13;
  DlgFont TextFont;
  DlgFont* Font() override { return &TextFont; }
  bool Windowed() const override { return true; }
  // -1 = no selection. Setting it runs no handler; a click on an item selects it and clicks.
  int32_t ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int32_t index);
  int32_t TopIndex() const { return topIndex_; }
  void Paint(Surface& canvas) override;
  void MouseDown(DlgMouseButton button, int32_t x, int32_t y) override;
  void MouseUp(DlgMouseButton button, int32_t x, int32_t y) override;
  void MouseWheel(int32_t steps) override;

 private:
  int32_t VisibleRows() const;
  int32_t itemIndex_ = -1;
  int32_t topIndex_ = 0;
};

// A push button; painted plain unless a descendant paints it.
class DlgButton : public DlgControl {
 public:
  std::string Caption;
  bool Default = false;  // Enter clicks it
  bool Cancel = false;   // Esc clicks it
  DlgFont TextFont;
  DlgFont* Font() override { return &TextFont; }
  bool Windowed() const override { return true; }
  void Paint(Surface& canvas) override;
};

// A progress bar (a download's bytes): the part Position of Min..Max is filled.
class DlgProgressBar : public DlgControl {
 public:
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t Position() const { return position_; }
  void SetPosition(int32_t position);
  bool Windowed() const override { return true; }
  void Paint(Surface& canvas) override;

 private:
  int32_t position_ = 0;
};

// A timer of a dialog: OnTimer every Interval milliseconds while enabled, served by the
// modal loops (and ServeDialogTimers).
class DlgTimer {
 public:
  DlgTimer();
  ~DlgTimer();
  DlgTimer(const DlgTimer&) = delete;
  DlgTimer& operator=(const DlgTimer&) = delete;

  int32_t Interval = 1000;
  std::function<void()> OnTimer;
  bool Enabled() const { return enabled_; }
  // Enabling starts a full interval from now.
  void SetEnabled(bool enabled);

 private:
  friend void ServeDialogTimers();
  friend int32_t NextDialogTimerMs();
  bool enabled_ = false;
  uint64_t due_ = 0;
};

// Runs every due dialog timer once; an exception of a handler goes to the application's
// exception handler.
void ServeDialogTimers();
// Milliseconds until the next dialog timer is due (-1 when none runs).
int32_t NextDialogTimerMs();
// One round of what a modal loop does: events and queued calls, due dialog timers, repaints
// of the dialogs that changed. A blocking call made from inside a dialog (a download) runs
// this from its pump, so the dialog's timers and buttons stay alive meanwhile.
void PumpDialogs();

class DlgForm {
 public:
  DlgForm();
  virtual ~DlgForm();
  DlgForm(const DlgForm&) = delete;
  DlgForm& operator=(const DlgForm&) = delete;

  std::string Caption;
  int32_t Left = 0, Top = 0;  // screen position
  int32_t ClientWidth = 320, ClientHeight = 200;
  uint32_t Color = 0xC0C0C0;  // silver
  bool CentreOnScreen = true;
  // A plain dialog with the window system's frame and caption (no shape, no body drag).
  bool Bordered = false;
  // A popup (a menu) closes with mrCancel when the mouse goes down outside it.
  bool ClosesOnOutsideClick = false;

  // Controls are painted in the order added (later ones on top); the form does not own them.
  void AddControl(DlgControl& control);
  const std::vector<DlgControl*>& Controls() const { return controls_; }

  // The window's shape in client pixels; an empty list clears it. Taken by the window when it
  // is made (or at once when it is showing).
  void SetShape(std::vector<RegionRect> rects);
  const std::vector<RegionRect>& Shape() const { return shape_; }
  // The window system cut the window to the shape.
  bool Shaped() const { return shaped_; }

  // Shows the form and runs its modal loop until a result is set; the window goes again
  // before it returns. Raises plat::Exception when the form is already showing or no window
  // can be made.
  int32_t ShowModal();
  bool Showing() const { return showing_; }
  int32_t ModalResult = mrNone;
  void Close(int32_t result = mrCancel) { ModalResult = result; }

  // Where a point of the client area drags the window from.
  enum class HitArea { Client, Caption };
  // The answer for a point that no enabled windowed control covers (default: Client).
  virtual HitArea HitTest(int32_t x, int32_t y) const;
  // The whole answer: a windowed control's rectangle is always Client.
  HitArea HitTestPoint(int32_t x, int32_t y) const;

  // The window's input, in client pixels (what the modal loop hands on; tests call these).
  void MouseDown(DlgMouseButton button, int32_t x, int32_t y);
  void MouseUp(DlgMouseButton button, int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseWheel(int32_t steps);
  // True when the key was used (Enter and Esc on the dialog's buttons).
  bool KeyDown(int32_t vk);

  // Moves the window (screen pixels).
  void MoveTo(int32_t left, int32_t top);
  // Puts the mouse pointer on a screen point.
  static void SetCursorPos(int32_t x, int32_t y);

  void Invalidate() { dirty_ = true; }
  // Paints the form now and shows it in the window.
  void Repaint();
  // The picture last painted (client size).
  const Surface& Canvas() const { return canvas_; }
  // What the window presented, read back from its renderer; empty when nothing can be read.
  Surface ReadPresented();
  uint32_t WindowId() const;

 protected:
  // Once the window is made, before it is first painted.
  virtual void FormShow() {}
  // The window is up and has the focus.
  virtual void FormActivate() {}
  // Paints the background (default: the form's colour); controls are painted after it.
  virtual void FormPaint(Surface& canvas);

 private:
  struct Window;
  void MakeWindow();
  void DropWindow();
  void ApplyShape();
  void SetHot(DlgControl* control);
  DlgControl* ControlAt(int32_t x, int32_t y) const;

  std::vector<DlgControl*> controls_;
  std::vector<RegionRect> shape_;
  std::unique_ptr<Window> window_;
  Surface canvas_;
  bool shaped_ = false;
  bool showing_ = false;
  bool dirty_ = true;
  DlgControl* hot_ = nullptr;
  DlgControl* pressed_ = nullptr;
  void FollowPointer(int32_t x, int32_t y);  // the drag: x, y the window's own place of the pointer
  bool dragging_ = false;
  // The drag: the pointer's place where it began (screen coordinates when the window system
  // tells them, else the window's own) and the window's place then.
  bool dragOnScreen_ = false;
  int32_t grabX_ = 0, grabY_ = 0, dragLeft_ = 0, dragTop_ = 0;

  friend class DlgControl;
  friend struct ModalRouting;
  void Forget(DlgControl* control);
};

// A popup menu of captions at a screen point; OnClick of the chosen item runs after the
// menu has gone. Nothing runs when the menu is left without a choice.
struct DlgMenuItem {
  std::string Caption;
  std::function<void()> OnClick;
};
// Shows the menu modally; the index of the item chosen, -1 for none.
int32_t PopupMenu(const std::vector<DlgMenuItem>& items, int32_t screenX, int32_t screenY);

// Where the mouse pointer is on the screen.
void GlobalCursorPos(int32_t& x, int32_t& y);

// A plain message box of our toolkit with an OK button (non-fatal notices).
void ShowMessage(const std::string& text);

// The game's display: it leaves desktop full screen while a dialog is up. nullptr = none.
void SetDialogOwnerDisplay(Display* display);
// Number of modal forms showing now (nested loops).
int32_t ModalDialogDepth();
// The topmost modal form, nullptr when none.
DlgForm* TopModalForm();

// Test input for a dialog window, as the window system would deliver it (client pixels).
void PushDialogMouseButton(uint32_t windowId, DlgMouseButton button, bool down, int32_t x, int32_t y);
void PushDialogMouseMotion(uint32_t windowId, int32_t x, int32_t y);
void PushDialogWindowClose(uint32_t windowId);

}  // namespace plat
