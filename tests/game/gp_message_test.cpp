/*
 * Shows the game's modal message box on archives written for the test and answers it through
 * queued input. ShowGPMessage blocks until the box closes, so input is planted beforehand: the
 * owner's beforeShow callback starts Later timers, whose functions run while the box is up. The
 * box stays in the global GPMessageDialog after closing, which lets the checks read its controls
 * and region afterwards; TearDown frees it and puts the other globals back. The safety timers
 * close with 99, so that result means that nothing else answered the box.
 */
#include "game/gp_message.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/core/data_fields.h"
#include "engine/media/timer.h"
#include "platform/app.h"
#include "platform/input.h"
#include "tests/game/support/dialog_fixture.h"
#include "tests/game/support/temp_dir.h"

namespace {

using dlgtest::Entry;
using dlgtest::FakeOwner;
using dlgtest::Later;

std::string LongString(const std::string& s) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((s.size() >> (8 * i)) & 0xFF);
  return out + s;
}

const uint32_t kOkFrames[4] = {0x0000C0, 0x808080, 0x004000, 0x00FF00};

class GPMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::App().Initialize();
    // Serving the queue here keeps events left by an earlier test from reaching this test's box.
    plat::App().ProcessMessages();
    savedCharset_ = GlobalCharset;
  }
  void TearDown() override {
    FreeGPMessageDialog();
    WindowsDialogShown = false;
    GlobalCharset = savedCharset_;
    // The failed-connection test's handler refers to a string in the test body, which is gone by
    // now, so it is taken off before the queue is served again.
    plat::App().SetExceptionHandler(nullptr);
    plat::App().ProcessMessages();
    plat::App().ResetTerminated();
  }
  // The message box's skin, buttons, two pictures and a layout record.
  std::vector<Entry> Skinned() {
    // A layout row is a control's Tag, left, top, width and height: 0 is the title, 1 the text, 2
    // the picture, 3 Ok, 4 Cancel and 5 the link label. The skin must stay the first entry, as the
    // JPEG test replaces entries[0].
    return {{"BMP", "Acr_MessageBox", dlgtest::Skin(433, 318, 0x402010)},
            {"BMP", "Win_Button_Ok", dlgtest::ButtonSheet(60, 40, kOkFrames)},
            {"BMP", "Win_Button_Cancel", dlgtest::ButtonSheet(30, 20, kOkFrames)},
            {"BMP", "MessageImage_3", dlgtest::Bmp24(64, 64, [](int, int) { return 0x3070E0u; })},
            {"BMP", "MessageImage_7", dlgtest::Bmp24(32, 32, [](int, int) { return 0x20B0E0u; })},
            {"Strings", "MakerWebAddress", LongString("www.maker.example")},
            {"Cfg", "MsgPos",
             dlgtest::Layout({{0, 150, 20, 220, 22},
                              {1, 150, 60, 250, 170},
                              {2, 40, 60, 64, 64},
                              {3, 230, 250, 60, 40},
                              {4, 380, 12, 30, 20},
                              {5, 1, 2, 3, 4}})}};
  }
  std::unique_ptr<TGPResource> Archive(const std::vector<Entry>& entries) {
    return dlgtest::MakeArchive((dir_.path() / "main.bif").string(), entries);
  }
  // Shows a message and answers it after 30 ms with `answer` (a key, or a result to close).
  int32_t ShowAndPress(FakeOwner& owner, TGPResource* archive, int32_t kind, int32_t image, int32_t buttons,
                       int32_t key, const std::string& title = "Title", const std::string& text = "Text") {
    // beforeShow refers to these locals, so it must not run after this function has returned; an
    // owner used again gets a new one from the next call.
    std::unique_ptr<Later> press, safety;
    owner.beforeShow = [&] {
      press = std::make_unique<Later>(30, [key] {
        plat::PushKeyEvent(key, true);
        plat::PushKeyEvent(key, false);
      });
      // If the key closes nothing, this closes the box with 99 after 400 ms, so a refused key
      // shows as a result and does not hang the test.
      safety = std::make_unique<Later>(400, [] {
        if (plat::DlgForm* top = plat::TopModalForm()) top->Close(99);
      });
    };
    return ShowGPMessage(owner, title, text, kind, image, buttons, archive);
  }
  TempDir dir_{"zv_gpmessage"};
  uint8_t savedCharset_ = 1;
};

TEST_F(GPMessageTest, ButtonSetsEnableOkAndCancelAndTheKeysFollowThem) {
  auto archive = Archive(Skinned());
  struct Case {
    int32_t buttons;
    bool okEnabled, cancelEnabled;
    int32_t key, result;
  };
  // Set -1 enables neither button, 0 Ok alone, 1 and 3 both. 99 is expected where the key's button
  // is disabled.
  const Case cases[] = {
      {-1, false, false, plat::VK_RETURN, 99},
      {0, true, false, plat::VK_RETURN, plat::mrOk},
      {0, true, false, plat::VK_ESCAPE, 99},  // no Cancel to take Esc
      {1, true, true, plat::VK_ESCAPE, plat::mrCancel},
      {1, true, true, plat::VK_RETURN, plat::mrOk},
      {3, true, true, plat::VK_ESCAPE, plat::mrCancel},
  };
  for (const Case& c : cases) {
    FakeOwner owner;
    EXPECT_EQ(ShowAndPress(owner, archive.get(), 0, -1, c.buttons, c.key), c.result) << c.buttons;
    ASSERT_TRUE(GPMessageDialog);
    EXPECT_EQ(GPMessageDialog->DB_Ok.Enabled(), c.okEnabled) << c.buttons;
    EXPECT_EQ(GPMessageDialog->DB_Cancel.Enabled(), c.cancelEnabled) << c.buttons;
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"Hide", "Show"}));
  }
}

TEST_F(GPMessageTest, OneBoxServesTheRunAndAMissingPictureKeepsThePreviousOne) {
  auto archive = Archive(Skinned());
  FakeOwner owner;
  ShowAndPress(owner, archive.get(), 0, 3, 0, plat::VK_RETURN, "First", "One");
  // Comparing this pointer later shows that the second call fills the same box again; closing the
  // box does not free it.
  TDlg_GPMessage* first = GPMessageDialog.get();
  ASSERT_NE(first, nullptr);
  const plat::Surface& picture = first->MessageImage.Picture();
  ASSERT_EQ(picture.Width(), 64);
  EXPECT_EQ(picture.Pixel(5, 5), plat::ColorTo565(0x3070E0));

  ShowAndPress(owner, archive.get(), 15, 44, 0, plat::VK_RETURN, "", "Two");
  EXPECT_EQ(GPMessageDialog.get(), first) << "the box is made once";
  EXPECT_EQ(first->MessageTitle.Caption, "Message") << "a box without a title says so";
  EXPECT_EQ(first->MessageText.Caption, "Two");
  EXPECT_EQ(first->MessageText.Alignment, plat::DlgAlign::Centre) << "kind 15 centres its text";
  EXPECT_EQ(first->MessageImage.Picture().Pixel(5, 5), plat::ColorTo565(0x3070E0))
      << "picture 44 is missing: the one shown before stays";

  // Image -1 asks for no picture and clears the old one, unlike 44, a number the archive lacks.
  // The alignment is set anew as well, so the centring of kind 15 does not stick.
  ShowAndPress(owner, archive.get(), 0, -1, 0, plat::VK_RETURN);
  EXPECT_TRUE(first->MessageImage.Picture().Empty());
  EXPECT_EQ(first->MessageText.Alignment, plat::DlgAlign::Left);
}

TEST_F(GPMessageTest, TheLayoutRecordMovesVisibleControlsButNotTheHiddenLink) {
  auto archive = Archive(Skinned());
  FakeOwner owner;
  ShowAndPress(owner, archive.get(), 0, 3, 1, plat::VK_RETURN);
  TDlg_GPMessage& box = *GPMessageDialog;
  EXPECT_EQ(box.MessageTitle.Left, 150);
  EXPECT_EQ(box.MessageText.Width, 250);
  EXPECT_EQ(box.MessageImage.Top, 60);
  EXPECT_EQ(box.DB_Ok.Left, 230);
  EXPECT_EQ(box.DB_Cancel.Left, 380);
  EXPECT_EQ(box.MorvasteUrlLabel.Left, 264) << "the hidden link label (Tag 5) keeps its place";
  EXPECT_EQ(box.MorvasteUrlLabel.URL, "www.maker.example");
  EXPECT_EQ(box.ClientWidth, 433);
  EXPECT_EQ(box.ClientHeight, 318);
  // The skin's keyed corners are cut from the window's region.
  ASSERT_TRUE(box.Region);
  // The region spans the whole box, but its first rectangle (left, top, right, bottom) runs from
  // 10 to 423 in row 0: ten pixels are cut at either end of the 433.
  EXPECT_EQ(box.Region->Bounds, (TRect{0, 0, 433, 318}));
  EXPECT_EQ(box.Region->Rects.front(), (plat::RegionRect{10, 0, 423, 1}));
}

TEST_F(GPMessageTest, TheOkButtonShowsItsFramesAndAClickOnItAnswersOk) {
  auto archive = Archive(Skinned());
  FakeOwner owner;
  std::unique_ptr<Later> click;
  plat::Surface atRest;
  owner.beforeShow = [&] {
    click = std::make_unique<Later>(30, [&] {
      TDlg_GPMessage& box = *GPMessageDialog;
      box.Repaint();
      // The canvas is copied before the click is sent, because the checks run after the box has
      // closed.
      atRest = plat::Surface(box.Canvas().Width(), box.Canvas().Height());
      plat::Blit(atRest, 0, 0, box.Canvas(), 0, 0, atRest.Width(), atRest.Height(), false, 0);
      const uint32_t id = box.WindowId();
      const int32_t x = box.DB_Ok.Left + 30, y = box.DB_Ok.Top + 20;
      plat::PushDialogMouseMotion(id, x, y);
      plat::PushDialogMouseButton(id, plat::DlgMouseButton::Left, true, x, y);
      plat::PushDialogMouseButton(id, plat::DlgMouseButton::Left, false, x, y);
    });
  };
  EXPECT_EQ(ShowGPMessage(owner, "T", "X", 0, -1, 1, archive.get()), plat::mrOk);
  TDlg_GPMessage& box = *GPMessageDialog;
  ASSERT_FALSE(atRest.Empty());
  EXPECT_EQ(atRest.Pixel(box.DB_Ok.Left + 30, box.DB_Ok.Top + 20), plat::ColorTo565(kOkFrames[0]))
      << "the normal frame at rest";
  EXPECT_EQ(atRest.Pixel(box.DB_Ok.Left, box.DB_Ok.Top), plat::ColorTo565(0x402010))
      << "the frame's corner colour is not drawn: the skin shows";
  // (200, 150) lies in the text's rectangle, 150 to 400 across and 60 to 230 down, so the text
  // control paints no background of its own.
  EXPECT_EQ(atRest.Pixel(200, 150), plat::ColorTo565(0x402010)) << "the skin under it";
}

TEST_F(GPMessageTest, DraggingTheBoxByItsTextMovesTheWholeDialog) {
  auto archive = Archive(Skinned());
  FakeOwner owner;
  std::unique_ptr<Later> drag;
  std::vector<std::unique_ptr<Later>> looks;  // kept alive: a timer is not freed inside its own call
  int32_t left = 0, top = 0, movedLeft = 0, movedTop = 0;
  // On a loaded machine the drag's events may still be queued when the first look comes: look
  // again until the box has moved (or for five seconds), then close it.
  std::function<void()> closeOnceMoved = [&] {
    if (GPMessageDialog->Left == left && GPMessageDialog->Top == top && looks.size() < 100) {
      // Growing the vector moves pointers, not timers, so the one whose call is running stays
      // where it is.
      looks.push_back(std::make_unique<Later>(50, closeOnceMoved));
      return;
    }
    movedLeft = GPMessageDialog->Left;
    movedTop = GPMessageDialog->Top;
    GPMessageDialog->Close(plat::mrOk);
  };
  owner.beforeShow = [&] {
    drag = std::make_unique<Later>(20, [&] {
      TDlg_GPMessage& box = *GPMessageDialog;
      left = box.Left;
      top = box.Top;
      const uint32_t id = box.WindowId();
      const int32_t x = box.MessageText.Left + 10, y = box.MessageText.Top + 10;
      // Press, move and release give the offset (25, -15) that the box's Left and Top must follow.
      // The press at 10, 10 inside the text shows that the text counts as a handle.
      plat::PushDialogMouseButton(id, plat::DlgMouseButton::Left, true, x, y);
      plat::PushDialogMouseMotion(id, x + 25, y - 15);
      plat::PushDialogMouseButton(id, plat::DlgMouseButton::Left, false, x + 25, y - 15);
    });
    looks.push_back(std::make_unique<Later>(150, closeOnceMoved));
  };
  ShowGPMessage(owner, "T", "X", 0, -1, 0, archive.get());
  EXPECT_EQ(movedLeft, left + 25);
  EXPECT_EQ(movedTop, top - 15);
  TDlg_GPMessage& box = *GPMessageDialog;
  EXPECT_EQ(box.HitTestPoint(box.MorvasteUrlLabel.Left + 5, box.MorvasteUrlLabel.Top + 5),
            plat::DlgForm::HitArea::Client)
      << "the link label's rectangle does not drag";
}

TEST_F(GPMessageTest, ConnectionWaitClosesItselfWithTheAnswer) {
  auto archive = Archive(Skinned());
  struct Case {
    bool reachable;
    int32_t result;
  };
  for (const Case& c : {Case{true, plat::mrOk}, Case{false, plat::mrCancel}}) {
    FakeOwner owner;
    owner.reachable = c.reachable;
    std::unique_ptr<Later> safety;
    owner.beforeShow = [&] {
      safety = std::make_unique<Later>(1000, [] {
        if (plat::DlgForm* top = plat::TopModalForm()) top->Close(99);
      });
    };
    // Button set -1 leaves no button to press, so mrOk or mrCancel can come from the connection
    // check alone; the timer's 99 means that the box did not close itself.
    EXPECT_EQ(ShowGPMessage(owner, "T", "Wait", TDlg_GPMessage::kConnectionWaitKind, 7, -1, archive.get()), c.result);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"Hide", "CheckConnection", "Show"}));
  }
}

TEST_F(GPMessageTest, AFailedConnectionCheckStillClosesTheBoxAndReachesTheHandler) {
  auto archive = Archive(Skinned());
  std::string handled;
  plat::App().SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      handled = x.what();
    }
  });
  FakeOwner owner;
  owner.connectionFails = true;
  std::unique_ptr<Later> safety;
  owner.beforeShow = [&] { safety = std::make_unique<Later>(1000, [] {
        if (plat::DlgForm* top = plat::TopModalForm()) top->Close(99);
      }); };
  EXPECT_EQ(ShowGPMessage(owner, "T", "Wait", 37, 7, -1, archive.get()), plat::mrCancel);
  EXPECT_EQ(handled, "the library's call failed");
}

TEST_F(GPMessageTest, KindThirteenEndsTheProgramAfterTheBoxAlsoWithoutASkin) {
  {
    auto archive = Archive(Skinned());
    FakeOwner owner;
    EXPECT_EQ(ShowAndPress(owner, archive.get(), 13, -1, 0, plat::VK_RETURN), plat::mrOk);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"Hide", "Show", "Terminate"}));
  }
  // The box of the first half would serve again, skin and all, so it is freed before the archive
  // without a skin is tried.
  FreeGPMessageDialog();
  // The first archive went with the block above, which matters because both are written to the
  // same file.
  auto bare = Archive({{"Strings", "Nothing", LongString("x")}});
  FakeOwner owner;
  EXPECT_EQ(ShowGPMessage(owner, "T", "X", 13, -1, 0, bare.get()), 0) << "no skin, no box";
  // Without a box there is no Hide, but the owner is still shown and the program still ended.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"Show", "Terminate"}));
  EXPECT_FALSE(WindowsDialogShown);
}

TEST_F(GPMessageTest, AJpegSkinTakesTheRegionStoredBehindIt) {
  std::vector<Entry> entries = Skinned();
  // Row 0 runs from 20 to 413 and the other rows are full width. The keyed bitmap skin gives 10 to
  // 423 in row 0, so these numbers can be told from it.
  const std::vector<plat::RegionRect> shape = {{20, 0, 413, 1}, {0, 1, 433, 318}};
  entries[0].bytes = dlgtest::JpegWithRegion(433, 318, 0x203040, shape);
  auto archive = Archive(entries);
  FakeOwner owner;
  ShowAndPress(owner, archive.get(), 0, -1, 0, plat::VK_RETURN);
  ASSERT_TRUE(GPMessageDialog->Region);
  EXPECT_EQ(GPMessageDialog->Region->Rects, shape);
  EXPECT_EQ(GPMessageDialog->Shape(), shape);
}

TEST_F(GPMessageTest, WhileTheBoxIsUpTheFlagIsSetTheCharsetAppliedAndTheFrameTimerTicks) {
  auto archive = Archive(Skinned());
  GlobalCharset = 204;
  TGPTimer timer;
  std::atomic<int> ticks{0};
  timer.SetInterval(10);
  // Enabled first, as the kernel starts it: assigning the handler wakes the worker.
  timer.Enabled = true;
  timer.SetOnTimer([&](TGPTimer*) { ++ticks; });
  FakeOwner owner;
  std::vector<std::unique_ptr<Later>> looks;  // kept alive: a timer is not freed inside its own call
  bool flagInside = false;
  int ticksAtShow = 0, ticksInside = 0;
  // A loaded machine may take most of a fixed wait to bring the box up, before its loop serves
  // a tick: look again until the ticks have gone on (or for five seconds), then close it.
  std::function<void()> closeOnceTicked = [&] {
    flagInside = WindowsDialogShown;
    // Ticks from before the box came up are taken off. At 10 ms apart, 200 ms have room for about
    // twenty, and six are enough.
    ticksInside = ticks - ticksAtShow;
    if (ticksInside <= 5 && looks.size() < 100) {
      looks.push_back(std::make_unique<Later>(50, closeOnceTicked));
      return;
    }
    GPMessageDialog->Close(plat::mrOk);
  };
  owner.beforeShow = [&] {
    ticksAtShow = ticks;
    looks.push_back(std::make_unique<Later>(200, closeOnceTicked));
  };
  ShowGPMessage(owner, "T", "X", 0, -1, 0, archive.get());
  // ticks is declared after timer and so destroyed before it; stopping the timer here keeps its
  // handler from counting on a dead variable.
  timer.Enabled = false;
  EXPECT_TRUE(flagInside);
  EXPECT_FALSE(WindowsDialogShown);
  EXPECT_GT(ticksInside, 5) << "the game's ticks go on under the box";
  EXPECT_EQ(GPMessageDialog->MessageText.TextFont.charset, 204);
  EXPECT_EQ(GPMessageDialog->DB_Ok.TextFont.charset, 204) << "published fonts too (Font.Charset)";
  EXPECT_EQ(GPMessageDialog->MessageText.TextFont.height, -11);
}

}  // namespace
