/*
 * Drives TTrayIcon against the platform layer's own record of the tray: TrayIcons() holds the
 * entries present now, TrayCallLog() the calls that led there. The first two tests follow an entry
 * from switching on to the icon's destruction. The third delivers messages to the icon's hidden
 * window and checks which callbacks run, and in what order.
 */
#include "game/tray_icon.h"

#include <gtest/gtest.h>

namespace {

class TrayIconTest : public ::testing::Test {
 protected:
  // The log outlives a single test, so it is emptied on both sides. This does not remove entries:
  // the second test clears the log and still finds its icon in TrayIcons().
  void SetUp() override { plat::ClearTrayCallLog(); }
  void TearDown() override { plat::ClearTrayCallLog(); }
};

TEST_F(TrayIconTest, AnIconSwitchedOffIsNeverAdded) {
  TTrayIcon icon;
  icon.SetHint("Zarvelune");
  icon.SetIcon(5);
  EXPECT_TRUE(plat::TrayIcons().empty());
  EXPECT_FALSE(icon.Added());
}

TEST_F(TrayIconTest, SwitchingOnAddsAndAHintChangesOnlyTheTooltip) {
  {
    // The inner scope makes the destructor run before the last check of the test.
    TTrayIcon icon;
    icon.SetHint(std::string(70, 'z'));
    icon.SetEnabled(true);
    ASSERT_EQ(plat::TrayIcons().size(), 1u);
    EXPECT_TRUE(icon.Added());
    EXPECT_EQ(plat::TrayIcons()[0].callbackMessage, plat::kTrayCallbackMessage);
    EXPECT_EQ(plat::TrayIcons()[0].tip.size(), 63u) << "63 characters reach the tray";
    // Drops the call that added the icon, so the one remaining entry must come from the new hint.
    plat::ClearTrayCallLog();
    icon.SetHint("Paused");
    ASSERT_EQ(plat::TrayCallLog().size(), 1u);
    EXPECT_EQ(plat::TrayCallLog()[0].action, plat::NIM_MODIFY);
    EXPECT_EQ(plat::TrayCallLog()[0].data.flags, plat::NIF_TIP);
    EXPECT_EQ(plat::TrayIcons()[0].tip, "Paused");
    icon.SetEnabled(false);
    EXPECT_TRUE(plat::TrayIcons().empty());
    // Switched on once more so that an entry exists when the scope ends; otherwise the final check
    // would hold even if the destructor did nothing.
    icon.SetEnabled(true);
  }
  EXPECT_TRUE(plat::TrayIcons().empty()) << "an icon that goes takes its entry with it";
}

TEST_F(TrayIconTest, TrayMessagesBecomeEvents) {
  TTrayIcon icon;
  std::vector<std::string> seen;
  // Builds a handler that writes down its label. The label is captured by value because the
  // handler outlives the call to `note`, while `seen` is shared by reference.
  auto note = [&](const char* what) { return [&seen, what](TTrayIcon*) { seen.push_back(what); }; };
  icon.OnMouseMove = note("move");
  icon.OnLeftBtnClick = note("left down");
  icon.OnClick = note("click");
  icon.OnLeftBtnDblClick = note("double");
  icon.OnRightBtnClick = note("right");
  icon.OnTerminate = [&] { seen.push_back("terminate"); };
  icon.PopupMenu = {{"&Restore", [&] { seen.push_back("first item"); }}};
  struct Case {
    uint32_t lParam;
    std::vector<std::string> events;
  };
  // A double click runs its own handler first and then the menu's first item, as AutoShow is still
  // at its default.
  const Case cases[] = {
      {plat::WM_MOUSEMOVE, {"move"}},
      {plat::WM_LBUTTONDOWN, {"left down"}},
      {plat::WM_LBUTTONUP, {"click"}},
      {plat::WM_LBUTTONDBLCLK, {"double", "first item"}},
      {plat::WM_CLOSE, {"terminate"}},
  };
  const plat::TrayWindow* window = plat::TrayWindow::Find(icon.WindowHandle());
  // Ends the test here, since the pointer is used in the loop below.
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    seen.clear();
    window->Deliver(plat::kTrayCallbackMessage, c.lParam);
    EXPECT_EQ(seen, c.events) << c.lParam;
  }
  seen.clear();
  icon.AutoShow = false;
  window->Deliver(plat::kTrayCallbackMessage, plat::WM_LBUTTONDBLCLK);
  EXPECT_EQ(seen, (std::vector<std::string>{"double"}));
  seen.clear();
  // Carries the same lParam that gave "click" in the table, so only the message number can be the
  // reason that nothing happens.
  window->Deliver(0x0400, plat::WM_LBUTTONUP);
  EXPECT_TRUE(seen.empty()) << "other messages are not the tray's";
}

}  // namespace
