// TGlg_UpDate: the plain progress dialog of an update download. Its first timer tick starts
// the download, which blocks inside the library while the dialog keeps being served: every
// 20 ms the progress bar and the current file's name follow the library's status, and
// Cancel stops the transfer. Ok is enabled only when every file arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/dialogs.h"

class IInternetGame;

class TGlg_UpDate : public plat::DlgForm {
 public:
  TGlg_UpDate();

  plat::DlgLabel MessageText;
  plat::DlgProgressBar ProgressBar1;
  plat::DlgTimer TimerUpdate;
  plat::DlgButton DB_Ok;
  plat::DlgButton DB_Cancel;

  IInternetGame* Library = nullptr;
  bool Started = false;
  std::string SuccessText;  // message 20
  std::string FailureText;  // message 21

  void FormCreate();
  void StartUpdate();
  void TimerShowUpdate();
  void DB_CancelClick();
};

// Told after each progress step of a dialog and once the download has ended (tests watch and
// press its buttons from here).
extern std::function<void(TGlg_UpDate&)> UpdateDialogObserver;

// The modal download over `library`: the system cursor shows while it is up. Its modal
// result (1 = Ok: every file arrived and the player took it).
int32_t ShowUpDate(IInternetGame& library, const std::string& successText, const std::string& failureText);
