// The main form's numbered skinned message box: texts from the string tables, the answer of
// the close question.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/gp_message.h"
#include "game/main_form.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/input.h"
#include "support/fake_startup_services.h"
#include "support/temp_dir.h"
#include "tests/game/support/dialog_fixture.h"

namespace {

namespace fs = std::filesystem;

// Builds a string resource: the byte length in four bytes, lowest first, then the text. "Leave?"
// has 6 bytes, so it becomes 06 00 00 00 followed by the letters.
std::string LongString(const std::string& s) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((s.size() >> (8 * i)) & 0xFF);
  return out + s;
}

// Gives a real form an archive holding the box's skin and its texts. The archive has to exist
// before FormCreate, which opens it. Message 21 has a text but no title, so that the fallback
// title can be tested.
class MainFormMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::App().Initialize();
    // Empties the event queue, so that a key left by an earlier test cannot answer this test's
    // box.
    plat::App().ProcessMessages();
    fs::create_directories(dir_.path() / "Resource");
    services_.resourceDir = (dir_.path() / "Resource").string() + "/";
    places_.programDir = dir_.path().string();
    places_.registryDatabase = (dir_.path() / "registry.db").string();
    places_.writableData.userDir = (dir_.path() / "user").string() + "/";
    dlgtest::MakeArchive((dir_.path() / "Resource" / "Zarvelune3.bif").string(),
                         {{"BMP", "Acr_MessageBox", dlgtest::Skin(433, 318, 0x402010)},
                          {"Strings", "Title_Message_10_419", LongString("Leave?")},
                          {"Strings", "Message_10_419", LongString("Really leave the game?")},
                          {"Strings", "Title_Message_19_419", LongString("Updates")},
                          {"Strings", "Message_19_419", LongString("New:\n%S")},
                          {"Strings", "Message_21_419", LongString("100% %Q broken")}});
    form_ = std::make_unique<TDlg_Zarvelune>(services_, places_);
    form_->FormCreate();
  }
  void TearDown() override {
    form_->FormDestroy();
    form_.reset();
    // The box is a global object that outlives the form, so it is freed separately; otherwise the
    // next test would find this one's captions in it.
    FreeGPMessageDialog();
    plat::App().ProcessMessages();
  }
  // Answers the box with a key once it shows.
  void AnswerWith(int32_t key) {
    // The keys are queued before the box opens, because the call that shows it returns after the
    // answer. Pushing them afterwards would be too late.
    plat::PushKeyEvent(key, true);
    plat::PushKeyEvent(key, false);
  }

  TempDir dir_{"zv_formmsg"};
  FakeStartupServices services_;
  TDlg_Zarvelune::TPlaces places_;
  std::unique_ptr<TDlg_Zarvelune> form_;
};

TEST_F(MainFormMessageTest, TheCloseQuestionEndsTheProgramOnlyWhenAnsweredYes) {
  struct Case {
    int32_t key;
    bool terminates;
  };
  for (const Case& c : {Case{plat::VK_ESCAPE, false}, Case{plat::VK_RETURN, true}}) {
    // Both rounds use one form, so the calls of the first have to go before the second is judged.
    // Esc comes first and must leave the form able to ask again.
    services_.calls.clear();
    AnswerWith(c.key);
    form_->Close1Click();
    ASSERT_TRUE(GPMessageDialog);
    EXPECT_EQ(GPMessageDialog->MessageTitle.Caption, "Leave?");
    EXPECT_EQ(GPMessageDialog->MessageText.Caption, "Really leave the game?");
    EXPECT_TRUE(GPMessageDialog->DB_Cancel.Enabled()) << "a question has both buttons";
    const bool terminated =
        std::find(services_.calls.begin(), services_.calls.end(), "RequestTerminate") != services_.calls.end();
    EXPECT_EQ(terminated, c.terminates) << c.key;
  }
}

TEST_F(MainFormMessageTest, MessagesAreFormattedWithTheirArgumentsOrShownAsTheyAre) {
  AnswerWith(plat::VK_RETURN);
  // The argument replaces %S, so "New:\n%S" becomes "New:\nLevel pack 2", and Enter comes back as
  // mrOk.
  EXPECT_EQ(form_->GPWinMessage(19, 7, 1, {"Level pack 2"}), plat::mrOk);
  EXPECT_EQ(GPMessageDialog->MessageText.Caption, "New:\nLevel pack 2");
  AnswerWith(plat::VK_RETURN);
  form_->GPWinMessage(21, 7, 0, {});
  EXPECT_EQ(GPMessageDialog->MessageText.Caption, "100% %Q broken") << "a text the format refuses stays as it is";
  EXPECT_EQ(GPMessageDialog->MessageTitle.Caption, "Message") << "no title in the tables";
}

TEST_F(MainFormMessageTest, AnErrorIsLoggedAndAnswersNothing) {
  // A box already showing cannot be shown again from inside itself.
  int32_t inner = -1;
  std::unique_ptr<dlgtest::Later> nested;
  // Runs from the message loop of the outer box, which is still open then. The start value -1
  // shows that the 0 checked below really came from the refused call.
  nested = std::make_unique<dlgtest::Later>(30, [&] {
    inner = form_->GPWinMessage(10, 10, 1, {});
    // No key was queued here, so this is what ends the outer call.
    GPMessageDialog->Close(plat::mrOk);
  });
  form_->GPWinMessage(10, 10, 1, {});
  EXPECT_EQ(inner, 0);
  const std::string log = plat::ReadFile((dir_.path() / "Exception.Log").string());
  EXPECT_NE(log.find("GPWinMessage"), std::string::npos);
}

}  // namespace
