/*
 * Drives modal dialogs, their controls and popup menus with synthetic input, and checks clipboard
 * text and tray icon records. A test usually queues events or sets flags from the dialog's show
 * callback; the loop inside ShowModal then delivers them and returns the value given to Close or
 * the result of the button that was clicked. Timers fire from that same loop, so tests use them to
 * look at the state while the dialog is up and to end it. The application object is shared between
 * tests, which is why the fixture drains its messages and restores its flags.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/app.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace {

using plat::DlgMouseButton;

// A dialog with an OK (default) and a Cancel button; a safety timer closes it with 99 so a
// test that expects it to stay open does not hang.
class TestDialog : public plat::DlgForm {
 public:
  // Later tests rely on this layout: OK spans x 20 to 100 and Cancel 200 to 280, both at y 150 to
  // 180, with a gap between them. The label covers x 10 to 290 and y 10 to 110.
  TestDialog() {
    ClientWidth = 300;
    ClientHeight = 200;
    ok.Default = true;
    ok.ModalResult = plat::mrOk;
    ok.SetBounds(20, 150, 80, 30);
    cancel.Cancel = true;
    cancel.ModalResult = plat::mrCancel;
    cancel.SetBounds(200, 150, 80, 30);
    text.SetBounds(10, 10, 280, 100);
    text.Caption = "Text";
    AddControl(text);
    AddControl(ok);
    AddControl(cancel);
    safety.Interval = 400;
    // 99 is the tests' sign that neither a button nor the test itself closed the dialog.
    safety.OnTimer = [this] { Close(99); };
  }
  // With dragByBody set, the form claims every point as caption, so whatever still answers Client
  // is a control that keeps its own clicks.
  HitArea HitTest(int32_t, int32_t) const override { return dragByBody ? HitArea::Caption : HitArea::Client; }
  void FormShow() override {
    shown = true;
    // Enabled only now, so the time limit runs from the showing of the form and not from its
    // construction.
    safety.SetEnabled(true);
    if (onShow) onShow();
  }
  plat::DlgLabel text;
  plat::DlgButton ok, cancel;
  plat::DlgTimer safety;
  bool dragByBody = false;
  bool shown = false;
  // Runs inside ShowModal, when the window id is already valid for addressing mouse events to the
  // dialog.
  std::function<void()> onShow;
};

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::App().Initialize();
    plat::App().ProcessMessages();
  }
  void TearDown() override {
    plat::App().ProcessMessages();
    // Termination makes a modal loop answer Cancel, so a flag left set would spoil the dialogs of
    // later tests.
    plat::App().ResetTerminated();
    plat::App().SetActive(true);
  }
};

TEST_F(DialogsTest, ModalLoopKeepsServingTheWorkersTicks) {
  // A frame timer's worker hands each tick to the main thread and blocks until it ran; the
  // game must go on under a dialog.
  std::atomic<bool> stop{false};
  std::atomic<int> ticks{0};
  // Stays -1 if the closing timer never ran, which also fails the check for more than 5.
  int ticksWhileShown = -1;
  std::thread worker([&] {
    while (!stop) {
      // An exception that left the thread function would end the whole process.
      try {
        plat::RunOnMainThread([&] { ++ticks; });
      } catch (...) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  TestDialog d;
  plat::DlgTimer closer;
  // Closes once the dialog has seen a few ticks served, or after five seconds without them
  // (a loaded machine may be slow, but not that slow).
  closer.Interval = 20;
  int atShow = 0;
  int checks = 0;
  closer.OnTimer = [&] {
    if (ticks - atShow <= 5 && ++checks < 250) return;
    ticksWhileShown = ticks - atShow;
    d.Close(7);
  };
  d.onShow = [&] {
    // The worker starts before the dialog, so ticks served earlier are subtracted.
    atShow = ticks;
    closer.SetEnabled(true);
  };
  EXPECT_EQ(d.ShowModal(), 7);
  stop = true;
  plat::App().ServeUntil([&] { return worker.joinable(); }, 10);
  worker.join();
  EXPECT_GT(ticksWhileShown, 5) << "ticks were not served while the dialog was up";
  EXPECT_FALSE(d.Showing());
  EXPECT_EQ(d.WindowId(), 0u) << "the window goes when the loop ends";
  EXPECT_EQ(plat::ModalDialogDepth(), 0);
}

TEST_F(DialogsTest, EnterAndEscapeClickTheEnabledDefaultAndCancelButtons) {
  struct Case {
    int32_t key;
    bool okEnabled, cancelEnabled;
    int32_t result;
  };
  const Case cases[] = {
      {plat::VK_RETURN, true, true, plat::mrOk},
      {plat::VK_ESCAPE, true, true, plat::mrCancel},
      {plat::VK_RETURN, false, true, 99},  // a disabled default button takes no Enter
      {plat::VK_ESCAPE, true, false, 99},  // nor a disabled cancel button Esc
      {'A', true, true, 99},
  };
  for (const Case& c : cases) {
    TestDialog d;
    d.ok.SetEnabled(c.okEnabled);
    d.cancel.SetEnabled(c.cancelEnabled);
    // The press and release are queued before the loop begins to read input, so no timing is
    // involved.
    d.onShow = [&] {
      plat::PushKeyEvent(c.key, true);
      plat::PushKeyEvent(c.key, false);
    };
    EXPECT_EQ(d.ShowModal(), c.result) << "key " << c.key;
  }
}

TEST_F(DialogsTest, InputWhileModalGoesToTheDialogOnly) {
  int keysSeenByGame = 0;
  // Returning false leaves the event unconsumed; the handler only counts key presses that reach
  // the game.
  const int32_t game = plat::App().AddEventHandler([&](const SDL_Event& e) {
    plat::KeyEvent key;
    if (plat::TranslateKeyEvent(e, key) && key.down) ++keysSeenByGame;
    return false;
  });
  TestDialog d;
  d.onShow = [&] {
    plat::PushKeyEvent('P', true);
    plat::PushDialogMouseButton(0, DlgMouseButton::Left, true, 5, 5);
    plat::PushKeyEvent(plat::VK_RETURN, true);
  };
  EXPECT_EQ(d.ShowModal(), plat::mrOk);
  EXPECT_EQ(keysSeenByGame, 0);
  // The same key is now counted, which proves the handler works and that the zero above came from
  // the dialog.
  plat::PushKeyEvent('P', true);
  plat::App().ProcessMessages();
  EXPECT_EQ(keysSeenByGame, 1) << "after the dialog the game sees its keys again";
  // The handler holds a reference to a local counter, so it must be removed before the test
  // returns.
  plat::App().RemoveEventHandler(game);
}

TEST_F(DialogsTest, ClickingAButtonGivesItsResultAndAClickThatLeavesItDoesNot) {
  struct Case {
    int32_t downX, upX;
    int32_t result;
  };
  // The clicks are at y 160, inside both buttons. x 150 falls in the gap between them, so that
  // press on OK has no matching release and the dialog stays up until the safety timer ends it.
  const Case cases[] = {
      {40, 60, plat::mrOk},     // pressed and released on OK
      {40, 150, 99},            // released off the button: no click
      {210, 230, plat::mrCancel},
  };
  for (const Case& c : cases) {
    TestDialog d;
    d.onShow = [&] {
      plat::PushDialogMouseButton(d.WindowId(), DlgMouseButton::Left, true, c.downX, 160);
      plat::PushDialogMouseMotion(d.WindowId(), c.upX, 160);
      plat::PushDialogMouseButton(d.WindowId(), DlgMouseButton::Left, false, c.upX, 160);
    };
    EXPECT_EQ(d.ShowModal(), c.result) << c.downX << " -> " << c.upX;
  }
}

TEST_F(DialogsTest, TheBodyDragsTheWindowButWindowedControlsDoNot) {
  TestDialog d;
  d.dragByBody = true;
  int32_t left = 0, top = 0;
  d.onShow = [&] {
    // Read once the form is showing, so that any placement done on the way is not taken for
    // dragging.
    left = d.Left;
    top = d.Top;
    const uint32_t id = d.WindowId();
    plat::PushDialogMouseButton(id, DlgMouseButton::Left, true, 50, 50);  // on the label
    plat::PushDialogMouseMotion(id, 80, 90);
    plat::PushDialogMouseButton(id, DlgMouseButton::Left, false, 80, 90);
  };
  plat::DlgTimer closer;
  closer.Interval = 100;
  closer.OnTimer = [&] { d.Close(5); };
  closer.SetEnabled(true);
  EXPECT_EQ(d.ShowModal(), 5);
  // The pointer went from (50, 50) to (80, 90), and the window must follow by the same 30 and 40
  // pixels.
  EXPECT_EQ(d.Left, left + 30);
  EXPECT_EQ(d.Top, top + 40);
  EXPECT_EQ(d.HitTestPoint(50, 50), plat::DlgForm::HitArea::Caption);
  EXPECT_EQ(d.HitTestPoint(30, 160), plat::DlgForm::HitArea::Client) << "the OK button takes its clicks";
}

TEST_F(DialogsTest, ClosingTheWindowAndEndingTheApplicationAnswerCancel) {
  {
    TestDialog d;
    d.onShow = [&] { plat::PushDialogWindowClose(d.WindowId()); };
    EXPECT_EQ(d.ShowModal(), plat::mrCancel);
  }
  {
    TestDialog d;
    d.onShow = [] { plat::App().Terminate(); };
    EXPECT_EQ(d.ShowModal(), plat::mrCancel);
    plat::App().ResetTerminated();
  }
}

TEST_F(DialogsTest, ShowingAVisibleFormAgainIsRefused) {
  TestDialog d;
  bool refused = false;
  d.onShow = [&] {
    try {
      d.ShowModal();
    } catch (const plat::Exception&) {
      refused = true;
    }
    // The refused call must leave the running dialog intact: it still closes with its own result,
    // 3.
    d.Close(3);
  };
  EXPECT_EQ(d.ShowModal(), 3);
  EXPECT_TRUE(refused);
}

TEST_F(DialogsTest, FocusMovingToADialogKeepsTheApplicationActive) {
  TestDialog d;
  bool activeInside = false;
  // Imitates the main window losing focus as the dialog takes it.
  d.onShow = [&] { plat::App().PostFocus(false); };
  plat::DlgTimer probe;
  probe.Interval = 50;
  // Reads the flag from within the modal loop, once the posted focus event has had 50 ms to be
  // handled.
  probe.OnTimer = [&] {
    activeInside = plat::App().IsActive();
    d.Close(4);
  };
  probe.SetEnabled(true);
  EXPECT_EQ(d.ShowModal(), 4);
  EXPECT_TRUE(activeInside);
}

TEST_F(DialogsTest, TheShapeIsKeptAndTheWindowIsRectangularWithoutAShaper) {
  TestDialog d;
  // The first row is inset by 10 pixels on both sides, and the remaining rows have the full width
  // of 300.
  const std::vector<plat::RegionRect> shape = {{10, 0, 290, 1}, {0, 1, 300, 200}};
  d.SetShape(shape);
  // Starts as true so that the final check passes only if the callback ran and read false.
  bool shaped = true;
  d.onShow = [&] {
    shaped = d.Shaped();
    d.Close(1);
  };
  d.ShowModal();
  EXPECT_EQ(d.Shape(), shape);
  EXPECT_FALSE(shaped) << "the dummy video driver has no shaped windows";
}

TEST_F(DialogsTest, PaintsControlsOverTheBackgroundInOrder) {
  TestDialog d;
  d.Color = 0x0000FF;
  d.text.Transparent = false;
  d.text.Color = 0x00FF00;
  d.Repaint();
  // x 295 lies to the right of the label, so this is bare background; (280, 100) below is inside
  // the label.
  EXPECT_EQ(d.Canvas().Pixel(295, 5), plat::ColorTo565(0x0000FF));
  EXPECT_EQ(d.Canvas().Pixel(280, 100), plat::ColorTo565(0x00FF00));
  d.text.SetVisible(false);
  d.Repaint();
  // The repaint must cover the old contents, or the hidden label's colour would remain here.
  EXPECT_EQ(d.Canvas().Pixel(280, 100), plat::ColorTo565(0x0000FF));
}

TEST_F(DialogsTest, CheckBoxClicksOnEveryChangeAndListBoxOnlyOnAClick) {
  plat::DlgCheckBox box;
  int boxClicks = 0;
  box.OnClick = [&] { ++boxClicks; };
  box.SetChecked(true);
  box.SetChecked(true);
  box.SetChecked(false);
  // Three calls but two changes: setting the value it already has raises no click.
  EXPECT_EQ(boxClicks, 2);
  box.SetBounds(0, 0, 17, 17);
  box.MouseUp(DlgMouseButton::Left, 5, 5);
  EXPECT_TRUE(box.Checked());

  plat::DlgListBox list;
  list.Items = {"a.bif", "b.bif", "c.bif"};
  list.ItemHeight = 14;
  list.SetBounds(0, 0, 100, 60);
  int listClicks = 0;
  list.OnClick = [&] { ++listClicks; };
  list.SetItemIndex(2);
  EXPECT_EQ(listClicks, 0);
  // Two pixels of border, one full row of 14 and three more reach y 19, which is in the second
  // row, index 1.
  list.MouseDown(DlgMouseButton::Left, 10, 2 + 14 + 3);
  list.MouseUp(DlgMouseButton::Left, 10, 2 + 14 + 3);
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(listClicks, 1);
  list.SetItemIndex(7);
  // The list has three items, so index 7 clears the selection instead of being clamped to the last
  // one.
  EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(DialogsTest, PopupMenuRunsTheChosenItemAfterItHasGone) {
  int chosen = 0;
  int depthInHandler = -1;
  // Queued beforehand because PopupMenu blocks until an item is chosen.
  plat::PushDialogMouseMotion(0, 10, 25);
  plat::PushDialogMouseButton(0, DlgMouseButton::Left, true, 10, 25);
  plat::PushDialogMouseButton(0, DlgMouseButton::Left, false, 10, 25);
  const int32_t index = plat::PopupMenu({{"&First", [&] { chosen = 1; }},
                                         {"&Second",
                                          [&] {
                                            chosen = 2;
                                            depthInHandler = plat::ModalDialogDepth();
                                          }}},
                                        100, 100);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(chosen, 2);
  // Depth 0 means that the menu's own modal loop had ended before the handler ran, so a handler
  // may open a dialog of its own. The initial -1 would show that it never ran.
  EXPECT_EQ(depthInHandler, 0);
}

TEST_F(DialogsTest, FullScreenOwnerLeavesFullScreenWhileADialogIsUp) {
  plat::Display display;
  plat::DisplayMode mode;
  mode.fullScreen = true;
  display.Open(mode);
  if (!display.FullScreen()) GTEST_SKIP() << "no full screen on this video driver";
  plat::SetDialogOwnerDisplay(&display);
  bool fullInside = true;
  TestDialog d;
  d.onShow = [&] {
    fullInside = display.FullScreen();
    d.Close(1);
  };
  d.ShowModal();
  // The display is a local of this test, so the pointer to it must be cleared before it is
  // destroyed.
  plat::SetDialogOwnerDisplay(nullptr);
  EXPECT_FALSE(fullInside);
  EXPECT_TRUE(display.FullScreen()) << "full screen comes back after the dialog";
}

TEST_F(DialogsTest, ABlockingCallThatPumpsKeepsTheDialogsTimersAndKeysAlive) {
  // As a download started from a dialog's timer: it blocks, pumping, while the dialog's
  // progress timer runs and its Cancel button can be pressed.
  TestDialog d;
  d.Bordered = true;
  plat::DlgProgressBar bar;
  bar.SetBounds(10, 120, 280, 20);
  bar.Max = 1000;
  d.AddControl(bar);
  plat::DlgTimer start, progress;
  int progressTicks = 0;
  bool cancelled = false;
  progress.Interval = 10;
  progress.OnTimer = [&] {
    bar.SetPosition(bar.Position() + 100);
    // The third tick queues Esc while the start timer's handler is still blocking, so only the
    // pumping there can deliver it.
    if (++progressTicks == 3) plat::PushKeyEvent(plat::VK_ESCAPE, true);
  };
  start.Interval = 10;
  start.OnTimer = [&] {
    // Switched off first, because the pumping below serves timers and could otherwise enter this
    // handler again.
    start.SetEnabled(false);
    progress.SetEnabled(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Esc sets ModalResult at once, but ShowModal cannot return until this handler does, so the
    // loop has to watch the result itself. The limit of 300 ms stays below the safety timer's 400.
    while (std::chrono::steady_clock::now() < until && d.ModalResult == plat::mrNone) {
      plat::PumpDialogs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Noted before returning, which shows that the cancel arrived during the blocking call and not
    // after it.
    cancelled = d.ModalResult == plat::mrCancel;
    progress.SetEnabled(false);
  };
  d.onShow = [&] { start.SetEnabled(true); };
  EXPECT_EQ(d.ShowModal(), plat::mrCancel);
  EXPECT_TRUE(cancelled) << "Esc reached the Cancel button during the blocking call";
  EXPECT_GE(progressTicks, 3) << "the progress timer ran during the blocking call";
  bar.SetPosition(500);
  plat::Surface canvas(300, 200);
  bar.Paint(canvas);
  // At 500 of 1000 the fill ends near x 150, the middle of a bar that spans 10 to 290. The pixel
  // at 142 is therefore filled and the one at 162 is not.
  EXPECT_EQ(canvas.Pixel(10 + 2 + 130, 130), plat::ColorTo565(0x800000)) << "half filled";
  EXPECT_EQ(canvas.Pixel(10 + 2 + 150, 130), plat::ColorTo565(0xC0C0C0));
  bar.SetPosition(5000);
  // Positions beyond Max are clamped to it.
  EXPECT_EQ(bar.Position(), 1000);
}

TEST_F(DialogsTest, ClipboardTakesTextThroughTheVideoLayer) {
  // The last three bytes are code page 1251 letters and not valid UTF-8, so they test that the
  // text comes back in the encoding it was given in.
  ASSERT_TRUE(plat::SetClipboardText("www.example.org/\xEF\xF0\xE8"));
  EXPECT_EQ(plat::ClipboardText(), "www.example.org/\xEF\xF0\xE8");
}

TEST(TrayTest, IconsAreKeptByWindowAndIdAndOnlyWhatIsThereChanges) {
  // The log outlives single tests, so it is emptied first for the count at the end to hold.
  plat::ClearTrayCallLog();
  plat::NotifyIconData d;
  d.window = 77;
  d.id = 1;
  d.icon = 3;
  d.tip = std::string(80, 'x');
  EXPECT_FALSE(plat::ShellNotifyIcon(plat::NIM_MODIFY, d)) << "no such icon yet";
  EXPECT_TRUE(plat::ShellNotifyIcon(plat::NIM_ADD, d));
  EXPECT_FALSE(plat::ShellNotifyIcon(plat::NIM_ADD, d));
  ASSERT_EQ(plat::TrayIcons().size(), 1u);
  EXPECT_EQ(plat::TrayIcons()[0].tip.size(), plat::kTrayTipLength);
  d.flags = plat::NIF_TIP;
  d.tip = "hint";
  // Changed without its flag on purpose: the modify call below must ignore it and keep icon 3.
  d.icon = 9;
  EXPECT_TRUE(plat::ShellNotifyIcon(plat::NIM_MODIFY, d));
  EXPECT_EQ(plat::TrayIcons()[0].tip, "hint");
  EXPECT_EQ(plat::TrayIcons()[0].icon, 3u) << "only the fields flagged change";
  EXPECT_TRUE(plat::ShellNotifyIcon(plat::NIM_DELETE, d));
  EXPECT_TRUE(plat::TrayIcons().empty());
  // Refused calls are logged too: two modifies, two adds and one delete.
  EXPECT_EQ(plat::TrayCallLog().size(), 5u);
  plat::ClearTrayCallLog();
}

}  // namespace
