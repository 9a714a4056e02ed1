/*
 * Turns SDL events into per-tick input snapshots, addressed by Windows virtual key. The
 * application loop hands each event to `TDXInput::HandleEvent`, which records live levels, latched
 * presses and accumulated motion in the device objects. `TDXInput::Update` then moves these into
 * the snapshot fields that the getters read and merges the devices' state sets, so callers see new
 * input only after an Update. The Push functions enter the same path through SDL's queue, while
 * the Inject methods write to the device objects directly. The guard at the end adjusts
 * environment variables around the start of video.
 */
#include "platform/input.h"

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/app.h"

namespace plat {

namespace {

// One row of the scancode table. Both lookup directions scan the rows from the top, so where
// several scancodes share a virtual key the row order decides which one the reverse lookup
// returns.
struct ScanVK {
  SDL_Scancode sc;
  int32_t vk;
};

// Every SDL scancode that has a virtual key on a US layout. Keys are placed by position, as
// DirectInput reported them, so assignments do not change with the keyboard layout. The
// modifier keys give the generic VK_SHIFT / VK_CONTROL / VK_MENU that key messages carry;
// the keyboard state also sets the left/right codes.
constexpr ScanVK kScanTable[] = {
    {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_B, 'B'}, {SDL_SCANCODE_C, 'C'}, {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'}, {SDL_SCANCODE_F, 'F'}, {SDL_SCANCODE_G, 'G'}, {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'}, {SDL_SCANCODE_J, 'J'}, {SDL_SCANCODE_K, 'K'}, {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'}, {SDL_SCANCODE_N, 'N'}, {SDL_SCANCODE_O, 'O'}, {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'}, {SDL_SCANCODE_R, 'R'}, {SDL_SCANCODE_S, 'S'}, {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'}, {SDL_SCANCODE_V, 'V'}, {SDL_SCANCODE_W, 'W'}, {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'}, {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'}, {SDL_SCANCODE_3, '3'}, {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'}, {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK}, {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_F1, VK_F1}, {SDL_SCANCODE_F2, VK_F2}, {SDL_SCANCODE_F3, VK_F3},
    {SDL_SCANCODE_F4, VK_F4}, {SDL_SCANCODE_F5, VK_F5}, {SDL_SCANCODE_F6, VK_F6},
    {SDL_SCANCODE_F7, VK_F7}, {SDL_SCANCODE_F8, VK_F8}, {SDL_SCANCODE_F9, VK_F9},
    {SDL_SCANCODE_F10, VK_F10}, {SDL_SCANCODE_F11, VK_F11}, {SDL_SCANCODE_F12, VK_F12},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE}, {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR}, {SDL_SCANCODE_DELETE, VK_DELETE}, {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT}, {SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN}, {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD}, {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1}, {SDL_SCANCODE_KP_2, VK_NUMPAD2}, {SDL_SCANCODE_KP_3, VK_NUMPAD3},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4}, {SDL_SCANCODE_KP_5, VK_NUMPAD5}, {SDL_SCANCODE_KP_6, VK_NUMPAD6},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7}, {SDL_SCANCODE_KP_8, VK_NUMPAD8}, {SDL_SCANCODE_KP_9, VK_NUMPAD9},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102}, {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_F13, VK_F13}, {SDL_SCANCODE_F14, VK_F14}, {SDL_SCANCODE_F15, VK_F15},
    {SDL_SCANCODE_F16, VK_F16}, {SDL_SCANCODE_F17, VK_F17}, {SDL_SCANCODE_F18, VK_F18},
    {SDL_SCANCODE_F19, VK_F19}, {SDL_SCANCODE_F20, VK_F20}, {SDL_SCANCODE_F21, VK_F21},
    {SDL_SCANCODE_F22, VK_F22}, {SDL_SCANCODE_F23, VK_F23}, {SDL_SCANCODE_F24, VK_F24},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE}, {SDL_SCANCODE_HELP, VK_HELP}, {SDL_SCANCODE_MENU, VK_APPS},
    {SDL_SCANCODE_SELECT, VK_SELECT}, {SDL_SCANCODE_STOP, VK_BROWSER_STOP},
    {SDL_SCANCODE_MUTE, VK_VOLUME_MUTE}, {SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP},
    {SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN}, {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR},
    {SDL_SCANCODE_SYSREQ, VK_SNAPSHOT}, {SDL_SCANCODE_CANCEL, VK_CANCEL}, {SDL_SCANCODE_CLEAR, VK_CLEAR},
    {SDL_SCANCODE_PRIOR, VK_PRIOR}, {SDL_SCANCODE_RETURN2, VK_RETURN},
    {SDL_SCANCODE_SEPARATOR, VK_SEPARATOR}, {SDL_SCANCODE_KP_CLEAR, VK_CLEAR},
    {SDL_SCANCODE_LCTRL, VK_CONTROL}, {SDL_SCANCODE_LSHIFT, VK_SHIFT}, {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN}, {SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RALT, VK_MENU}, {SDL_SCANCODE_RGUI, VK_RWIN},
    {SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK}, {SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK},
    {SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP}, {SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE},
    {SDL_SCANCODE_AUDIOMUTE, VK_VOLUME_MUTE}, {SDL_SCANCODE_MEDIASELECT, VK_LAUNCH_MEDIA_SELECT},
    {SDL_SCANCODE_WWW, VK_BROWSER_HOME}, {SDL_SCANCODE_MAIL, VK_LAUNCH_MAIL},
    {SDL_SCANCODE_CALCULATOR, VK_LAUNCH_APP2}, {SDL_SCANCODE_COMPUTER, VK_LAUNCH_APP1},
    {SDL_SCANCODE_AC_SEARCH, VK_BROWSER_SEARCH}, {SDL_SCANCODE_AC_HOME, VK_BROWSER_HOME},
    {SDL_SCANCODE_AC_BACK, VK_BROWSER_BACK}, {SDL_SCANCODE_AC_FORWARD, VK_BROWSER_FORWARD},
    {SDL_SCANCODE_AC_STOP, VK_BROWSER_STOP}, {SDL_SCANCODE_AC_REFRESH, VK_BROWSER_REFRESH},
    {SDL_SCANCODE_AC_BOOKMARKS, VK_BROWSER_FAVORITES}, {SDL_SCANCODE_SLEEP, VK_SLEEP},
};

// A virtual key and its display name. Names are not unique ("Num 5" stands for both VK_CLEAR and
// VK_NUMPAD5), so a name cannot be turned back into one key. Digits and letters have no rows
// because KeyName builds those itself.
struct VKName {
  int32_t vk;
  const char* name;
};

// English names of the Windows key-name table (extended keys by their own names).
constexpr VKName kNames[] = {
    {VK_BACK, "Backspace"}, {VK_TAB, "Tab"}, {VK_CLEAR, "Num 5"}, {VK_RETURN, "Enter"},
    {VK_SHIFT, "Shift"}, {VK_CONTROL, "Ctrl"}, {VK_MENU, "Alt"}, {VK_PAUSE, "Pause"},
    {VK_CAPITAL, "Caps Lock"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"}, {VK_PRIOR, "Page Up"},
    {VK_NEXT, "Page Down"}, {VK_END, "End"}, {VK_HOME, "Home"}, {VK_LEFT, "Left"}, {VK_UP, "Up"},
    {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_SNAPSHOT, "Prnt Scrn"}, {VK_INSERT, "Insert"},
    {VK_DELETE, "Delete"}, {VK_HELP, "Help"}, {VK_LWIN, "Left Windows"}, {VK_RWIN, "Right Windows"},
    {VK_APPS, "Application"}, {VK_SLEEP, "Sleep"},
    {VK_NUMPAD0, "Num 0"}, {VK_NUMPAD1, "Num 1"}, {VK_NUMPAD2, "Num 2"}, {VK_NUMPAD3, "Num 3"},
    {VK_NUMPAD4, "Num 4"}, {VK_NUMPAD5, "Num 5"}, {VK_NUMPAD6, "Num 6"}, {VK_NUMPAD7, "Num 7"},
    {VK_NUMPAD8, "Num 8"}, {VK_NUMPAD9, "Num 9"}, {VK_MULTIPLY, "Num *"}, {VK_ADD, "Num +"},
    {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num Del"}, {VK_DIVIDE, "Num /"},
    {VK_F1, "F1"}, {VK_F2, "F2"}, {VK_F3, "F3"}, {VK_F4, "F4"}, {VK_F5, "F5"}, {VK_F6, "F6"},
    {VK_F7, "F7"}, {VK_F8, "F8"}, {VK_F9, "F9"}, {VK_F10, "F10"}, {VK_F11, "F11"}, {VK_F12, "F12"},
    {VK_F13, "F13"}, {VK_F14, "F14"}, {VK_F15, "F15"}, {VK_F16, "F16"}, {VK_F17, "F17"},
    {VK_F18, "F18"}, {VK_F19, "F19"}, {VK_F20, "F20"}, {VK_F21, "F21"}, {VK_F22, "F22"},
    {VK_F23, "F23"}, {VK_F24, "F24"},
    {VK_NUMLOCK, "Num Lock"}, {VK_SCROLL, "Scroll Lock"},
    {VK_LSHIFT, "Shift"}, {VK_RSHIFT, "Right Shift"}, {VK_LCONTROL, "Ctrl"},
    {VK_RCONTROL, "Right Ctrl"}, {VK_LMENU, "Alt"}, {VK_RMENU, "Right Alt"},
    {VK_OEM_1, ";"}, {VK_OEM_PLUS, "="}, {VK_OEM_COMMA, ","}, {VK_OEM_MINUS, "-"},
    {VK_OEM_PERIOD, "."}, {VK_OEM_2, "/"}, {VK_OEM_3, "`"}, {VK_OEM_4, "["}, {VK_OEM_5, "\\"},
    {VK_OEM_6, "]"}, {VK_OEM_7, "'"}, {VK_OEM_102, "\\"},
};

// Gives the left or right code of a modifier key and 0 for other keys, which HandleEvent takes as
// "no side to track". The Windows keys are absent because the scancode table already gives them
// separate left and right codes.
int32_t SideVK(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    default: return 0;
  }
}

// Full deflection used for scaling. SDL's raw axis reaches -32768 on the negative side, so Update
// clamps to plus or minus this value to make both ends give exactly the full range.
constexpr int32_t kJoystickRaw = 32767;

}  // namespace

int32_t ScancodeToVK(int32_t scancode) {
  for (const auto& e : kScanTable)
    if (e.sc == scancode) return e.vk;
  // HandleKey ignores 0, so an unmapped key leaves the keyboard state unchanged.
  return 0;
}

// Reverse lookup for synthetic events. The side codes need the switch because the table lists
// modifiers under their generic codes only; without it VK_RSHIFT would find no row.
int32_t VKToScancode(int32_t vk) {
  switch (vk) {  // the side codes have their own scancodes
    case VK_LSHIFT: return SDL_SCANCODE_LSHIFT;
    case VK_RSHIFT: return SDL_SCANCODE_RSHIFT;
    case VK_LCONTROL: return SDL_SCANCODE_LCTRL;
    case VK_RCONTROL: return SDL_SCANCODE_RCTRL;
    case VK_LMENU: return SDL_SCANCODE_LALT;
    case VK_RMENU: return SDL_SCANCODE_RALT;
    default: break;
  }
  // The first matching row wins: VK_RETURN gives the main Enter key rather than the keypad's, and
  // VK_SHIFT gives the left Shift.
  for (const auto& e : kScanTable)
    if (e.vk == vk) return e.sc;
  return SDL_SCANCODE_UNKNOWN;
}

std::string KeyName(int32_t vk) {
  // These virtual keys equal the ASCII codes, so 0x41 becomes "A". Lower-case letters must stay
  // out of the test: 'a' is 0x61, which is VK_NUMPAD1.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  for (const auto& n : kNames)
    if (n.vk == vk) return n.name;
  return std::string();
}

// A key without a scancode is pushed as SDL_SCANCODE_UNKNOWN, which maps back to 0 and changes no
// key. The modifier mask stays zero, so TranslateKeyEvent reports no shift flags for a pushed
// event even after a pushed Shift.
void PushKeyEvent(int32_t vk, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(VKToScancode(vk));
  e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
  SDL_PushEvent(&e);
}

// The window id stays 0, which HandleEvent takes as motion without a place: the deltas count, but
// HasPosition() turns false.
void PushMouseMotion(int32_t dx, int32_t dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  SDL_PushEvent(&e);
}

// With a non-zero window id the event also sets the pointer position, unless the pointer is
// grabbed when the event is handled.
void PushPointerMotion(uint32_t windowId, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowId;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  SDL_PushEvent(&e);
}

bool PointerGrabbed() { return SDL_GetRelativeMouseMode() == SDL_TRUE; }

namespace {

// Full screen grabs the pointer and reads only its motion; a window leaves it free and reads
// where it is. Follows the window as it is shown, resized or focused; losing the focus lets go.
void GrabPointerFor(uint32_t windowId, bool focused) {
  // A lost focus or an unknown window id gives a null window, which counts as not full screen and
  // so releases the pointer.
  SDL_Window* w = focused ? SDL_GetWindowFromID(windowId) : nullptr;
  // SDL's desktop full-screen flag contains the SDL_WINDOW_FULLSCREEN bit, so this test matches
  // both kinds of full screen.
  const bool fullScreen = w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
  if (PointerGrabbed() != fullScreen) SDL_SetRelativeMouseMode(fullScreen ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

// Converts the device order to SDL's numbering, the inverse of the mapping in HandleEvent: 0, 1,
// 2, 3 become 1, 3, 2, 4. Change the two together.
void PushMouseButton(int32_t button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.button = static_cast<uint8_t>(button == 0 ? SDL_BUTTON_LEFT : button == 1 ? SDL_BUTTON_RIGHT
                                         : button == 2 ? SDL_BUTTON_MIDDLE : button + 1);
  SDL_PushEvent(&e);
}

// A key event whose scancode has no virtual key still fills `out`, with `vk` 0, but returns false.
// For other event types `out` is left untouched.
bool TranslateKeyEvent(const SDL_Event& e, KeyEvent& out) {
  if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
  out = KeyEvent{};
  out.vk = ScancodeToVK(e.key.keysym.scancode);
  out.down = e.type == SDL_KEYDOWN;
  out.repeat = e.key.repeat != 0;
  // The KMOD masks cover the left and right key of each pair, so the flags do not tell the sides
  // apart.
  const uint16_t mod = e.key.keysym.mod;
  if (mod & KMOD_SHIFT) out.shift |= ssShift;
  if (mod & KMOD_ALT) out.shift |= ssAlt;
  if (mod & KMOD_CTRL) out.shift |= ssCtrl;
  return out.vk != 0;
}

// Stores the low bits first whatever the host's byte order. isRight (bit 3) with isButton5 (bit 8)
// gives 08 01 00 00 00; buttons 29 to 32 land in the low half of the last byte.
std::array<uint8_t, 5> TDXInputStates::ToBytes() const {
  std::array<uint8_t, 5> b{};
  for (int i = 0; i < 5; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(bits_ >> (8 * i));
  return b;
}

// `b5` must point to at least five readable bytes. Each byte is widened before the shift, since
// shifting a 32-bit int by 32 for the last byte would be undefined.
TDXInputStates TDXInputStates::FromBytes(const uint8_t* b5) {
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) v |= static_cast<uint64_t>(b5[i]) << (8 * i);
  // FromBits drops everything above bit 35, so a last byte of F8 is read as 08, which is
  // isButton32 alone.
  return FromBits(v);
}

// ---- keyboard

TDXKeyboard::TDXKeyboard() { enabled_ = true; }

// `live_` follows the key, while `pressed_` is only ever set here. A release leaves the latch
// standing, so a press and release between two Updates still reaches the next snapshot.
void TDXKeyboard::HandleKey(int32_t vk, bool down) {
  if (vk > 0 && vk < 256) {
    live_[static_cast<size_t>(vk)] = down;
    if (down) pressed_[static_cast<size_t>(vk)] = true;
  }
}

// Clears the latches as well as the levels; otherwise a press made just before the focus was lost
// would still appear in the next Update. The snapshot in `keys_` stays until then.
void TDXKeyboard::ReleaseAll() {
  live_.fill(false);
  pressed_.fill(false);
}

void TDXKeyboard::Update() {
  states_.Clear();
  // While disabled, taps are discarded so that they do not surface on enabling. `live_` is kept,
  // so a key still held then shows in the first enabled Update.
  if (!enabled_) {
    keys_.fill(false);
    pressed_.fill(false);
    return;
  }
  for (size_t i = 0; i < keys_.size(); ++i) keys_[i] = live_[i] || pressed_[i];
  // The latches are used up once per Update; left set, a single tap would look like a key held
  // forever.
  pressed_.fill(false);
  // The generic modifier codes follow either side.
  keys_[VK_SHIFT] = keys_[VK_SHIFT] || keys_[VK_LSHIFT] || keys_[VK_RSHIFT];
  keys_[VK_CONTROL] = keys_[VK_CONTROL] || keys_[VK_LCONTROL] || keys_[VK_RCONTROL];
  keys_[VK_MENU] = keys_[VK_MENU] || keys_[VK_LMENU] || keys_[VK_RMENU];
  // With {VK_UP, 'W', 0} assigned to isUp, either key turns the state on. The range test skips the
  // empty slot and keeps out-of-range values in an assignment from indexing past `keys_`.
  for (int32_t s = 0; s < kInputStateCount; ++s)
    for (int32_t vk : KeyAssigns[static_cast<size_t>(s)])
      if (vk > 0 && vk < 256 && keys_[static_cast<size_t>(vk)]) states_.Include(static_cast<TDXInputState>(s));
}

// ---- mouse

void TDXMouse::Update() {
  states_.Clear();
  // Motion gathered while disabled is thrown away, so enabling the mouse does not cause a jump.
  // `liveButtons_` is kept, so a button still held is seen again.
  if (!enabled_) {
    x_ = y_ = z_ = 0;
    accX_ = accY_ = accZ_ = 0;
    buttons_.fill(false);
    pressedButtons_.fill(false);
    return;
  }
  // Takes the sum of all motion since the last Update and restarts the count: events of 3, 4 and
  // -2 give X() 5, and the next Update without motion gives 0.
  x_ = accX_;
  y_ = accY_;
  z_ = accZ_;
  accX_ = accY_ = accZ_ = 0;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i] = liveButtons_[i] || pressedButtons_[i];
  pressedButtons_.fill(false);
  for (int32_t i = 0; i < 8; ++i)
    if (buttons_[static_cast<size_t>(i)]) states_.Include(ButtonState(i));
}

// ---- joystick

TDXJoystick::TDXJoystick() = default;

// When owned by a TDXInput this is the second Close, after the one in that destructor; `handle_`
// is null by then, so the device is not closed twice.
TDXJoystick::~TDXJoystick() { Close(); }

bool TDXJoystick::Exists() const { return handle_ != nullptr || synthetic_; }

// The test comes before the assignment, so `enabled_` keeps its value when this throws. Disabling
// works without a joystick too.
void TDXJoystick::SetEnabled(bool v) {
  if (v && !Exists()) throw EDXInputError("Joystick not found");
  enabled_ = v;
}

// Takes an SDL device index, not an instance id. One device is held at a time, and a failed open
// quietly leaves the joystick absent. `enabled_` is not changed here: the constructor sets it for
// a joystick found at start-up, and otherwise SetEnabled does.
void TDXJoystick::Open(int32_t deviceIndex) {
  if (handle_) return;
  SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
  if (!j) return;
  handle_ = j;
  // Later events name the device by instance id, which stays the same while indexes shift as
  // devices come and go.
  instanceId_ = SDL_JoystickInstanceID(j);
}

// Resets the live values, so a device unplugged with a button held does not leave it down. The
// snapshot fields change at the next Update.
void TDXJoystick::Close() {
  if (handle_) SDL_JoystickClose(static_cast<SDL_Joystick*>(handle_));
  handle_ = nullptr;
  instanceId_ = -1;
  liveAxes_.fill(0);
  liveButtons_.fill(false);
  pressedButtons_.fill(false);
  // An attached synthetic joystick still exists after a real device goes, so it stays enabled.
  if (!synthetic_) enabled_ = false;
}

void TDXJoystick::Update() {
  states_.Clear();
  if (!enabled_ || !Exists()) {
    axes_.fill(0);
    buttons_.fill(false);
    pressedButtons_.fill(false);
    return;
  }
  const int32_t ranges[3] = {RangeX, RangeY, RangeZ};
  const int32_t dead[3] = {DeadZoneX, DeadZoneY, DeadZoneZ};
  for (size_t a = 0; a < 3; ++a) {
    // Widened to 64 bits so that the product with a large range does not overflow 32 bits.
    const int64_t raw = std::clamp(liveAxes_[a], -kJoystickRaw, kJoystickRaw);
    axes_[a] = static_cast<int32_t>(raw * ranges[a] / kJoystickRaw);
    // With the defaults the limit is 1000 * 50 / 100 = 500. Raw 16384 scales to 500 and gives no
    // direction, because the comparisons are strict; raw 20000 scales to 610 and does. A dead zone
    // of 100 turns the directions off, since the axis cannot exceed its range.
    const int64_t limit = static_cast<int64_t>(ranges[a]) * std::clamp(dead[a], 0, 100) / 100;
    // X gives left and right, Y gives up (negative) and down. Z is scaled like the others but has
    // no direction states.
    if (a == 0) {
      if (axes_[a] < -limit) states_.Include(isLeft);
      if (axes_[a] > limit) states_.Include(isRight);
    } else if (a == 1) {
      if (axes_[a] < -limit) states_.Include(isUp);
      if (axes_[a] > limit) states_.Include(isDown);
    }
  }
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i] = liveButtons_[i] || pressedButtons_[i];
  pressedButtons_.fill(false);
  for (int32_t i = 0; i < 32; ++i)
    if (buttons_[static_cast<size_t>(i)]) states_.Include(ButtonState(i));
}

// ---- the input object

TDXInput::TDXInput() {
  // Reuses the joystick subsystem if it is already running. If it cannot be started, the object
  // simply has no joystick; no exception is raised.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) || SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
    if (SDL_NumJoysticks() > 0) Joystick.Open(0);
  }
  // Set directly because SetEnabled(true) would throw on a machine without a joystick.
  Joystick.enabled_ = Joystick.Exists();
  Mouse.enabled_ = true;
  // Both handlers capture `this`, so the object must stay at its address and the destructor must
  // remove them.
  handlerId_ = App().AddEventHandler([this](const SDL_Event& e) {
    HandleEvent(e);
    return false;  // the forms see the same events
  });
  activationId_ = App().AddActivationHandler([this](bool active) {
    // Keys held while the window lost focus would otherwise stay down.
    if (!active) {
      Keyboard.ReleaseAll();
      Mouse.liveButtons_.fill(false);
      Mouse.pressedButtons_.fill(false);
    }
  });
}

// The handlers go first, so no event or activation change can reach the object while it is being
// torn down.
TDXInput::~TDXInput() {
  App().RemoveEventHandler(handlerId_);
  App().RemoveActivationHandler(activationId_);
  Joystick.Close();
}

void TDXInput::Update() {
  Keyboard.Update();
  Mouse.Update();
  Joystick.Update();
  states_ = Keyboard.States() | Mouse.States() | Joystick.States();
  // Tested after the devices have updated, so presses and motion collected while inactive are used
  // up instead of appearing all at once when the application becomes active again.
  if (ActiveOnly && !App().IsActive()) {
    states_.Clear();
    Keyboard.states_.Clear();
    Mouse.states_.Clear();
    Joystick.states_.Clear();
    Keyboard.keys_.fill(false);
    Mouse.x_ = Mouse.y_ = Mouse.z_ = 0;
  }
}

// The result tells whether the event is of an input kind, not whether it changed something: motion
// from a joystick that is not open still returns true. Window events adjust the pointer grab and
// return false.
bool TDXInput::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const auto sc = e.key.keysym.scancode;
      Keyboard.HandleKey(ScancodeToVK(sc), down);
      if (const int32_t side = SideVK(sc)) {
        // The side must be recorded before `other` is worked out. With both Shifts held, releasing
        // the left one first clears VK_SHIFT above; then VK_RSHIFT is found live and VK_SHIFT is
        // set again.
        Keyboard.HandleKey(side, down);
        // The generic code stays down while the other side is held.
        const int32_t generic = ScancodeToVK(sc);
        const bool other = (generic == VK_SHIFT && (Keyboard.LiveKey(VK_LSHIFT) || Keyboard.LiveKey(VK_RSHIFT))) ||
                           (generic == VK_CONTROL && (Keyboard.LiveKey(VK_LCONTROL) || Keyboard.LiveKey(VK_RCONTROL))) ||
                           (generic == VK_MENU && (Keyboard.LiveKey(VK_LMENU) || Keyboard.LiveKey(VK_RMENU)));
        Keyboard.HandleKey(generic, other);
      }
      return true;
    }
    case SDL_MOUSEMOTION:
      Mouse.accX_ += e.motion.xrel;
      Mouse.accY_ += e.motion.yrel;
      // Motion without a window id or under a grab makes the position invalid; the old coordinates
      // stay stored, so HasPosition() must be checked before they are used.
      Mouse.hasPosition_ = e.motion.windowID != 0 && !PointerGrabbed();
      if (Mouse.hasPosition_) {
        Mouse.posX_ = e.motion.x;
        Mouse.posY_ = e.motion.y;
      }
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_SHOWN:
        // A switch between window and full screen that changes the size arrives here, so the grab
        // follows it without a change of focus.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          GrabPointerFor(e.window.windowID, true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          GrabPointerFor(e.window.windowID, false);
          break;
        default:
          break;
      }
      return false;
    case SDL_MOUSEWHEEL:
      Mouse.accZ_ += e.wheel.y;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL numbers left 1, middle 2, right 3; the device order is left, right, middle.
      int32_t b = e.button.button;
      // SDL's extra buttons start at 4 and become index 3 upwards. A button number of 0 would give
      // -1, which the range test below rejects.
      const int32_t index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : b - 1;
      if (index >= 0 && index < 8) InjectMouseButton(index, e.type == SDL_MOUSEBUTTONDOWN);
      return true;
    }
    case SDL_JOYAXISMOTION:
      // Only the opened device counts, and only its first three axes. With no device open the id
      // is -1, which matches no SDL joystick.
      if (e.jaxis.which == Joystick.instanceId_ && e.jaxis.axis < 3)
        Joystick.liveAxes_[e.jaxis.axis] = e.jaxis.value;
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (e.jbutton.which == Joystick.instanceId_ && e.jbutton.button < 32)
        InjectJoystickButton(e.jbutton.button, e.type == SDL_JOYBUTTONDOWN);
      return true;
    case SDL_JOYDEVICEADDED:
      // For this event `which` is a device index, as Open expects; for the removal event below it
      // is an instance id. An attached synthetic joystick counts as existing and keeps a real one
      // from being opened.
      if (!Joystick.Exists()) Joystick.Open(e.jdevice.which);
      return true;
    case SDL_JOYDEVICEREMOVED:
      if (e.jdevice.which == Joystick.instanceId_) Joystick.Close();
      return true;
    default:
      return false;
  }
}

// Bypasses SDL's queue and so takes effect at once, without the loop running. A generic code such
// as VK_SHIFT changes just its own entry; the side codes are left alone.
void TDXInput::InjectKey(int32_t vk, bool down) {
  Keyboard.HandleKey(vk, down);
  switch (vk) {  // a side code also moves the generic one, and the other way round
    // Recomputed from both sides, so VK_SHIFT stays down after one Shift is released while the
    // other is held.
    case VK_LSHIFT: case VK_RSHIFT: Keyboard.HandleKey(VK_SHIFT, Keyboard.LiveKey(VK_LSHIFT) || Keyboard.LiveKey(VK_RSHIFT)); break;
    case VK_LCONTROL: case VK_RCONTROL: Keyboard.HandleKey(VK_CONTROL, Keyboard.LiveKey(VK_LCONTROL) || Keyboard.LiveKey(VK_RCONTROL)); break;
    case VK_LMENU: case VK_RMENU: Keyboard.HandleKey(VK_MENU, Keyboard.LiveKey(VK_LMENU) || Keyboard.LiveKey(VK_RMENU)); break;
    default: break;
  }
}

// Adds to the motion only; the pointer position and HasPosition() stay as they were.
void TDXInput::InjectMouseMotion(int32_t dx, int32_t dy) {
  Mouse.accX_ += dx;
  Mouse.accY_ += dy;
}

void TDXInput::InjectMouseWheel(int32_t dz) { Mouse.accZ_ += dz; }

// Used for real events as well as tests. Only a press sets the latch, so a click shorter than one
// tick reaches the next Update.
void TDXInput::InjectMouseButton(int32_t button, bool down) {
  if (button >= 0 && button < 8) {
    Mouse.liveButtons_[static_cast<size_t>(button)] = down;
    if (down) Mouse.pressedButtons_[static_cast<size_t>(button)] = true;
  }
}

// No SDL device is opened. Without this call or a real joystick, Update zeroes the axes and drops
// injected presses.
void TDXInput::AttachSyntheticJoystick() {
  Joystick.synthetic_ = true;
  Joystick.enabled_ = true;
}

// Stores the raw value, which Update scales. Axes outside 0..2 are ignored.
void TDXInput::InjectJoystickAxis(int32_t axis, int32_t raw) {
  if (axis >= 0 && axis < 3) Joystick.liveAxes_[static_cast<size_t>(axis)] = std::clamp(raw, -32768, 32767);
}

void TDXInput::InjectJoystickButton(int32_t button, bool down) {
  if (button >= 0 && button < 32) {
    Joystick.liveButtons_[static_cast<size_t>(button)] = down;
    if (down) Joystick.pressedButtons_[static_cast<size_t>(button)] = true;
  }
}

namespace {

// Looks for an executable in each PATH directory in turn, without running anything.
bool OnSearchPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    // Without a further colon `substr` takes the whole remainder, so the last directory is tested
    // too before the loop ends.
    const std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry means the current directory: "/a::/b" tries /a, then ".", then /b.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.append("/").append(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// No address in the environment, no bus at its usual place, and nothing that could start one.
bool NoSessionBus(std::string& usualPlace) {
  // A variable that is set counts as the player's choice, even when its value is empty.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return false;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without a runtime directory there is no usual place to name, so the answer is false and the
  // environment stays as it is.
  if (runtime == nullptr || *runtime == '\0') return false;
  // Filled in before the remaining tests, so the caller may use it only when the result is true.
  usualPlace.assign(runtime).append("/bus");
  if (::access(usualPlace.c_str(), F_OK) == 0) return false;
  return !OnSearchPath("dbus-launch");
}

}  // namespace

InputMethodStartGuard::InputMethodStartGuard() {
  // /dev/null reads as an empty compose file. The flag is set only when this guard added the
  // variable, so the destructor never removes a value that was there before.
  if (std::getenv("XCOMPOSEFILE") == nullptr) composeSet_ = ::setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
  std::string usualPlace;
  // Names a socket known to be missing, so a connection attempt fails directly instead of trying
  // to start a bus.
  if (NoSessionBus(usualPlace))
    busSet_ = ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=").append(usualPlace).c_str(), 0) == 0;
}

// Unsetting is enough to restore the environment, because each variable was set here only if it
// had been absent.
InputMethodStartGuard::~InputMethodStartGuard() {
  if (composeSet_) ::unsetenv("XCOMPOSEFILE");
  if (busSet_) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace plat
