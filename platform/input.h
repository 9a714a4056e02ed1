// Input devices (the DirectInput component replacement): Windows virtual-key codes, the one
// complete SDL-scancode -> virtual-key table, key names as the Windows key-name table gives
// them ("Space", "Left", "Num 5", "F10"), keyboard state by virtual key, relative mouse
// motion and buttons, joystick axes and buttons, all fed from SDL events through the
// application loop; synthetic events for tests.
//
// TDXInput follows the component the game was written against: Update() takes a snapshot of
// every enabled device, `States` is the union of the devices' state sets. Choices here:
// - Keyboard: a state element is on while any of its (up to three) assigned keys is down
//   (`KeyAssigns`, 36 elements x 3 virtual keys, 0 = empty slot; the 432-byte record layout).
// - Mouse: X/Y/Z are the relative motion (pixels, wheel steps) since the previous Update;
//   button i (0 left, 1 right, 2 middle, 3.. extra) gives isButton1 + i. Motion gives no
//   direction states, so keys keep priority over the mouse in the game's input handler.
// - Joystick: X/Y/Z axes scaled to -RangeX..RangeX (default 1000); beyond DeadZone percent
//   (default 50) they give the direction states; button i gives isButton1 + i.
// - Devices absent on this machine (no joystick) report Exists() false; enabling one raises
//   EDXInputError as the original raised when the device could not be acquired.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/exception.h"

union SDL_Event;

namespace plat {

ZV_DECLARE_EXCEPTION(EDXInputError, Exception);

// Windows virtual-key codes.
enum : int32_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
  VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
  // '0'..'9' = 0x30..0x39, 'A'..'Z' = 0x41..0x5A
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_SLEEP = 0x5F,
  VK_NUMPAD0 = 0x60, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5,
  VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9,
  VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11,
  VK_F12, VK_F13, VK_F14, VK_F15, VK_F16, VK_F17, VK_F18, VK_F19, VK_F20, VK_F21, VK_F22,
  VK_F23, VK_F24,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4, VK_RMENU = 0xA5,
  VK_BROWSER_BACK = 0xA6, VK_BROWSER_FORWARD = 0xA7, VK_BROWSER_REFRESH = 0xA8,
  VK_BROWSER_STOP = 0xA9, VK_BROWSER_SEARCH = 0xAA, VK_BROWSER_FAVORITES = 0xAB,
  VK_BROWSER_HOME = 0xAC, VK_VOLUME_MUTE = 0xAD, VK_VOLUME_DOWN = 0xAE, VK_VOLUME_UP = 0xAF,
  VK_MEDIA_NEXT_TRACK = 0xB0, VK_MEDIA_PREV_TRACK = 0xB1, VK_MEDIA_STOP = 0xB2,
  VK_MEDIA_PLAY_PAUSE = 0xB3, VK_LAUNCH_MAIL = 0xB4, VK_LAUNCH_MEDIA_SELECT = 0xB5,
  VK_LAUNCH_APP1 = 0xB6, VK_LAUNCH_APP2 = 0xB7,
  VK_OEM_1 = 0xBA,       // ;:
  VK_OEM_PLUS = 0xBB,    // =+
  VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,       // /?
  VK_OEM_3 = 0xC0,       // `~
  VK_OEM_4 = 0xDB,       // [{
  VK_OEM_5 = 0xDC,       // \|
  VK_OEM_6 = 0xDD,       // ]}
  VK_OEM_7 = 0xDE,       // '"
  VK_OEM_102 = 0xE2,     // the extra key of 102-key keyboards
};

// Virtual key of an SDL scancode (SDL_Scancode value); 0 when the key has none.
int32_t ScancodeToVK(int32_t scancode);
// A scancode giving `vk` (for synthetic events); 0 (SDL_SCANCODE_UNKNOWN) when none.
int32_t VKToScancode(int32_t vk);
// The key's name as the Windows key-name table gives it in English ("Space", "Left",
// "Num 5", "F10", "A", "Shift"); "" for codes without a name.
std::string KeyName(int32_t vk);

// Puts device events into SDL's queue, as the hardware would report them, so tests run the
// whole path (loop -> handlers -> TDXInput). Need Application::Initialize.
void PushKeyEvent(int32_t vk, bool down);
void PushMouseMotion(int32_t dx, int32_t dy);
// Motion of the pointer over the window `windowId` to (x, y) in window pixels.
void PushPointerMotion(uint32_t windowId, int32_t x, int32_t y, int32_t dx, int32_t dy);
// True while the pointer is grabbed for relative motion (a full-screen window has the focus).
bool PointerGrabbed();
void PushMouseButton(int32_t button, bool down);  // 0 left, 1 right, 2 middle

// Key events for the forms' key handlers (VCL OnKeyDown/OnKeyUp shape).
enum : uint32_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
struct KeyEvent {
  int32_t vk = 0;
  bool down = false;
  bool repeat = false;
  uint32_t shift = 0;  // ss* flags
};
// True when `e` is a key event; fills `out`.
bool TranslateKeyEvent(const SDL_Event& e, KeyEvent& out);

// Held around the start of the window system's video (plat::App().Initialize). The game
// reads keys, never composed text, so the X input method it opens there needs no compose
// table: parsing the locale's one (half a megabyte for UTF-8 locales) would be the most
// costly step of the start-up, and a compose sequence in progress would swallow the keys
// that make it. A compose file the player chose (XCOMPOSEFILE) is left alone. Without a
// session bus and without the tool that would start one, the bus is not looked for (that
// look-up forks the whole process only to fail). The environment is as before once the
// guard goes, so programs the game starts see the player's settings.
class InputMethodStartGuard {
 public:
  InputMethodStartGuard();
  ~InputMethodStartGuard();
  InputMethodStartGuard(const InputMethodStartGuard&) = delete;
  InputMethodStartGuard& operator=(const InputMethodStartGuard&) = delete;

 private:
  bool composeSet_ = false;
  bool busSet_ = false;
};

// The input state elements, in the order of the 5-byte set: bit 0 up .. bit 3 right,
// bit 4 button 1 .. bit 35 button 32.
enum TDXInputState : uint8_t {
  isUp, isDown, isLeft, isRight,
  isButton1, isButton2, isButton3, isButton4, isButton5, isButton6, isButton7, isButton8,
  isButton9, isButton10, isButton11, isButton12, isButton13, isButton14, isButton15,
  isButton16, isButton17, isButton18, isButton19, isButton20, isButton21, isButton22,
  isButton23, isButton24, isButton25, isButton26, isButton27, isButton28, isButton29,
  isButton30, isButton31, isButton32,
};
constexpr int32_t kInputStateCount = 36;
constexpr TDXInputState ButtonState(int32_t i) {  // i = 0 -> isButton1
  return static_cast<TDXInputState>(isButton1 + i);
}

// Set of TDXInputState.
class TDXInputStates {
 public:
  constexpr TDXInputStates() = default;
  constexpr TDXInputStates(std::initializer_list<TDXInputState> s) {
    for (auto e : s) bits_ |= Bit(e);
  }
  constexpr bool Contains(TDXInputState s) const { return (bits_ & Bit(s)) != 0; }
  constexpr void Include(TDXInputState s) { bits_ |= Bit(s); }
  constexpr void Exclude(TDXInputState s) { bits_ &= ~Bit(s); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Clear() { bits_ = 0; }
  constexpr uint64_t Bits() const { return bits_; }
  static constexpr TDXInputStates FromBits(uint64_t b) {
    TDXInputStates s;
    s.bits_ = b & ((uint64_t{1} << kInputStateCount) - 1);
    return s;
  }
  // The 5-byte stored form.
  std::array<uint8_t, 5> ToBytes() const;
  static TDXInputStates FromBytes(const uint8_t* b5);
  constexpr TDXInputStates operator|(TDXInputStates o) const { return FromBits(bits_ | o.bits_); }
  constexpr TDXInputStates operator&(TDXInputStates o) const { return FromBits(bits_ & o.bits_); }
  constexpr TDXInputStates operator-(TDXInputStates o) const { return FromBits(bits_ & ~o.bits_); }
  TDXInputStates& operator|=(TDXInputStates o) { bits_ |= o.bits_; return *this; }
  friend constexpr bool operator==(TDXInputStates, TDXInputStates) = default;

 private:
  static constexpr uint64_t Bit(TDXInputState s) { return uint64_t{1} << static_cast<int>(s); }
  uint64_t bits_ = 0;
};

// 36 elements x 3 virtual keys, 0 = empty: the record layout of the stored assignments.
using TKeyAssign = std::array<int32_t, 3>;
using TKeyAssignList = std::array<TKeyAssign, kInputStateCount>;
static_assert(sizeof(TKeyAssignList) == 432, "the stored record is 432 bytes");

class TDXInput;

class TDXCustomInput {
 public:
  virtual ~TDXCustomInput() = default;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v) { enabled_ = v; }
  const TDXInputStates& States() const { return states_; }

 protected:
  bool enabled_ = false;
  TDXInputStates states_;
};

class TDXKeyboard : public TDXCustomInput {
 public:
  TDXKeyboard();
  // Snapshot of the key state by virtual key, taken at the last Update.
  bool Keys(int32_t vk) const { return vk >= 0 && vk < 256 && keys_[vk]; }
  TKeyAssignList KeyAssigns{};
  // Pressed keys right now (between Updates), as events reported them.
  bool LiveKey(int32_t vk) const { return vk >= 0 && vk < 256 && live_[vk]; }

 private:
  friend class TDXInput;
  void Update();
  void HandleKey(int32_t vk, bool down);
  void ReleaseAll();
  std::array<bool, 256> keys_{};
  std::array<bool, 256> live_{};
  // Pressed since the last Update: a tap shorter than one tick is still seen once.
  std::array<bool, 256> pressed_{};
};

class TDXMouse : public TDXCustomInput {
 public:
  int32_t X() const { return x_; }  // motion since the previous Update
  int32_t Y() const { return y_; }
  int32_t Z() const { return z_; }  // wheel steps
  bool Buttons(int32_t i) const { return i >= 0 && i < 8 && buttons_[i]; }
  // The pointer's place over a window, in window pixels, once it has moved there; none while
  // the pointer is grabbed (full screen), where only the motion counts.
  bool HasPosition() const { return hasPosition_; }
  int32_t PositionX() const { return posX_; }
  int32_t PositionY() const { return posY_; }

 private:
  friend class TDXInput;
  void Update();
  bool hasPosition_ = false;
  int32_t posX_ = 0, posY_ = 0;
  int32_t x_ = 0, y_ = 0, z_ = 0;
  int32_t accX_ = 0, accY_ = 0, accZ_ = 0;
  std::array<bool, 8> buttons_{};
  std::array<bool, 8> liveButtons_{};
  // Pressed since the last poll: a click shorter than one tick still counts once.
  std::array<bool, 8> pressedButtons_{};
};

class TDXJoystick : public TDXCustomInput {
 public:
  TDXJoystick();
  ~TDXJoystick() override;
  TDXJoystick(const TDXJoystick&) = delete;
  TDXJoystick& operator=(const TDXJoystick&) = delete;
  bool Exists() const;  // a joystick is attached (or a synthetic one was attached)
  void SetEnabled(bool v) override;  // EDXInputError when enabling without a joystick
  int32_t X() const { return axes_[0]; }
  int32_t Y() const { return axes_[1]; }
  int32_t Z() const { return axes_[2]; }
  bool Buttons(int32_t i) const { return i >= 0 && i < 32 && buttons_[i]; }
  int32_t RangeX = 1000, RangeY = 1000, RangeZ = 1000;
  int32_t DeadZoneX = 50, DeadZoneY = 50, DeadZoneZ = 50;  // percent of the range

 private:
  friend class TDXInput;
  void Update();
  void Open(int32_t deviceIndex);
  void Close();
  void* handle_ = nullptr;  // SDL_Joystick*
  int32_t instanceId_ = -1;
  bool synthetic_ = false;
  std::array<int32_t, 3> axes_{};
  std::array<int32_t, 3> liveAxes_{};  // raw -32768..32767
  std::array<bool, 32> buttons_{};
  std::array<bool, 32> liveButtons_{};
  std::array<bool, 32> pressedButtons_{};
};

class TDXInput {
 public:
  // Registers with the application loop for key, mouse and joystick events and opens the
  // first joystick when one is attached. The keyboard and mouse start enabled, the joystick
  // enabled when it exists.
  TDXInput();
  ~TDXInput();
  TDXInput(const TDXInput&) = delete;
  TDXInput& operator=(const TDXInput&) = delete;

  TDXKeyboard Keyboard;
  TDXMouse Mouse;
  TDXJoystick Joystick;

  // Snapshots every enabled device and rebuilds States.
  void Update();
  const TDXInputStates& States() const { return states_; }
  // When true (default) input is ignored while the application is not active.
  bool ActiveOnly = true;

  // Feeds one SDL event (the application loop does this); true when it was input.
  bool HandleEvent(const SDL_Event& e);

  // Synthetic input for tests (as if the device had reported it).
  void InjectKey(int32_t vk, bool down);
  void InjectMouseMotion(int32_t dx, int32_t dy);
  void InjectMouseWheel(int32_t dz);
  void InjectMouseButton(int32_t button, bool down);
  void AttachSyntheticJoystick();
  void InjectJoystickAxis(int32_t axis, int32_t raw);  // raw -32768..32767
  void InjectJoystickButton(int32_t button, bool down);

 private:
  int32_t handlerId_ = -1;
  int32_t activationId_ = -1;
  TDXInputStates states_;
};

}  // namespace plat
