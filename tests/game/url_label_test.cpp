/*
 * Exercises the link label without starting a program: a recorder takes the place of the shell and
 * notes each argument vector. The tests follow a link from its building out of type, URL and
 * caption to the programs tried for it, and then cover the copy menu, the hover effect and the
 * pressed look. Menu and message box are modal, so the input that closes them is queued before the
 * call that opens them.
 */
#include "game/url_label.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/app.h"
#include "platform/input.h"
#include "platform/shell.h"

namespace {

class UrlLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::App().Initialize();
    // Empties the event queue, so input left from an earlier test cannot reach this one.
    plat::App().ProcessMessages();
    // Programs named in `failing` answer that no association exists and the others succeed, which
    // lets a test choose how far the fallback goes.
    plat::SetShellRecorder([this](const std::vector<std::string>& argv) {
      calls.push_back(argv);
      return failing.count(argv[0]) ? plat::kShellNoAssociation : plat::kShellOk;
    });
  }
  void TearDown() override {
    // The recorder holds `this`, so it must be gone before the fixture is.
    plat::SetShellRecorder(nullptr);
    plat::App().ProcessMessages();
  }
  std::vector<std::vector<std::string>> calls;
  std::set<std::string> failing;
};

TEST_F(UrlLabelTest, EachKindBuildsItsLinkFromTheUrlOrTheCaption) {
  struct Case {
    TLabelType type;
    std::string url, caption, subject, link;
  };
  const Case cases[] = {
      {TLabelType::hmHTTP, "www.maker.example/games", "Visit", "", "https://www.maker.example/games"},
      {TLabelType::hmHTTP, "", "www.maker.example", "", "https://www.maker.example"},
      {TLabelType::hmMAIL, "team@maker.example", "", "Zarvelune 3", "mailto:team@maker.example?subject=Zarvelune 3"},
      {TLabelType::hmFTP, "files.maker.example", "", "", "ftp://files.maker.example"},
      {TLabelType::hmNews, "news.maker.example/games", "", "", "news://news.maker.example/games"},
      {TLabelType::hmCUSTOM, "https://as.is/", "", "", "https://as.is/"},
  };
  for (const Case& c : cases) {
    TQvUrlLabel l;
    l.SetLabelType(c.type);
    l.URL = c.url;
    l.Caption = c.caption;
    l.MailSubject = c.subject;
    // The URL wins over the caption, which serves only when the URL is empty: the first row
    // ignores "Visit", the second links to its caption. A custom link stays as it is, without a
    // prefix.
    EXPECT_EQ(l.Link(), c.link);
  }
  TQvUrlLabel longOne;
  longOne.URL = std::string(400, 'a');
  EXPECT_EQ(longOne.Link().size(), TQvUrlLabel::kMaxLink);
}

TEST_F(UrlLabelTest, AClickOpensTheLinkThroughTheShellWithAnArgumentVector) {
  TQvUrlLabel l;
  // A command shell would expand "$(reboot)". Passed as one element of an argument vector, it
  // reaches the browser as plain text.
  l.URL = "www.maker.example/?q=$(reboot)";
  l.SetBounds(0, 0, 100, 20);
  int clicks = 0;
  l.OnClick = [&] { ++clicks; };
  l.MouseDown(plat::DlgMouseButton::Left, 5, 5);
  l.MouseUp(plat::DlgMouseButton::Left, 5, 5);
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", "https://www.maker.example/?q=$(reboot)"}));
}

TEST_F(UrlLabelTest, AWebLinkFallsBackToBrowsersByNameThenTellsThePlayer) {
  TQvUrlLabel l;
  failing = {"xdg-open", "x-www-browser"};
  l.OpenURL("https://a.example");
  // The first two programs fail and the third succeeds, so the chain ends with firefox and no
  // notice appears.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1][0], "x-www-browser");
  EXPECT_EQ(calls[2], (std::vector<std::string>{"firefox", "https://a.example"}));
  calls.clear();
  failing.insert("firefox");
  // The notice is our own message box; Enter closes it.
  plat::PushKeyEvent(plat::VK_RETURN, true);
  // With all three programs failing, the call returns only after the notice is closed; the depth
  // of zero confirms that the box is gone.
  l.OpenURL("https://a.example");
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(plat::ModalDialogDepth(), 0);
  calls.clear();
  // Other kinds try the desktop's handler once and leave it there.
  l.SetLabelType(TLabelType::hmMAIL);
  // xdg-open is still in `failing`, so the single call shows that a failed mail link does not go
  // on to the browsers.
  l.OpenURL("mailto:x@y.example?subject=");
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(UrlLabelTest, TheCopyMenuPutsTheLinkOnTheClipboardForWebMailAndNewsOnly) {
  struct Case {
    TLabelType type;
    bool menu;
  };
  const Case cases[] = {{TLabelType::hmHTTP, true},
                        {TLabelType::hmMAIL, true},
                        {TLabelType::hmNews, true},
                        {TLabelType::hmFTP, false},
                        {TLabelType::hmCUSTOM, false}};
  for (const Case& c : cases) {
    // A known text makes it visible when the clipboard was left alone.
    plat::SetClipboardText("before");
    TQvUrlLabel l;
    l.SetLabelType(c.type);
    l.Caption = "www.maker.example";
    // The click is queued only where a menu is expected; without one it would stay in the queue
    // and reach something else.
    if (c.menu) {
      // The menu's first item, "&Copy", chosen by a click.
      plat::PushDialogMouseButton(0, plat::DlgMouseButton::Left, true, 10, 10);
      plat::PushDialogMouseButton(0, plat::DlgMouseButton::Left, false, 10, 10);
    }
    l.MouseDown(plat::DlgMouseButton::Right, 3, 3);
    plat::App().ProcessMessages();
    EXPECT_EQ(plat::ClipboardText(), c.menu ? "www.maker.example" : "before") << static_cast<int>(c.type);
  }
  EXPECT_TRUE(calls.empty()) << "a right click opens nothing";
}

TEST_F(UrlLabelTest, TheHoverEffectColoursAndUnderlinesOnlyUnderTheMouse) {
  TQvUrlLabel l;
  EXPECT_TRUE(l.TextFont.underline);
  EXPECT_EQ(l.TextFont.color, TQvUrlLabel::clBlue);
  // Without the effect the label is always underlined; switching it on takes the underline away
  // until the mouse enters.
  l.SetEffect98(true);
  EXPECT_FALSE(l.TextFont.underline);
  l.MouseEnter();
  EXPECT_TRUE(l.TextFont.underline);
  EXPECT_EQ(l.TextFont.color, TQvUrlLabel::clRed);
  l.MouseLeave();
  EXPECT_FALSE(l.TextFont.underline);
  EXPECT_EQ(l.TextFont.color, TQvUrlLabel::clBlue);
  l.SetEffect98(false);
  EXPECT_TRUE(l.TextFont.underline);
  l.SetLabelType(TLabelType::hmCUSTOM);
  l.SetEffect98(true);
  l.MouseEnter();
  EXPECT_FALSE(l.TextFont.underline) << "a custom link is never underlined by the hover";
}

TEST_F(UrlLabelTest, AllowDownMovesThePressedLabelByOnePixel) {
  TQvUrlLabel l;
  l.SetBounds(10, 10, 100, 20);
  l.SetAllowDown(true);
  l.MouseDown(plat::DlgMouseButton::Left, 5, 5);
  EXPECT_EQ(l.Top, 11);
  EXPECT_EQ(l.TextFont.color, TQvUrlLabel::clRed);
  l.MouseUp(plat::DlgMouseButton::Right, 200, 200);
  EXPECT_EQ(l.Top, 11) << "only the left button's release moves it back";
  // The release lies far outside the 100 by 20 label and must still move it back, or the label
  // would stay one pixel low.
  l.MouseUp(plat::DlgMouseButton::Left, 200, 200);
  EXPECT_EQ(l.Top, 10);
  EXPECT_EQ(l.TextFont.color, TQvUrlLabel::clBlue);
}

}  // namespace
