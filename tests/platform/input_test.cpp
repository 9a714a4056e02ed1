/*
 * Exercises keyboard, mouse and joystick input, key names and scancode mapping, and the
 * environment changes made while the input method starts. Two routes feed the input tests: the
 * Push functions post events that App().ProcessMessages() must deliver, while the Inject methods
 * act on the input object directly. Either way the results become readable only after
 * input.Update(), which takes the snapshot that States(), Keys() and the mouse and joystick
 * readers report. The application object and the process environment outlive a single test, so the
 * fixture resets the former and ScopedEnv restores the latter.
 */
#include "platform/input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/support/temp_dir.h"

namespace {

using namespace plat;

TEST(KeyNames, WindowsNamesOfTheKeysTheGameUses) {
  struct Case {
    int32_t vk;
    const char* name;
  };
  // The last two rows set the rule for codes without a name: both 0 and 0xFF give an empty string.
  const Case cases[] = {
      {VK_SPACE, "Space"},  {VK_LEFT, "Left"},     {VK_UP, "Up"},        {VK_RIGHT, "Right"},
      {VK_DOWN, "Down"},    {VK_SHIFT, "Shift"},   {VK_CONTROL, "Ctrl"}, {VK_MENU, "Alt"},
      {VK_ESCAPE, "Esc"},   {VK_RETURN, "Enter"},  {VK_F1, "F1"},        {VK_F10, "F10"},
      {VK_F12, "F12"},      {VK_NUMPAD5, "Num 5"}, {VK_PAUSE, "Pause"},  {VK_DELETE, "Delete"},
      {'A', "A"},           {'7', "7"},            {VK_PRIOR, "Page Up"}, {VK_MULTIPLY, "Num *"},
      {VK_OEM_MINUS, "-"},  {VK_BACK, "Backspace"}, {0, ""},             {0xFF, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.vk), c.name) << c.vk;
}

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
 public:
  // A null value means the variable is to be unset during the test, which differs from setting it
  // to an empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the change, because the pointer from getenv may
    // no longer be valid once setenv or unsetenv has run.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // Objects for the same variable may be nested: they are destroyed in reverse order, so the
  // outermost one runs last and puts back the value from before the test.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do. The value
  // needs no such care, since setenv copies it.
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps an unset variable (nullopt) apart from one set to an empty string, so the tests can tell a
// removed variable from a blanked one.
std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

// While the video starts, the input method gets an empty compose table and, with no session
// bus to be had, no bus look-up; afterwards programs the game starts see the player's
// environment, and a compose file or bus the player named is never replaced.
TEST(InputMethodStart, ChangesTheEnvironmentOnlyWhileHeldAndNeverThePlayersSettings) {
  ScopedEnv noCompose("XCOMPOSEFILE", nullptr);
  ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // The runtime folder does not exist and PATH leads to no programs, so a bus can be neither found
  // nor started. The address expected below is built from this folder: "unix:path=" plus the
  // folder plus "/bus".
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent-zv-runtime");
  ScopedEnv path("PATH", "/nonexistent-zv-bin");
  {
    // The inner block ends the guard's life before the checks that follow, which need its
    // destructor to have run.
    const InputMethodStartGuard guard;
    EXPECT_EQ(Env("XCOMPOSEFILE"), "/dev/null");
    EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent-zv-runtime/bus");
  }
  EXPECT_EQ(Env("XCOMPOSEFILE"), std::nullopt);
  EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), std::nullopt);

  // These stack on the two objects above that unset the same variables, so the guard now meets
  // values that are already set.
  ScopedEnv chosen("XCOMPOSEFILE", "/home/player/.XCompose-mine");
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
  {
    const InputMethodStartGuard guard;
    EXPECT_EQ(Env("XCOMPOSEFILE"), "/home/player/.XCompose-mine");
    EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");
  }
  EXPECT_EQ(Env("XCOMPOSEFILE"), "/home/player/.XCompose-mine");
  EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");
}

// A tool that can start a session bus on demand keeps the look-up as it was.
TEST(InputMethodStart, LeavesTheBusLookUpWhenABusCanBeStarted) {
  zvtest::TempDir dir;
  const std::string tool = dir / "dbus-launch";
  // A link to /bin/true is enough: an executable with the right name is on the PATH, and no bus
  // would be started even if it were run.
  ASSERT_EQ(::symlink("/bin/true", tool.c_str()), 0);
  ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent-zv-runtime");
  ScopedEnv path("PATH", dir.Path().c_str());
  const InputMethodStartGuard guard;
  EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), std::nullopt);
}

TEST(ScancodeTable, EveryKeyOfTheDefaultAssignmentsHasAScancodeThatMapsBack) {
  const int32_t keys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SPACE, VK_SHIFT, 'P', VK_F8, VK_F10,
                          VK_F12, VK_F9, VK_F2, VK_F3, VK_F7, VK_ESCAPE, VK_F1, VK_RETURN, '1', '2', '3',
                          '8', '9', '7'};
  // Goes from key to scancode and back. Zero stands for "no scancode", so it is ruled out first;
  // otherwise the way back would be tested with a meaningless code.
  for (int32_t vk : keys) {
    const int32_t sc = VKToScancode(vk);
    ASSERT_NE(sc, 0) << vk;
    EXPECT_EQ(ScancodeToVK(sc), vk) << vk;
  }
}

TEST(ScancodeTable, CoversLettersDigitsFunctionKeysAndKeypad) {
  // Works the other way round from the test above: it gathers each nonzero key that scancodes 0 to
  // 511 lead to, then looks for the required keys in that set.
  std::set<int32_t> seen;
  for (int32_t sc = 0; sc < 512; ++sc)
    if (int32_t vk = ScancodeToVK(sc)) seen.insert(vk);
  for (int32_t vk = 'A'; vk <= 'Z'; ++vk) EXPECT_TRUE(seen.count(vk)) << vk;
  for (int32_t vk = '0'; vk <= '9'; ++vk) EXPECT_TRUE(seen.count(vk)) << vk;
  for (int32_t vk = VK_F1; vk <= VK_F24; ++vk) EXPECT_TRUE(seen.count(vk)) << vk;
  for (int32_t vk = VK_NUMPAD0; vk <= VK_DIVIDE; ++vk) {
    // VK_SEPARATOR lies inside the keypad range between VK_NUMPAD0 and VK_DIVIDE, but no scancode
    // is required to give it.
    if (vk == VK_SEPARATOR) continue;
    EXPECT_TRUE(seen.count(vk)) << vk;
  }
  for (int32_t vk : {VK_OEM_1, VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD, VK_OEM_2, VK_OEM_3,
                     VK_OEM_4, VK_OEM_5, VK_OEM_6, VK_OEM_7, VK_OEM_102, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL,
                     VK_SNAPSHOT, VK_INSERT, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_TAB, VK_BACK})
    EXPECT_TRUE(seen.count(vk)) << vk;
  EXPECT_EQ(ScancodeToVK(0), 0);
}

TEST(InputStates, SetOperationsAndTheFiveByteForm) {
  TDXInputStates s{isUp, isButton1, isButton32};
  EXPECT_TRUE(s.Contains(isUp));
  EXPECT_FALSE(s.Contains(isDown));
  const auto bytes = s.ToBytes();
  EXPECT_EQ(bytes[0], 0x11);  // bit 0 up, bit 4 button 1
  // Bit n is stored in byte n / 8 at position n % 8: 35 gives byte 4, position 3, which is 0x08.
  EXPECT_EQ(bytes[4], 0x08);  // bit 35 button 32
  EXPECT_EQ(TDXInputStates::FromBytes(bytes.data()), s);
  s.Exclude(isUp);
  EXPECT_EQ(s, (TDXInputStates{isButton1, isButton32}));
  // The argument counts from zero while the names count from one; buttons begin at ordinal 4, so 4
  // + 12 = 16.
  EXPECT_EQ(ButtonState(12), isButton13);  // Enter's element, ordinal 16
  EXPECT_EQ(static_cast<int>(isButton13), 16);
  EXPECT_TRUE(TDXInputStates{}.Empty());
  EXPECT_EQ((TDXInputStates{isUp, isLeft} - TDXInputStates{isUp}), TDXInputStates{isLeft});
}

// Gives each test a new TDXInput with a small, known key assignment. The application is shared, so
// SetUp makes it active again, as a test may leave it otherwise, and handles pending messages
// before the test posts its own.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App().Initialize();
    App().SetActive(true);
    App().ProcessMessages();
    // An element takes up to three keys, with 0 filling the unused places. Two are given here so
    // that a test can pass the hold from one to the other.
    input.Keyboard.KeyAssigns[isUp] = {VK_UP, 'W', 0};
    input.Keyboard.KeyAssigns[isLeft] = {VK_LEFT, 0, 0};
    input.Keyboard.KeyAssigns[isButton1] = {VK_SPACE, 0, 0};
    input.Keyboard.KeyAssigns[isButton2] = {VK_SHIFT, 0, 0};
  }
  TDXInput input;
};

TEST_F(InputTest, KeysGiveTheirAssignedStatesThroughTheWholeEventPath) {
  PushKeyEvent('W', true);
  App().ProcessMessages();
  input.Update();
  EXPECT_EQ(input.States(), TDXInputStates{isUp});
  EXPECT_TRUE(input.Keyboard.Keys('W'));
  // Both events are handled before one Update: the element must stay set because VK_UP is down by
  // the time 'W' is released.
  PushKeyEvent(VK_UP, true);  // second key of the same element
  PushKeyEvent('W', false);
  App().ProcessMessages();
  input.Update();
  EXPECT_EQ(input.States(), TDXInputStates{isUp});
  PushKeyEvent(VK_UP, false);
  App().ProcessMessages();
  input.Update();
  EXPECT_TRUE(input.States().Empty());
}

TEST_F(InputTest, EitherShiftKeyHoldsTheGenericShift) {
  PushKeyEvent(VK_LSHIFT, true);
  PushKeyEvent(VK_RSHIFT, true);
  App().ProcessMessages();
  input.Update();
  PushKeyEvent(VK_LSHIFT, false);
  App().ProcessMessages();
  input.Update();
  EXPECT_TRUE(input.Keyboard.Keys(VK_SHIFT));  // right one still down
  EXPECT_TRUE(input.Keyboard.Keys(VK_RSHIFT));
  EXPECT_FALSE(input.Keyboard.Keys(VK_LSHIFT));
  EXPECT_TRUE(input.States().Contains(isButton2));
  PushKeyEvent(VK_RSHIFT, false);
  App().ProcessMessages();
  input.Update();
  EXPECT_FALSE(input.Keyboard.Keys(VK_SHIFT));
}

TEST_F(InputTest, UpdateTakesASnapshotSoAPressBetweenUpdatesIsSeen) {
  input.InjectKey(VK_SPACE, true);
  EXPECT_FALSE(input.States().Contains(isButton1));  // not before Update
  input.Update();
  EXPECT_TRUE(input.States().Contains(isButton1));
  input.InjectKey(VK_SPACE, false);
  EXPECT_TRUE(input.Keyboard.Keys(VK_SPACE));  // the snapshot stays until the next Update
  input.Update();
  EXPECT_FALSE(input.Keyboard.Keys(VK_SPACE));
}

// A tap on a touchpad presses and releases within one tick; polling only the live state
// would lose the click.
TEST_F(InputTest, AClickOrTapShorterThanOnePollIsSeenByOnePoll) {
  PushMouseButton(0, true);
  PushMouseButton(0, false);
  App().ProcessMessages();
  input.Update();
  EXPECT_TRUE(input.Mouse.Buttons(0));
  EXPECT_TRUE(input.States().Contains(isButton1));
  // No event arrives in between, so the remembered press must be used up by the first Update and
  // not reported twice.
  input.Update();
  EXPECT_FALSE(input.Mouse.Buttons(0));
  // The same for a key: one poll sees it down, the next sees it released.
  input.InjectKey(VK_SPACE, true);
  input.InjectKey(VK_SPACE, false);
  input.Update();
  EXPECT_TRUE(input.States().Contains(isButton1));
  input.Update();
  EXPECT_FALSE(input.Keyboard.Keys(VK_SPACE));
}

// Over a window the pointer also has a place (the window's picture pixels); motion that
// names no window, or motion while the pointer is grabbed, has none.
TEST_F(InputTest, ThePointerHasAPlaceOnlyOverAWindowThatDoesNotGrabIt) {
  Display window;
  window.Open(DisplayMode{});
  App().ProcessMessages();
  ASSERT_FALSE(PointerGrabbed()) << "a window leaves the pointer free";
  struct Case {
    uint32_t windowId;
    int32_t x, y;
    bool hasPosition;
    int32_t wantX, wantY;
  };
  const Case Cases[] = {
      {0, 10, 10, false, 0, 0},
      {window.WindowId(), 123, 456, true, 123, 456},
      {window.WindowId(), 5, 7, true, 5, 7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.x);
    // The last two arguments are the relative motion. X() must be 1 in each round, which also
    // shows that motion does not add up across updates.
    PushPointerMotion(C.windowId, C.x, C.y, 1, 1);
    App().ProcessMessages();
    input.Update();
    EXPECT_EQ(input.Mouse.HasPosition(), C.hasPosition);
    EXPECT_EQ(input.Mouse.X(), 1) << "the motion counts either way";
    if (C.hasPosition) {
      EXPECT_EQ(input.Mouse.PositionX(), C.wantX);
      EXPECT_EQ(input.Mouse.PositionY(), C.wantY);
    }
  }
  window.Close();
  App().ProcessMessages();
}

TEST_F(InputTest, MouseMotionIsRelativeSinceTheLastUpdate) {
  // Motions between two updates are summed: 5 + 2 = 7 across and -3 + 1 = -2 down.
  PushMouseMotion(5, -3);
  PushMouseMotion(2, 1);
  PushMouseButton(1, true);
  App().ProcessMessages();
  input.Update();
  EXPECT_EQ(input.Mouse.X(), 7);
  EXPECT_EQ(input.Mouse.Y(), -2);
  EXPECT_TRUE(input.Mouse.Buttons(1));
  EXPECT_TRUE(input.States().Contains(isButton2));  // right button
  EXPECT_FALSE(input.States().Contains(isLeft));    // motion gives no direction states
  input.Update();
  EXPECT_EQ(input.Mouse.X(), 0);
  EXPECT_EQ(input.Mouse.Y(), 0);
  // Button 1 was never released, so the empty states below show that disabling the mouse hides a
  // held button as well as new motion.
  input.Mouse.SetEnabled(false);
  input.InjectMouseMotion(4, 4);
  input.Update();
  EXPECT_EQ(input.Mouse.X(), 0);
  EXPECT_TRUE(input.States().Empty());
}

TEST_F(InputTest, JoystickAxesBeyondTheDeadZoneGiveDirections) {
  // Without a device, enabling must throw; a synthetic joystick then takes its place so the rest
  // runs on machines with or without one.
  if (!input.Joystick.Exists()) {
    EXPECT_THROW(input.Joystick.SetEnabled(true), EDXInputError);
    input.AttachSyntheticJoystick();
  }
  input.Joystick.SetEnabled(true);
  struct Case {
    int32_t x, y;
    TDXInputStates states;
  };
  // Half the axis range is about 16384, so 16000 gives no direction and -20000 does. Axes keep
  // their last value, which is why the loop sets both for each row.
  const Case cases[] = {
      {0, 0, {}},
      {-32768, 0, {isLeft}},
      {32767, 32767, {isRight, isDown}},
      {16000, -16000, {}},  // inside half the range
      {0, -20000, {isUp}},
  };
  for (const auto& c : cases) {
    input.InjectJoystickAxis(0, c.x);
    input.InjectJoystickAxis(1, c.y);
    input.Update();
    EXPECT_EQ(input.Joystick.States(), c.states) << c.x << "," << c.y;
  }
  EXPECT_EQ(input.Joystick.X(), 0);
  // The last row is still in effect. Raw values are scaled to thousandths of the range with
  // integer division, so -20000 becomes -610.
  EXPECT_EQ(input.Joystick.Y(), -20000 * 1000 / 32767);
  input.InjectJoystickButton(3, true);
  input.Update();
  EXPECT_TRUE(input.States().Contains(isButton4));
  // The up direction and button 4 are still held here, so the empty result comes from disabling
  // alone.
  input.Joystick.SetEnabled(false);
  input.Update();
  EXPECT_TRUE(input.Joystick.States().Empty());
}

TEST_F(InputTest, LosingTheFocusReleasesHeldKeysAndSilencesInput) {
  input.InjectKey(VK_LEFT, true);
  input.Update();
  EXPECT_TRUE(input.States().Contains(isLeft));
  // No release event is sent for VK_LEFT; losing the focus itself has to clear it. Merely hiding
  // the input while inactive would let the key reappear after SetActive(true).
  App().SetActive(false);
  input.Update();
  EXPECT_TRUE(input.States().Empty());
  App().SetActive(true);
  input.Update();
  EXPECT_TRUE(input.States().Empty());  // the key went up while the window was away
}

TEST_F(InputTest, DisabledKeyboardGivesNothing) {
  input.InjectKey(VK_SPACE, true);
  // The key is already down when the keyboard is disabled, so the next Update must drop a held key
  // too, from both the states and the key snapshot.
  input.Keyboard.SetEnabled(false);
  input.Update();
  EXPECT_TRUE(input.States().Empty());
  EXPECT_FALSE(input.Keyboard.Keys(VK_SPACE));
}

}  // namespace
