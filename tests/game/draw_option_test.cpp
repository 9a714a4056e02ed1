/*
 * Opens the options dialog for real and operates it from inside its modal loop. SetUp writes
 * several small archives into a temporary directory: one supplies the dialog's pictures, layout
 * and texts, and all of them appear in its list of sets. Show starts the dialog through the fake
 * owner, runs a test's actions on it and closes it with a chosen result. Afterwards the tests look
 * at the owner's option record, its messages and its list of calls to see what the dialog left
 * behind.
 */
#include "game/draw_option.h"

#include <gtest/gtest.h>

#include "engine/core/data_fields.h"
#include "platform/app.h"
#include "platform/files.h"
#include "tests/game/support/dialog_fixture.h"
#include "tests/game/support/temp_dir.h"

namespace {

using dlgtest::Entry;
using dlgtest::Later;

// Puts the length in front of the text as four bytes, lowest first: "Options" has 7 characters and
// starts with 07 00 00 00.
std::string LongString(const std::string& s) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((s.size() >> (8 * i)) & 0xFF);
  return out + s;
}

const uint32_t kFrames[4] = {0x00C000, 0x808080, 0x004000, 0x00FF00};

class DrawOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::App().Initialize();
    plat::App().ProcessMessages();
    const std::string res = dir_.path().string() + "/";
    owner_.resourceDir = res;
    // The rows of OptionsPos hold tag, left, top, width and height, so {0, 150, 380, 110, 34} puts
    // the control with tag 0 at left 150.
    main_ = dlgtest::MakeArchive(
        res + "Main.bif",
        {{"BMP", "Arc_Option_Win", dlgtest::Skin(535, 447, 0x301810)},
         {"BMP", "Win_Option_Ok", dlgtest::ButtonSheet(110, 34, kFrames)},
         {"BMP", "PreViewBif", dlgtest::Bmp24(160, 120, [](int, int) { return 0x0000FFu; })},
         {"Cfg", "OptionsPos", dlgtest::Layout({{0, 150, 380, 110, 34}, {5, 60, 134, 17, 17}, {11, 270, 224, 160, 120}, {12, 150, 20, 235, 30}})},
         {"Strings", "OptionBox_Title_409", LongString("Options")},
         {"Strings", "CB_Top_409", LongString("Enter results in the world top list")}});
    // The further sets differ in what a preview can find: Other has a picture of another colour,
    // Plain is a valid archive without one, and Broken has no valid header.
    dlgtest::MakeArchive(res + "Other.bif", {{"BMP", "PreViewBif", dlgtest::Bmp24(160, 120, [](int, int) {
                                                 return 0x00FF00u;
                                               })}});
    dlgtest::MakeArchive(res + "Plain.bif", {{"Strings", "X", LongString("x")}});
    plat::WriteFile(res + "Broken.bif", "not an archive at all");
    owner_.archive = main_.get();
    owner_.options.Options.Bif = "Main.bif";
  }
  void TearDown() override { plat::App().ProcessMessages(); }

  // Shows the dialog; `act` runs inside it, then it closes with `result`.
  void Show(const std::function<void(TGlg_DrawOption&)>& act, int32_t result) {
    // ShowDrawOption returns only after the dialog has closed, so the actions must be scheduled
    // beforehand. The Later object is held out here because it has to outlive the beforeShow call
    // that creates it.
    std::unique_ptr<Later> later;
    owner_.beforeShow = [&] {
      later = std::make_unique<Later>(20, [&] {
        // The cast gives null if some other form is on top, so the actions never run on the wrong
        // dialog.
        auto* d = dynamic_cast<TGlg_DrawOption*>(plat::TopModalForm());
        ASSERT_NE(d, nullptr);
        act(*d);
        d->Close(result);
      });
    };
    EXPECT_EQ(ShowDrawOption(owner_), 0);
  }

  // Declared before main_ and therefore destroyed after it, so the archive object is gone before
  // its directory is.
  TempDir dir_{"zv_drawoption"};
  dlgtest::FakeOwner owner_;
  std::unique_ptr<TGPResource> main_;
};

TEST_F(DrawOptionTest, ShowsTheStoredOptionsTheSetsAndTheCurrentPreview) {
  owner_.options.Options.CheckInternet = 1;
  owner_.options.Options.InsertTopList = 0;
  owner_.options.Options.AutoUpDate = 1;
  Show(
      [](TGlg_DrawOption& d) {
        EXPECT_TRUE(d.CB_AutoCheck.Checked());
        EXPECT_FALSE(d.CB_Top.Checked());
        EXPECT_TRUE(d.CB_UpData.Checked());
        EXPECT_TRUE(d.CB_Top.Enabled());
        EXPECT_EQ(d.ListBoxBif.Items, (std::vector<std::string>{"Broken.bif", "Main.bif", "Other.bif", "Plain.bif"}));
        // Main.bif is second in the list, and the stored option names it, so index 1 is selected
        // when the dialog opens.
        EXPECT_EQ(d.ListBoxBif.ItemIndex(), 1);
        EXPECT_EQ(d.ImageBif.Picture().Pixel(10, 10), plat::ColorTo565(0x0000FF));
        EXPECT_EQ(d.MessageTitle.Caption, "Options");
        EXPECT_EQ(d.L_Top.Caption, "Enter results in the world top list");
        EXPECT_EQ(d.DB_Ok.Left, 150) << "the layout record";
        EXPECT_EQ(d.CB_UpData.Left, 60) << "the update box shares Tag 5 with the hidden link, and is moved";
        EXPECT_EQ(d.MorvasteUrlLabel.Left, 264);
        EXPECT_EQ(d.DB_Ok.Width, 110) << "its picture";
        EXPECT_EQ(d.ClientWidth, 535);
      },
      plat::mrCancel);
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"Hide", "Show"}));
}

TEST_F(DrawOptionTest, WithoutTheInternetCheckTheOtherTwoBoxesAreOff) {
  owner_.options.Options.CheckInternet = 0;
  Show(
      [](TGlg_DrawOption& d) {
        EXPECT_FALSE(d.CB_Top.Enabled());
        EXPECT_FALSE(d.CB_UpData.Enabled());
        // Ticking the box has to free the other two at once, while the dialog is still open.
        d.CB_AutoCheck.SetChecked(true);
        EXPECT_TRUE(d.CB_Top.Enabled());
      },
      plat::mrCancel);
}

TEST_F(DrawOptionTest, OkStoresTheBoxesAndANewSetWhichMessageEighteenAnnounces) {
  Show(
      [](TGlg_DrawOption& d) {
        d.CB_AutoCheck.SetChecked(true);
        d.CB_Top.SetChecked(true);
        d.ListBoxBif.SetItemIndex(2);
        // The click handler is called directly after the selection is set; the check that follows
        // expects it to have loaded the preview of Other.bif.
        d.ListBoxBifClick();
        EXPECT_EQ(d.ImageBif.Picture().Pixel(10, 10), plat::ColorTo565(0x00FF00));
      },
      plat::mrOk);
  const TOptionsProject& o = owner_.options.Options;
  EXPECT_EQ(o.CheckInternet, 1);
  EXPECT_EQ(o.InsertTopList, 1);
  EXPECT_EQ(o.AutoUpDate, 0);
  EXPECT_EQ(o.Bif, "Other.bif");
  // Exactly one message is expected, as the comparison covers the whole list.
  EXPECT_EQ(owner_.messages, (std::vector<std::vector<int32_t>>{{18, 7, 0}}));
}

TEST_F(DrawOptionTest, CancelKeepsTheRecordAndOkWithTheSameSetSaysNothing) {
  Show([](TGlg_DrawOption& d) { d.CB_AutoCheck.SetChecked(true); }, plat::mrCancel);
  EXPECT_EQ(owner_.options.Options.CheckInternet, 0);
  // The second dialog uses the same owner, so it also starts from the record that Cancel left
  // unchanged. Confirming the set already in use must not send a message.
  Show([](TGlg_DrawOption&) {}, plat::mrOk);
  EXPECT_EQ(owner_.options.Options.Bif, "Main.bif");
  EXPECT_TRUE(owner_.messages.empty());
}

TEST_F(DrawOptionTest, ASetWithoutAPreviewOrAValidHeaderShowsAnEmptyOneAndAMissingFileRaises) {
  Show(
      [](TGlg_DrawOption& d) {
        for (const char* name : {"Plain.bif", "Broken.bif"}) {
          d.SelectBif(name);
          EXPECT_EQ(d.SelectedBif, name);
          // An empty preview is filled with the dialog's own colour. Both sets still become the
          // selected one; only a file that does not exist raises.
          EXPECT_EQ(d.ImageBif.Picture().Pixel(10, 10), plat::ColorTo565(d.Color)) << name;
        }
        EXPECT_THROW(d.SelectBif("Gone.bif"), plat::Exception);
      },
      plat::mrCancel);
}

TEST_F(DrawOptionTest, WithoutABackgroundNoDialogShowsAndTheHooksStayBalanced) {
  auto bare = dlgtest::MakeArchive((dir_.path() / "Bare.bif").string(), {{"Strings", "X", LongString("x")}});
  owner_.archive = bare.get();
  EXPECT_EQ(ShowDrawOption(owner_), 0);
  // Only "Show" is recorded, where a dialog that opened leaves "Hide" and "Show". The return value
  // is 0 in both cases.
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"Show"}));
}

}  // namespace
