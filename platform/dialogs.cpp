/*
 * Runs modal dialogs, popup menus and message boxes as SDL windows whose controls paint into a
 * surface. ShowModal makes the window, pushes the form on g_modal and loops: ModalRouting hands
 * input to the innermost form, which passes it to a control, until ModalResult changes. Controls
 * call Invalidate to mark the form dirty, and the loop then repaints the whole form. Timers in
 * g_timers fire when ServeDialogTimers runs, as modal loops and PumpDialogs make it do. The global
 * lists have no lock, so one thread must do it all.
 */
#include "platform/dialogs.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <exception>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/exception.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/window_outside.h"

namespace plat {

namespace {

std::vector<DlgForm*> g_modal;   // innermost last
std::vector<DlgTimer*> g_timers;
// Kept as a plain pointer: it must stay valid until SetDialogOwnerDisplay replaces it or sets
// nullptr.
Display* g_ownerDisplay = nullptr;
bool g_ownerLeftFullScreen = false;
int32_t g_routing = -1;

FontHandle FontOf(const DlgFont& f) {
  FontKey key;
  key.face = f.face;
  key.height = f.height;
  key.weight = f.bold ? 700 : 400;
  key.italic = f.italic;
  key.underline = f.underline;
  key.charSet = f.charset;
  return CreateFont(key);
}

// r and b lie just outside the frame. The dark edges are drawn last and so own the top right and
// bottom left corners; callers swap the colours to turn a raised frame into a sunken one.
void Frame(Surface& s, int32_t l, int32_t t, int32_t r, int32_t b, uint16_t light, uint16_t dark) {
  s.FillRect(l, t, r, t + 1, light);
  s.FillRect(l, t, l + 1, b, light);
  s.FillRect(l, b - 1, r, b, dark);
  s.FillRect(r - 1, t, r, b, dark);
}

// Draws text into the rectangle (form coordinates), clipped to it.
void Text(Surface& s, const std::string& text, const DlgFont& font, int32_t l, int32_t t, int32_t r,
          int32_t b, uint32_t format, uint32_t color) {
  if (text.empty() || r <= l || b <= t) return;
  DeviceContext dc(s, true);
  dc.SelectFont(FontOf(font));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(color);
  TRect rect{l, t, r, b};
  DrawText(dc, text, rect, format);
}

uint32_t AlignFlags(DlgAlign a) {
  return a == DlgAlign::Centre ? DT_CENTER : a == DlgAlign::Right ? DT_RIGHT : DT_LEFT;
}

DlgMouseButton ButtonOf(uint8_t sdlButton) {
  if (sdlButton == SDL_BUTTON_RIGHT) return DlgMouseButton::Right;
  if (sdlButton == SDL_BUTTON_MIDDLE) return DlgMouseButton::Middle;
  return DlgMouseButton::Left;
}

uint8_t SdlButtonOf(DlgMouseButton b) {
  return b == DlgMouseButton::Right ? SDL_BUTTON_RIGHT : b == DlgMouseButton::Middle ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT;
}

SDL_Cursor* SystemCursor(DlgCursor c) {
  static SDL_Cursor* arrow = nullptr;
  static SDL_Cursor* hand = nullptr;
  // One cached cursor per shape, made at first use; a cursor that could not be made is tried again
  // next time.
  SDL_Cursor*& slot = c == DlgCursor::Hand ? hand : arrow;
  if (slot == nullptr) slot = SDL_CreateSystemCursor(c == DlgCursor::Hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
  return slot;
}

}  // namespace

// ---------------------------------------------------------------- the modal loops' input

struct ModalRouting {
  // Returns true when the event is used up. Mouse and key events are used up even when they were
  // meant for another window, and this is what makes the form modal; window events of windows that
  // belong to no form here pass on.
  static bool Route(const SDL_Event& e) {
    if (g_modal.empty()) return false;
    DlgForm* top = g_modal.back();
    const uint32_t topId = top->WindowId();
    // Id 0, an event without a window, counts as the innermost form's.
    auto mine = [&](uint32_t id) { return id == topId || id == 0; };
    switch (e.type) {
      case SDL_MOUSEMOTION:
        if (mine(e.motion.windowID)) top->MouseMove(e.motion.x, e.motion.y);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (mine(e.button.windowID)) {
          if (e.type == SDL_MOUSEBUTTONDOWN) top->MouseDown(ButtonOf(e.button.button), e.button.x, e.button.y);
          else top->MouseUp(ButtonOf(e.button.button), e.button.x, e.button.y);
        } else if (e.type == SDL_MOUSEBUTTONDOWN && top->ClosesOnOutsideClick) {
          // The click that closes a popup goes no further, so it does not also press something
          // behind it.
          top->Close(mrCancel);
        }
        return true;
      case SDL_MOUSEWHEEL:
        if (mine(e.wheel.windowID)) top->MouseWheel(e.wheel.y);
        return true;
      case SDL_KEYDOWN: {
        KeyEvent key;
        if (TranslateKeyEvent(e, key)) top->KeyDown(key.vk);
        return true;
      }
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
        return true;
      case SDL_WINDOWEVENT:
        // Outer forms still need repainting when uncovered, so the whole stack is searched;
        // closing is for the innermost form alone.
        for (DlgForm* form : g_modal) {
          if (form->WindowId() == 0 || e.window.windowID != form->WindowId()) continue;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED) form->Repaint();
          if (e.window.event == SDL_WINDOWEVENT_CLOSE && form == top) form->Close(mrCancel);
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && form == top && form->ClosesOnOutsideClick)
            form->Close(mrCancel);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // PumpDialogs uses this because a modal loop repaints just its own form, while this reaches the
  // outer ones too. Forms that already have a result are left out, as they are about to close.
  static void RepaintChanged() {
    for (DlgForm* form : g_modal)
      if (form->dirty_ && form->ModalResult == mrNone) form->Repaint();
  }

  // Entering the first modal loop: input is taken ahead of every other handler, the game's
  // display leaves full screen, and the application stays active while focus moves to us.
  static void Enter(DlgForm* form) {
    if (g_modal.empty()) {
      // One filter serves nested forms too, since Route looks up the innermost form at each event.
      g_routing = App().AddEventFilter([](const SDL_Event& e) { return Route(e); });
      App().HoldActive(true);
      g_ownerLeftFullScreen = g_ownerDisplay != nullptr && g_ownerDisplay->FullScreen();
      if (g_ownerLeftFullScreen) g_ownerDisplay->LeaveFullScreen();
    }
    g_modal.push_back(form);
  }

  // Undoes Enter once the last form has left. Full screen comes back only if Enter ended it, and
  // the owner display may have been cleared meanwhile, hence the null checks.
  static void Leave(DlgForm* form) {
    g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), form), g_modal.end());
    if (!g_modal.empty()) return;
    App().RemoveEventHandler(g_routing);
    g_routing = -1;
    App().HoldActive(false);
    if (g_ownerLeftFullScreen && g_ownerDisplay != nullptr) g_ownerDisplay->EnterFullScreen();
    g_ownerLeftFullScreen = false;
    if (g_ownerDisplay != nullptr) g_ownerDisplay->TakeFocus();
  }
};

void SetDialogOwnerDisplay(Display* display) { g_ownerDisplay = display; }

// For long work inside a handler, which keeps the modal loop from running: one call gives
// messages, due timers and repaints their turn.
void PumpDialogs() {
  App().ProcessMessages();
  ServeDialogTimers();
  ModalRouting::RepaintChanged();
}
int32_t ModalDialogDepth() { return static_cast<int32_t>(g_modal.size()); }
DlgForm* TopModalForm() { return g_modal.empty() ? nullptr : g_modal.back(); }

// ---------------------------------------------------------------- controls

DlgControl::~DlgControl() {
  // Either side may be destroyed first: here the form drops its pointers to the control, and the
  // form's destructor clears form_ in its controls.
  if (form_ != nullptr) form_->Forget(this);
}

void DlgControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Invalidate();
}

void DlgControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate();
}

void DlgControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  Invalidate();
}

bool DlgControl::Contains(int32_t x, int32_t y) const {
  return x >= Left && y >= Top && x < Left + Width && y < Top + Height;
}

void DlgControl::Paint(Surface& /*canvas*/) {}

void DlgControl::MouseDown(DlgMouseButton /*button*/, int32_t /*x*/, int32_t /*y*/) {}

// x and y are relative to the control, so a release outside gives negative or too large values and
// no click.
void DlgControl::MouseUp(DlgMouseButton button, int32_t x, int32_t y) {
  // A click is a left press and release on the control.
  if (button == DlgMouseButton::Left && x >= 0 && y >= 0 && x < Width && y < Height) Click();
}

void DlgControl::Click() {
  // Set before OnClick, so the handler can still change the form's result; the modal loop looks at
  // it only after both are done.
  if (ModalResult != mrNone && form_ != nullptr) form_->ModalResult = ModalResult;
  if (OnClick) OnClick();
}

void DlgControl::Invalidate() {
  if (form_ != nullptr) form_->Invalidate();
}

void DlgLabel::Paint(Surface& canvas) {
  if (!Transparent) canvas.FillRect(Left, Top, Left + Width, Top + Height, ColorTo565(Color));
  uint32_t format = AlignFlags(Alignment) | (WordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  Text(canvas, Caption, TextFont, Left, Top, Left + Width, Top + Height, format,
       Enabled() ? TextFont.color : 0x808080);
}

void DlgImage::SetPicture(Surface picture) {
  picture_ = std::move(picture);
  if (AutoSize && !picture_.Empty()) {
    Width = picture_.Width();
    Height = picture_.Height();
  }
  Invalidate();
}

void DlgImage::Paint(Surface& canvas) {
  if (picture_.Empty()) return;
  // Not scaled: the part that fits both control and picture is drawn from the top left. The bottom
  // left pixel is passed as the key colour, which is also Delphi's habit for transparent bitmaps.
  Blit(canvas, Left, Top, picture_, 0, 0, std::min(Width, picture_.Width()), std::min(Height, picture_.Height()),
       Transparent, picture_.Pixel(0, picture_.Height() - 1));
}

// A change from code runs Click and so OnClick, just like one by mouse. The early return ends the
// recursion when a handler sets the same value again.
void DlgCheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Invalidate();
  Click();
}

void DlgCheckBox::Paint(Surface& canvas) {
  const int32_t box = 13;
  const int32_t l = Left, t = Top + std::max(0, (Height - box) / 2);
  canvas.FillRect(l, t, l + box, t + box, ColorTo565(Enabled() ? 0xFFFFFF : 0xC0C0C0));
  Frame(canvas, l, t, l + box, t + box, ColorTo565(0x808080), ColorTo565(0xFFFFFF));
  Frame(canvas, l + 1, t + 1, l + box - 1, t + box - 1, ColorTo565(0x404040), ColorTo565(0xC0C0C0));
  if (checked_) {
    const uint16_t mark = ColorTo565(Enabled() ? 0 : 0x808080);
    // A tick: down to the lower middle, then up to the right.
    for (int32_t i = 0; i < 3; ++i) canvas.FillRect(l + 3 + i, t + 5 + i, l + 4 + i, t + 8 + i, mark);
    for (int32_t i = 0; i < 4; ++i) canvas.FillRect(l + 6 + i, t + 6 - i, l + 7 + i, t + 9 - i, mark);
  }
  Text(canvas, Caption, TextFont, l + box + 4, Top, Left + Width, Top + Height, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
       Enabled() ? TextFont.color : 0x808080);
}

void DlgCheckBox::MouseUp(DlgMouseButton button, int32_t x, int32_t y) {
  // SetChecked already calls Click; going through DlgControl::MouseUp as well would report the
  // click twice.
  if (button == DlgMouseButton::Left && x >= 0 && y >= 0 && x < Width && y < Height) SetChecked(!checked_);
}

// The 4 pixels are the two-pixel frame at top and bottom: Height 100 with ItemHeight 16 gives 96 /
// 16 = 6 rows. At least 1 is returned, also for an ItemHeight of 0, which must not be divided by.
int32_t DlgListBox::VisibleRows() const { return ItemHeight > 0 ? std::max(1, (Height - 4) / ItemHeight) : 1; }

void DlgListBox::SetItemIndex(int32_t index) {
  // An index out of range clears the selection (-1) and leaves the scroll position alone.
  if (index < -1 || index >= static_cast<int32_t>(Items.size())) index = -1;
  itemIndex_ = index;
  // Keep the selection in view.
  if (index >= 0 && index < topIndex_) topIndex_ = index;
  // With 6 rows from 0 in view, index 8 makes the top 8 - 6 + 1 = 3, so items 3 to 8 show.
  if (index >= topIndex_ + VisibleRows()) topIndex_ = index - VisibleRows() + 1;
  Invalidate();
}

void DlgListBox::Paint(Surface& canvas) {
  canvas.FillRect(Left, Top, Left + Width, Top + Height, ColorTo565(0xFFFFFF));
  Frame(canvas, Left, Top, Left + Width, Top + Height, ColorTo565(0x808080), ColorTo565(0xFFFFFF));
  Frame(canvas, Left + 1, Top + 1, Left + Width - 1, Top + Height - 1, ColorTo565(0x404040), ColorTo565(0xC0C0C0));
  const int32_t rows = VisibleRows();
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t i = topIndex_ + row;
    if (i >= static_cast<int32_t>(Items.size())) break;
    const int32_t y = Top + 2 + row * ItemHeight;
    const bool selected = i == itemIndex_;
    if (selected) canvas.FillRect(Left + 2, y, Left + Width - 2, y + ItemHeight, ColorTo565(0x800000));
    Text(canvas, Items[static_cast<size_t>(i)], TextFont, Left + 4, y, Left + Width - 2, y + ItemHeight,
         DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, selected ? 0xFFFFFF : TextFont.color);
  }
}

void DlgListBox::MouseDown(DlgMouseButton button, int32_t /*x*/, int32_t y) {
  if (button != DlgMouseButton::Left || ItemHeight <= 0) return;
  // With topIndex_ 3 and ItemHeight 16, y = 40 gives 3 + 38 / 16 = 5. The y >= 2 test is needed
  // because a small negative quotient truncates to 0 and would pick the top row. A press below the
  // last item keeps the selection.
  const int32_t i = topIndex_ + (y - 2) / ItemHeight;
  if (y >= 2 && i < static_cast<int32_t>(Items.size())) SetItemIndex(i);
}

void DlgListBox::MouseUp(DlgMouseButton button, int32_t x, int32_t y) {
  if (itemIndex_ >= 0) DlgControl::MouseUp(button, x, y);
}

void DlgListBox::MouseWheel(int32_t steps) {
  const int32_t most = std::max(0, static_cast<int32_t>(Items.size()) - VisibleRows());
  // Positive steps scroll up. With 10 items and 6 rows the top stays within 0 to 4; the selection
  // does not move and may leave the view.
  topIndex_ = std::clamp(topIndex_ - steps, 0, most);
  Invalidate();
}

void DlgButton::Paint(Surface& canvas) {
  canvas.FillRect(Left, Top, Left + Width, Top + Height, ColorTo565(0xC0C0C0));
  const bool down = Pressed() && MouseInside() && Enabled();
  Frame(canvas, Left, Top, Left + Width, Top + Height, ColorTo565(down ? 0x404040 : 0xFFFFFF),
        ColorTo565(down ? 0xFFFFFF : 0x404040));
  Text(canvas, Caption, TextFont, Left, Top, Left + Width, Top + Height, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
       Enabled() ? TextFont.color : 0x808080);
}

void DlgProgressBar::SetPosition(int32_t position) {
  // std::clamp needs ordered bounds, and Min may be set above Max.
  position = std::clamp(position, std::min(Min, Max), std::max(Min, Max));
  if (position_ == position) return;
  position_ = position;
  Invalidate();
}

void DlgProgressBar::Paint(Surface& canvas) {
  canvas.FillRect(Left, Top, Left + Width, Top + Height, ColorTo565(0xC0C0C0));
  Frame(canvas, Left, Top, Left + Width, Top + Height, ColorTo565(0x808080), ColorTo565(0xFFFFFF));
  if (Max <= Min || Width <= 4) return;
  const int64_t inner = Width - 4;
  // Clamped again, as Min and Max can change after SetPosition. Width 104, range 0 to 200 and
  // position 50 fill 100 * 50 / 200 = 25 pixels; inner is 64 bits wide to keep the product from
  // overflowing.
  const int32_t filled = static_cast<int32_t>(inner * (std::clamp(position_, Min, Max) - Min) / (int64_t{Max} - Min));
  canvas.FillRect(Left + 2, Top + 2, Left + 2 + filled, Top + Height - 2, ColorTo565(0x800000));
}

// ---------------------------------------------------------------- timers

DlgTimer::DlgTimer() { g_timers.push_back(this); }

DlgTimer::~DlgTimer() { g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), this), g_timers.end()); }

// Enabling a running timer starts its interval afresh. Intervals under 1 count as 1 ms.
void DlgTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) due_ = MonotonicMs() + static_cast<uint64_t>(std::max(Interval, 1));
}

void ServeDialogTimers() {
  const uint64_t now = MonotonicMs();
  // A handler may enable, disable or destroy timers: walk a copy, recheck each one.
  const std::vector<DlgTimer*> timers = g_timers;
  for (DlgTimer* t : timers) {
    if (std::find(g_timers.begin(), g_timers.end(), t) == g_timers.end()) continue;
    if (!t->enabled_ || now < t->due_) continue;
    // Rearmed before the handler runs, so a handler that pumps messages does not reenter itself at
    // once, and the timer is not touched afterwards, when it may be gone. Counting from now means
    // that missed ticks are not made up.
    t->due_ = now + static_cast<uint64_t>(std::max(t->Interval, 1));
    if (!t->OnTimer) continue;
    try {
      t->OnTimer();
    } catch (...) {
      // Caught here so that one failing handler does not keep the remaining timers from their
      // turn.
      App().HandleException(std::current_exception());
    }
  }
}

int32_t NextDialogTimerMs() {
  const uint64_t now = MonotonicMs();
  int64_t best = -1;
  for (DlgTimer* t : g_timers) {
    if (!t->enabled_) continue;
    const int64_t left = t->due_ > now ? static_cast<int64_t>(t->due_ - now) : 0;
    if (best < 0 || left < best) best = left;
  }
  return static_cast<int32_t>(best);
}

// ---------------------------------------------------------------- forms

struct DlgForm::Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t width = 0, height = 0;
  bool presented = false;
  bool shapedWindow = false;
  // The order matters: a texture belongs to its renderer, and the renderer to its window.
  ~Window() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

DlgForm::DlgForm() = default;

DlgForm::~DlgForm() {
  for (DlgControl* c : controls_) c->form_ = nullptr;
  DropWindow();
}

void DlgForm::AddControl(DlgControl& control) {
  if (control.form_ == this) return;
  // The form keeps a pointer and does not own the control. The order of adding is the painting
  // order, so later controls lie on top, and it also decides which default button KeyDown finds
  // first.
  controls_.push_back(&control);
  control.form_ = this;
  Invalidate();
}

void DlgForm::Forget(DlgControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  // hot_ and pressed_ must be cleared too, or the next mouse event could reach a destroyed
  // control.
  if (hot_ == control) hot_ = nullptr;
  if (pressed_ == control) pressed_ = nullptr;
}

void DlgForm::SetShape(std::vector<RegionRect> rects) {
  shape_ = std::move(rects);
  ApplyShape();
}

void DlgForm::ApplyShape() {
  shaped_ = false;
  if (window_ == nullptr || window_->window == nullptr || shape_.empty()) return;
  // A shape works only on a window created as shaped; one set on a plain window waits in shape_
  // until the next MakeWindow.
  if (!SDL_IsShapedWindow(window_->window)) return;
  SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, window_->width, window_->height, 32, SDL_PIXELFORMAT_RGBA8888);
  if (mask == nullptr) return;
  SDL_FillRect(mask, nullptr, SDL_MapRGBA(mask->format, 0, 0, 0, 0));
  const Uint32 solid = SDL_MapRGBA(mask->format, 255, 255, 255, 255);
  for (const RegionRect& r : shape_) {
    SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (sr.w > 0 && sr.h > 0) SDL_FillRect(mask, &sr, solid);
  }
  SDL_WindowShapeMode mode;
  // Alpha 128 splits the mask: the 255 inside the rectangles is kept, the 0 elsewhere is cut away.
  mode.mode = ShapeModeBinarizeAlpha;
  mode.parameters.binarizationCutoff = 128;
  const int rc = SDL_SetWindowShape(window_->window, mask, &mode);
  shaped_ = rc == 0;
  SDL_FreeSurface(mask);
}

void DlgForm::MakeWindow() {
  if (!App().Initialized()) App().Initialize();
  const int32_t w = std::max(ClientWidth, 1), h = std::max(ClientHeight, 1);
  if (CentreOnScreen) {
    SDL_Rect bounds{0, 0, 800, 600};
    int display = 0;
    if (g_ownerDisplay != nullptr && g_ownerDisplay->WindowId() != 0)
      if (SDL_Window* owner = SDL_GetWindowFromID(g_ownerDisplay->WindowId())) display = std::max(0, SDL_GetWindowDisplayIndex(owner));
    SDL_GetDisplayBounds(display, &bounds);
    Left = bounds.x + bounds.w / 2 - w / 2;
    Top = bounds.y + bounds.h / 2 - h / 2;
  }
  window_ = std::make_unique<Window>();
  window_->width = w;
  window_->height = h;
  const std::string title = ToUtf8(Caption);
  // Hidden at first; ShowModal shows it after the first Repaint, so no empty window appears.
  const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR |
                      (Bordered ? 0u : static_cast<Uint32>(SDL_WINDOW_BORDERLESS));
  if (!shape_.empty() && !Bordered) {
    window_->window = SDL_CreateShapedWindow(title.c_str(), Left, Top, w, h, flags | SDL_WINDOW_OPENGL);
    window_->shapedWindow = window_->window != nullptr;
  }
  // Also the fallback when no shaped window could be made; the form is then a plain rectangle.
  if (window_->window == nullptr) window_->window = SDL_CreateWindow(title.c_str(), Left, Top, w, h, flags);
  if (window_->window == nullptr) {
    // Copied before the reset, because destroying SDL objects may change the error text.
    const std::string reason = SDL_GetError();
    window_.reset();
    throw Exception("Dialog window cannot be made: " + reason);
  }
  // A shaped window is made for OpenGL from the start: a renderer that had to make it again
  // for OpenGL would lose its shape. Any other window draws in software.
  if (window_->shapedWindow)
    window_->renderer = SDL_CreateRenderer(window_->window, -1, SDL_RENDERER_ACCELERATED);
  if (window_->renderer == nullptr)
    window_->renderer = SDL_CreateRenderer(window_->window, -1, SDL_RENDERER_SOFTWARE);
  if (window_->renderer != nullptr)
    window_->texture = SDL_CreateTexture(window_->renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (window_->texture == nullptr) {
    const std::string reason = SDL_GetError();
    window_.reset();
    throw Exception("Dialog window cannot be drawn: " + reason);
  }
  ApplyShape();
  SDL_SetWindowPosition(window_->window, Left, Top);
}

void DlgForm::DropWindow() {
  window_.reset();
  shaped_ = false;
}

uint32_t DlgForm::WindowId() const {
  return window_ != nullptr && window_->window != nullptr ? SDL_GetWindowID(window_->window) : 0;
}

// Blocks until ModalResult is set and returns it. The form can be shown again afterwards, with a
// new window each time; showing it while it is already showing throws.
int32_t DlgForm::ShowModal() {
  if (showing_) throw Exception("Cannot make a visible window modal");
  ModalResult = mrNone;
  MakeWindow();
  showing_ = true;
  ModalRouting::Enter(this);
  struct Ending {
    DlgForm* form;
    // Runs on exceptions too. SetHot comes first so that the control learns the mouse left; the
    // window goes before Leave, which may send the display back to full screen and focus it.
    ~Ending() {
      form->SetHot(nullptr);
      form->pressed_ = nullptr;
      form->dragging_ = false;
      form->showing_ = false;
      form->DropWindow();
      ModalRouting::Leave(form);
      SDL_SetCursor(SystemCursor(DlgCursor::Default));
    }
  } ending{this};
  FormShow();
  Repaint();
  SDL_ShowWindow(window_->window);
  SDL_RaiseWindow(window_->window);
  FormActivate();
  while (ModalResult == mrNone) {
    if (App().Terminated()) {
      ModalResult = mrCancel;
      break;
    }
    int32_t wait = NextDialogTimerMs();
    // At most 20 ms, also without timers, so that a drag and Terminated are looked at regularly.
    if (wait < 0 || wait > 20) wait = 20;
    App().HandleMessage(wait);
    if (dragging_ && dragOnScreen_) FollowPointer(0, 0);
    ServeDialogTimers();
    if (dirty_ && ModalResult == mrNone) Repaint();
  }
  return ModalResult;
}

void DlgForm::FormPaint(Surface& canvas) { canvas.Fill(ColorTo565(Color)); }

void DlgForm::Repaint() {
  const int32_t w = std::max(ClientWidth, 1), h = std::max(ClientHeight, 1);
  if (canvas_.Width() != w || canvas_.Height() != h) canvas_ = Surface(w, h);
  // Cleared before painting, so an Invalidate made while painting causes another round.
  dirty_ = false;
  FormPaint(canvas_);
  for (DlgControl* c : controls_)
    if (c->Visible()) c->Paint(canvas_);
  if (window_ == nullptr || window_->texture == nullptr) return;
  if (w != window_->width || h != window_->height) return;  // the window keeps the size it was made with
  SDL_UpdateTexture(window_->texture, nullptr, canvas_.Row(0), canvas_.Pitch());
  SDL_RenderClear(window_->renderer);
  SDL_RenderCopy(window_->renderer, window_->texture, nullptr, nullptr);
  SDL_RenderPresent(window_->renderer);
  window_->presented = true;
}

Surface DlgForm::ReadPresented() {
  if (window_ == nullptr || !window_->presented) return Surface();
  Surface out(window_->width, window_->height);
  // Drawn again from the texture, since SDL does not promise to keep the back buffer's content
  // after a present.
  SDL_RenderClear(window_->renderer);
  SDL_RenderCopy(window_->renderer, window_->texture, nullptr, nullptr);
  if (SDL_RenderReadPixels(window_->renderer, nullptr, SDL_PIXELFORMAT_RGB565, out.Row(0), out.Pitch()) != 0)
    return Surface();
  return out;
}

DlgForm::HitArea DlgForm::HitTest(int32_t /*x*/, int32_t /*y*/) const { return HitArea::Client; }

DlgForm::HitArea DlgForm::HitTestPoint(int32_t x, int32_t y) const {
  // A windowed control keeps its area out of the dragging zone, whatever HitTest says there.
  for (const DlgControl* c : controls_)
    if (c->Visible() && c->Windowed() && c->Contains(x, y)) return HitArea::Client;
  return HitTest(x, y);
}

DlgControl* DlgForm::ControlAt(int32_t x, int32_t y) const {
  // Backwards, because the control added last is painted on top. Disabled ones are found too and
  // cover those beneath.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if ((*it)->Visible() && (*it)->Contains(x, y)) return *it;
  return nullptr;
}

void DlgForm::SetHot(DlgControl* control) {
  if (hot_ == control) return;
  DlgControl* old = hot_;
  // Changed before the callbacks, so a handler that gets back here sees the new state.
  hot_ = control;
  if (old != nullptr) {
    old->mouseInside_ = false;
    old->MouseLeave();
  }
  if (control != nullptr) {
    control->mouseInside_ = true;
    control->MouseEnter();
  }
  if (window_ != nullptr) SDL_SetCursor(SystemCursor(control != nullptr ? control->Cursor : DlgCursor::Default));
}

void DlgForm::MouseDown(DlgMouseButton button, int32_t x, int32_t y) {
  DlgControl* c = ControlAt(x, y);
  SetHot(c);
  // Only a form without a system border is moved this way. The test comes before the press, so a
  // control at the grabbed point gets no MouseDown.
  if (button == DlgMouseButton::Left && !Bordered && HitTestPoint(x, y) == HitArea::Caption) {
    // The body drags the window: the grabbed point stays under the pointer.
    dragging_ = true;
    dragLeft_ = Left;
    dragTop_ = Top;
    dragOnScreen_ = PointerOnScreen(WindowId(), grabX_, grabY_);
    if (!dragOnScreen_) {
      grabX_ = x;
      grabY_ = y;
    }
    return;
  }
  if (c == nullptr || !c->Enabled()) return;
  // From here on this control gets the motion and the release, even outside its bounds.
  pressed_ = c;
  if (button == DlgMouseButton::Left) c->pressedLeft_ = true;
  c->MouseDown(button, x - c->Left, y - c->Top);
}

void DlgForm::MouseUp(DlgMouseButton button, int32_t x, int32_t y) {
  if (button == DlgMouseButton::Left && dragging_) {
    if (dragOnScreen_) FollowPointer(x, y);
    dragging_ = false;
    return;
  }
  DlgControl* c = pressed_;
  if (c == nullptr) return;
  if (button == DlgMouseButton::Left) {
    // Cleared before the call below, whose click handler may open another dialog or destroy the
    // control.
    pressed_ = nullptr;
    c->pressedLeft_ = false;
  }
  if (c->Enabled()) c->MouseUp(button, x - c->Left, y - c->Top);
}

void DlgForm::MouseMove(int32_t x, int32_t y) {
  if (dragging_) {
    FollowPointer(x, y);
    return;
  }
  DlgControl* c = pressed_ != nullptr ? pressed_ : ControlAt(x, y);
  if (pressed_ == nullptr) SetHot(c);
  if (c != nullptr && c->Enabled()) c->MouseMove(x - c->Left, y - c->Top);
}

void DlgForm::FollowPointer(int32_t x, int32_t y) {
  // The window follows the pointer's travel since the grab. A motion's own place is relative
  // to where the window was when the event was made, which lags behind the moves already
  // asked for (and a motion that keeps the pointer's place in the window is not reported at
  // all), so on a real screen the X server is asked where the pointer is, also between events.
  int32_t px = x, py = y;
  if (dragOnScreen_ && !PointerOnScreen(WindowId(), px, py)) return;
  // Left 300 grabbed at screen x 350 and a pointer now at 420 give 300 + 420 - 350 = 370.
  const int32_t left = dragLeft_ + px - grabX_, top = dragTop_ + py - grabY_;
  if (left != Left || top != Top) MoveTo(left, top);
}

void DlgForm::MouseWheel(int32_t steps) {
  if (hot_ != nullptr && hot_->Enabled()) hot_->MouseWheel(steps);
}

bool DlgForm::KeyDown(int32_t vk) {
  if (vk != VK_RETURN && vk != VK_ESCAPE) return false;
  for (DlgControl* c : controls_) {
    auto* b = dynamic_cast<DlgButton*>(c);
    if (b == nullptr || !b->Visible() || !b->Enabled()) continue;
    if ((vk == VK_RETURN && b->Default) || (vk == VK_ESCAPE && b->Cancel)) {
      // The search ends with this click, because the handler may have changed controls_.
      b->Click();
      return true;
    }
  }
  return false;
}

// Without a window just the place is kept; MakeWindow uses it unless CentreOnScreen is set.
void DlgForm::MoveTo(int32_t left, int32_t top) {
  Left = left;
  Top = top;
  if (window_ != nullptr && window_->window != nullptr) SDL_SetWindowPosition(window_->window, left, top);
}

void DlgForm::SetCursorPos(int32_t x, int32_t y) { SDL_WarpMouseGlobal(x, y); }

// ---------------------------------------------------------------- popup menu, plain box

namespace {

class MenuForm : public DlgForm {
 public:
  explicit MenuForm(const std::vector<DlgMenuItem>& items) {
    ClosesOnOutsideClick = true;
    CentreOnScreen = false;
    Color = 0xF0F0F0;
    ClientWidth = 120;
    for (const DlgMenuItem& item : items) {
      DlgFont font;
      font.height = -12;
      ClientWidth = std::max(ClientWidth, TextExtent(FontOf(font), item.Caption).X + 32);
    }
    // Three items give 3 * 20 + 4 = 64, with 2 pixels for the frame above and below.
    ClientHeight = static_cast<int32_t>(items.size()) * kRow + 4;
    for (size_t i = 0; i < items.size(); ++i) {
      // Allocated one by one: the form keeps pointers to the rows, which a growing vector of rows
      // would move.
      rows_.push_back(std::make_unique<Row>());
      Row& r = *rows_.back();
      r.Caption = items[i].Caption;
      r.TextFont.height = -12;
      r.Transparent = true;
      r.SetBounds(2, 2 + static_cast<int32_t>(i) * kRow, ClientWidth - 4, kRow);
      // Keeps just the index; PopupMenu runs the item's own handler after the menu has closed.
      r.OnClick = [this, i] {
        chosen_ = static_cast<int32_t>(i);
        Close(mrOk);
      };
      AddControl(r);
    }
  }
  int32_t Chosen() const { return chosen_; }

 protected:
  void FormPaint(Surface& canvas) override {
    canvas.Fill(ColorTo565(Color));
    Frame(canvas, 0, 0, ClientWidth, ClientHeight, ColorTo565(0xFFFFFF), ColorTo565(0x404040));
  }

 private:
  static constexpr int32_t kRow = 20;
  struct Row : DlgLabel {
    void Paint(Surface& canvas) override {
      if (MouseInside()) canvas.FillRect(Left, Top, Left + Width, Top + Height, ColorTo565(0x800000));
      Text(canvas, Caption, TextFont, Left + 16, Top, Left + Width, Top + Height, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
           MouseInside() ? 0xFFFFFF : 0);
    }
    void MouseEnter() override { Invalidate(); }
    void MouseLeave() override { Invalidate(); }
  };
  std::vector<std::unique_ptr<Row>> rows_;
  int32_t chosen_ = -1;
};

class MessageForm : public DlgForm {
 public:
  explicit MessageForm(const std::string& text) {
    text_.Caption = text;
    text_.WordWrap = true;
    text_.Transparent = true;
    text_.TextFont.height = -13;
    text_.SetBounds(16, 16, 288, 64);
    ok_.Caption = "OK";
    // Default and Cancel together let both Enter and Escape press this button; its ModalResult
    // closes the box without a handler.
    ok_.Default = true;
    ok_.Cancel = true;
    ok_.ModalResult = mrOk;
    ok_.SetBounds(122, 92, 76, 26);
    ClientWidth = 320;
    ClientHeight = 132;
    AddControl(text_);
    AddControl(ok_);
  }

 protected:
  void FormPaint(Surface& canvas) override {
    canvas.Fill(ColorTo565(Color));
    Frame(canvas, 0, 0, ClientWidth, ClientHeight, ColorTo565(0xFFFFFF), ColorTo565(0x404040));
  }

 private:
  DlgLabel text_;
  DlgButton ok_;
};

}  // namespace

int32_t PopupMenu(const std::vector<DlgMenuItem>& items, int32_t screenX, int32_t screenY) {
  if (items.empty()) return -1;
  MenuForm menu(items);
  menu.Left = screenX;
  menu.Top = screenY;
  menu.ShowModal();
  const int32_t chosen = menu.Chosen();
  // The menu's window and modal loop are gone by now, so the handler can open dialogs of its own.
  // A menu left without a choice gives -1 and runs nothing.
  if (chosen >= 0 && items[static_cast<size_t>(chosen)].OnClick) items[static_cast<size_t>(chosen)].OnClick();
  return chosen;
}

void GlobalCursorPos(int32_t& x, int32_t& y) {
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  x = gx;
  y = gy;
}

void ShowMessage(const std::string& text) {
  MessageForm box(text);
  box.ShowModal();
}

// ---------------------------------------------------------------- test input

void PushDialogMouseButton(uint32_t windowId, DlgMouseButton button, bool down, int32_t x, int32_t y) {
  // Goes through SDL's queue, so tests take the same way through Route as real input. x and y are
  // relative to the window.
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = windowId;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.button = SdlButtonOf(button);
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void PushDialogMouseMotion(uint32_t windowId, int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowId;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// Unlike the mouse events, this needs a real id: Route matches no form to 0.
void PushDialogWindowClose(uint32_t windowId) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
}

}  // namespace plat
