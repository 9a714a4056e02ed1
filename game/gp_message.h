// TDlg_GPMessage and ShowGPMessage: the skinned message box of the game, one for the whole
// run (made on first use, freed by the main form at shutdown). Each call sets its title,
// text, buttons, picture and layout and shows it modally over the game.
//
// Kinds with a meaning of their own: 13 ends the program once the box has closed; 15 centres
// the text; 37 is the connection wait: 100 ms after it shows, it asks the owner whether the
// internet service answers and closes itself with mrOk (it does) or mrCancel (it does not).
// Buttons: -1 none enabled (the connection wait), 0 OK only, odd numbers OK and Cancel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/dialog_owner.h"
#include "game/draw_button.h"
#include "game/form_rgn.h"

class TGPResource;

class TDlg_GPMessage : public TDlg_FormRgn {
 public:
  static constexpr int32_t kTerminateKind = 13;
  static constexpr int32_t kCentredKind = 15;
  static constexpr int32_t kConnectionWaitKind = 37;

  TDlg_GPMessage();

  plat::DlgImage MessageImage;
  plat::DlgLabel MessageText;
  plat::DlgLabel MessageTitle;
  TDrawButton DB_Ok;
  TDrawButton DB_Cancel;
  plat::DlgTimer Timer1;
  int32_t MessageKind = 0;
  // Asked by the connection wait.
  TDialogOwner* Owner = nullptr;
  // The size and region have been given to the window once.
  bool RegionApplied = false;

  void Timer1Timer();
  void DB_CancelClick() { Close(plat::mrCancel); }

 protected:
  void FormShow() override;
};

// The one message box of the run, nil until first used.
extern std::unique_ptr<TDlg_GPMessage> GPMessageDialog;
// True while a message box is shown modally.
extern bool WindowsDialogShown;

// Shows the message box; its modal result, 0 when no box could be shown (no background in
// the archive). The owner's cursor hooks run around it, and kind 13 asks it to end the
// program afterwards, also when the box could not be shown or raised.
int32_t ShowGPMessage(TDialogOwner& owner, const std::string& title, const std::string& text, int32_t kind,
                      int32_t image, int32_t buttons, TGPResource* archive);
// Frees the message box (shutdown).
void FreeGPMessageDialog();
