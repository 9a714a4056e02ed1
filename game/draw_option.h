// TGlg_DrawOption and ShowDrawOption: the skinned options dialog with the three internet
// options and the choice of the graphics set (a ".bif" archive of the resource folder) with
// its preview. Made for one showing; on OK what it changed goes into the main form's options
// record, which the registry keeps (saved at shutdown). A new graphics set takes effect at the
// next start, as message 18 tells.
#pragma once

#include <cstdint>
#include <string>

#include "game/dialog_owner.h"
#include "game/draw_button.h"
#include "game/form_rgn.h"

class TGlg_DrawOption : public TDlg_FormRgn {
 public:
  explicit TGlg_DrawOption(TDialogOwner& mainForm);

  TDrawButton DB_Ok;
  TDrawButton DB_Cancel;
  plat::DlgLabel MessageTitle;
  plat::DlgCheckBox CB_AutoCheck;
  plat::DlgListBox ListBoxBif;
  plat::DlgImage ImageBif;
  plat::DlgLabel L_ListBif;
  plat::DlgLabel L_Internet;
  plat::DlgLabel L_AutoCheck;
  plat::DlgCheckBox CB_Top;
  plat::DlgCheckBox CB_UpData;
  plat::DlgLabel L_Top;
  plat::DlgLabel L_UpData;

  TDialogOwner& MainForm;
  // The graphics set chosen in the dialog.
  std::string SelectedBif;

  // Captions from the string tables, the three boxes from the options record, its set.
  void LoadOptions();
  // Shows the preview of a set (only when it differs from the one chosen). A file that
  // cannot be opened raises the file error.
  void SelectBif(const std::string& name);
  void CB_AutoCheckClick();
  void ListBoxBifClick();
  void DB_CancelClick() { Close(plat::mrCancel); }

 protected:
  void FormShow() override;
};

// Shows the options dialog over the main form; always 0.
int32_t ShowDrawOption(TDialogOwner& mainForm);
