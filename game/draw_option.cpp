/*
 * Shows the skinned options dialog and carries its settings to and from the main form's options
 * record. ShowDrawOption builds the form, dresses it from the archive, has LoadOptions fill it,
 * runs it modally and copies the values back on OK. The list of graphics sets is filled during
 * construction, because LoadOptions looks up the current set in it. Clicking a list row and
 * loading the options both go through SelectBif, which keeps the chosen name and the preview in
 * step.
 */
#include "game/draw_option.h"

#include "engine/resources/archive.h"
#include "engine/resources/utils.h"
#include "game/options_project.h"
#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/format.h"

namespace {

void SetLabelLook(plat::DlgLabel& label, int32_t height, bool bold, uint32_t color) {
  label.Transparent = true;
  label.TextFont.face = "Arial";
  label.TextFont.height = height;
  label.TextFont.bold = bold;
  label.TextFont.color = color;
}

// Colours hold red in the lowest byte, so 0x00FFFF is full red plus full green.
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kGreen = 0x00FF80;  // RGB 128, 255, 0
constexpr uint32_t kLime = 0x00FF00;

}  // namespace

TGlg_DrawOption::TGlg_DrawOption(TDialogOwner& mainForm) : MainForm(mainForm) {
  Caption = "Options";
  ClientWidth = 535;
  ClientHeight = 447;
  Color = 0xC0C0C0;
  // The tag also picks the control's 16-byte entry in the layout record, so changing one here
  // moves the control to another entry's bounds. CB_UpData shares tag 5 with the base class's link
  // label, which ApplyLayout passes over while it is hidden.
  auto place = [this](plat::DlgControl& c, const char* name, int32_t tag, int32_t left, int32_t top, int32_t width,
                      int32_t height) {
    c.Name = name;
    c.Tag = tag;
    c.SetBounds(left, top, width, height);
    AddControl(c);
  };
  DB_Ok.ModalResult = plat::mrOk;
  DB_Ok.Default = true;
  DB_Ok.Caption = "OK";
  DB_Cancel.Cancel = true;
  DB_Cancel.Caption = "Cancel";
  DB_Cancel.OnClick = [this] { DB_CancelClick(); };
  DB_Ok.SetTransparent(true);
  DB_Cancel.SetTransparent(true);
  MessageTitle.Caption = "Options";
  MessageTitle.Alignment = plat::DlgAlign::Centre;
  SetLabelLook(MessageTitle, -21, true, kLime);
  L_ListBif.Caption = "List Bif";
  L_Internet.Caption = "Internet";
  // The literals are UTF-8 and are converted to the game's own text encoding. They stay as
  // captions when the archive has no text for the running language.
  L_AutoCheck.Caption = plat::FromUtf8("Проверять наличие Интернета при запуске");
  L_Top.Caption = plat::FromUtf8("Помещять в глобальный Top List");
  L_UpData.Caption = plat::FromUtf8("Автомотическая проверка UpData");
  SetLabelLook(L_ListBif, -13, true, kYellow);
  SetLabelLook(L_Internet, -13, true, kYellow);
  SetLabelLook(L_AutoCheck, -11, false, kGreen);
  SetLabelLook(L_Top, -11, false, kGreen);
  SetLabelLook(L_UpData, -11, false, kGreen);
  ListBoxBif.TextFont.face = "Arial";
  ListBoxBif.ItemHeight = 14;
  CB_AutoCheck.OnClick = [this] { CB_AutoCheckClick(); };
  ListBoxBif.OnClick = [this] { ListBoxBifClick(); };
  // Graphic controls first: they lie under the windowed ones.
  place(MessageTitle, "MessageTitle", 12, 52, 12, 340, 24);
  place(ImageBif, "ImageBif", 11, 198, 308, 160, 120);
  place(L_ListBif, "L_ListBif", 9, 74, 292, 200, 16);
  place(L_Internet, "L_Internet", 2, 74, 75, 200, 16);
  place(L_AutoCheck, "L_AutoCheck", 6, 96, 98, 400, 16);
  place(L_Top, "L_Top", 7, 108, 182, 400, 16);
  place(L_UpData, "L_UpData", 8, 106, 130, 400, 16);
  place(DB_Ok, "DB_Ok", 0, 111, 352, 49, 41);
  place(DB_Cancel, "DB_Cancel", 1, 247, 352, 57, 28);
  place(CB_AutoCheck, "CB_AutoCheck", 3, 74, 97, 17, 17);
  place(ListBoxBif, "ListBoxBif", 10, 74, 308, 120, 120);
  place(CB_Top, "CB_Top", 4, 84, 180, 17, 17);
  place(CB_UpData, "CB_UpData", 5, 84, 128, 17, 17);
  // FormCreate: the graphics sets of the resource folder.
  for (const plat::FileEntry& e : plat::ListFiles(MainForm.ResourceDir(), "*.bif")) ListBoxBif.Items.push_back(e.name);
}

// Runs after the constructor's settings, so the two headings given height -13 there are shown at
// -11 like the other labels. MessageTitle is not in the list and keeps its -21.
void TGlg_DrawOption::FormShow() {
  TDlg_FormRgn::FormShow();
  for (plat::DlgLabel* l : {&L_Internet, &L_AutoCheck, &L_Top, &L_UpData, &L_ListBif}) l->TextFont.height = -11;
  ListBoxBif.TextFont.height = -11;
}

// The update and top list options depend on the internet check, so their boxes can be used only
// while it is ticked.
void TGlg_DrawOption::CB_AutoCheckClick() {
  CB_UpData.SetEnabled(CB_AutoCheck.Checked());
  CB_Top.SetEnabled(CB_AutoCheck.Checked());
}

void TGlg_DrawOption::ListBoxBifClick() {
  const int32_t i = ListBoxBif.ItemIndex();
  // A negative index means no row is selected; it must be ruled out before the cast, which would
  // turn it into a huge subscript.
  if (i >= 0) SelectBif(ListBoxBif.Items[static_cast<size_t>(i)]);
}

void TGlg_DrawOption::LoadOptions() {
  if (TGPResource* archive = MainForm.MainArchive()) {
    const std::string& language = MainForm.RunLanguage();
    const std::pair<const char*, plat::DlgLabel*> captions[] = {{"CB_AutoCheck_%S", &L_AutoCheck},
                                                                 {"CB_Top_%S", &L_Top},
                                                                 {"CB_UpData_%S", &L_UpData},
                                                                 {"L_Internet_%S", &L_Internet},
                                                                 {"L_ListBif_%S", &L_ListBif}};
    for (const auto& [key, label] : captions) {
      // The language completes the key: for a language "X", "CB_Top_%S" becomes "CB_Top_X". An
      // empty result keeps the caption already set.
      const std::string text = archive->ReadString("Strings", plat::Format(key, {language}));
      if (!text.empty()) label->Caption = text;
    }
  }
  const TOptionsProject& o = MainForm.Options().Options;
  CB_AutoCheckClick();
  CB_AutoCheck.SetChecked(o.CheckInternet != 0);
  CB_Top.SetChecked(o.InsertTopList != 0);
  CB_UpData.SetChecked(o.AutoUpDate != 0);
  SelectBif(o.Bif);
}

void TGlg_DrawOption::SelectBif(const std::string& name) {
  // SelectedBif starts empty, so an empty name in the options record also ends here, without
  // opening a file or touching the preview.
  if (name == SelectedBif) return;
  SelectedBif = name;
  TGPResource set(JoinPath(MainForm.ResourceDir(), name), 64);
  std::unique_ptr<TGPBitmap> preview;
  // With a non-zero status the read is skipped and preview stays null, which leads to the blank
  // picture below.
  if (set.Status == 0) set.ReadBitmap("BMP", "PreViewBif", preview);
  if (preview && !preview->Empty()) {
    ImageBif.SetPicture(SurfaceOfBitmap(*preview));
  } else {
    // An empty preview: the picture filled with the dialog's brush.
    plat::Surface blank(std::max(ImageBif.Width, 1), std::max(ImageBif.Height, 1));
    blank.Fill(plat::ColorTo565(Color));
    ImageBif.SetPicture(std::move(blank));
  }
  // A click has already selected its row, so the search serves the call from LoadOptions. A name
  // that is not in the list leaves no row selected.
  if (ListBoxBif.ItemIndex() < 0) {
    for (size_t i = 0; i < ListBoxBif.Items.size(); ++i)
      if (ListBoxBif.Items[i] == SelectedBif) {
        ListBoxBif.SetItemIndex(static_cast<int32_t>(i));
        break;
      }
  }
}

int32_t ShowDrawOption(TDialogOwner& mainForm) {
  plat::ShowSystemCursor(true);
  std::unique_ptr<TGlg_DrawOption> dialog;
  // Restores the cursors and destroys the dialog on every way out, the early return and exceptions
  // included. It holds references, so it has to be declared after the dialog pointer: it is then
  // destroyed first, while that pointer still exists.
  struct Finally {
    TDialogOwner& owner;
    std::unique_ptr<TGlg_DrawOption>& dialog;
    ~Finally() {
      owner.ShowGameCursor();
      dialog.reset();
      plat::ShowSystemCursor(false);
    }
  } finally{mainForm, dialog};
  dialog = std::make_unique<TGlg_DrawOption>(mainForm);
  TGPResource* archive = mainForm.MainArchive();
  // Without a background picture the dialog is not shown and the options stay as they are.
  if (archive == nullptr || !dialog->LoadBackground(*archive, "Arc_Option_Win")) return 0;
  dialog->ReadMakerWebAddress(*archive);
  dialog->ApplyRegion();
  std::unique_ptr<TGPBitmap> picture;
  archive->ReadBitmap("BMP", "Win_Option_Ok", picture);
  if (picture && !picture->Empty()) dialog->DB_Ok.SetPicture(SurfaceOfBitmap(*picture));
  // Emptied so that the Cancel button cannot pick up the OK picture if the second read delivers
  // nothing.
  picture.reset();
  archive->ReadBitmap("BMP", "Win_Option_Cancel", picture);
  if (picture && !picture->Empty()) dialog->DB_Cancel.SetPicture(SurfaceOfBitmap(*picture));
  // Must follow SetPicture, which sizes each button to one frame; a layout entry applied earlier
  // would lose its width and height.
  dialog->ApplyLayout(*archive, "OptionsPos");
  const std::string title = archive->ReadString("Strings", plat::Format("OptionBox_Title_%S", {mainForm.RunLanguage()}));
  if (!title.empty()) dialog->MessageTitle.Caption = title;
  dialog->LoadOptions();
  mainForm.HideGameCursor();
  // Any other result leaves the options record untouched.
  if (dialog->ShowModal() == plat::mrOk) {
    TOptionsProject& o = mainForm.Options().Options;
    o.CheckInternet = dialog->CB_AutoCheck.Checked() ? 1 : 0;
    o.InsertTopList = dialog->CB_Top.Checked() ? 1 : 0;
    o.AutoUpDate = dialog->CB_UpData.Checked() ? 1 : 0;
    // Compared before the assignment, so the message appears only when the set really differs from
    // the recorded one.
    if (dialog->SelectedBif != o.Bif) {
      o.Bif = dialog->SelectedBif;
      mainForm.GPWinMessage(18, 7, 0, {});
    }
  }
  return 0;
}
