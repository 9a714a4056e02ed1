/*
 * Runs a library download behind a modal progress window and shows the outcome as a text and an
 * enabled or disabled Ok button. ShowUpDate arms the timer with StartUpdate, so the download
 * begins from a tick and not before ShowModal. StartUpdate then points the same timer at
 * TimerShowUpdate, whose ticks copy the library's status to the controls during the blocking call.
 * Library must be set before the first tick.
 */
#include "game/update_dialog.h"

#include "platform/app.h"
#include "shared/internet_game.h"

std::function<void(TGlg_UpDate&)> UpdateDialogObserver;

TGlg_UpDate::TGlg_UpDate() {
  Caption = "Load Update";
  ClientWidth = 387;
  ClientHeight = 79;
  CentreOnScreen = true;
  MessageText.Name = "MessageText";
  MessageText.SetBounds(5, 4, 377, 14);
  MessageText.Transparent = true;
  MessageText.TextFont.face = "Arial";
  MessageText.TextFont.color = 0x000000;
  ProgressBar1.Name = "ProgressBar1";
  ProgressBar1.SetBounds(5, 20, 377, 19);
  DB_Ok.Name = "DB_Ok";
  DB_Ok.Caption = "Ok";
  DB_Ok.SetBounds(5, 48, 75, 25);
  DB_Ok.ModalResult = plat::mrOk;
  DB_Ok.Default = true;
  DB_Ok.SetEnabled(false);
  DB_Cancel.Name = "DB_Cancel";
  DB_Cancel.Caption = "Cancel";
  DB_Cancel.SetBounds(90, 48, 75, 25);
  DB_Cancel.Cancel = true;
  DB_Cancel.OnClick = [this] { DB_CancelClick(); };
  TimerUpdate.Interval = 100;
  AddControl(MessageText);
  AddControl(ProgressBar1);
  AddControl(DB_Ok);
  AddControl(DB_Cancel);
  FormCreate();
}

void TGlg_UpDate::FormCreate() {
  // True means the download is still to come; StartUpdate returns at once when it is false.
  Started = true;
  MessageText.TextFont.height = -11;
}

void TGlg_UpDate::StartUpdate() {
  if (!Started) return;
  TimerUpdate.Interval = 20;
  TimerUpdate.SetEnabled(false);
  TimerUpdate.OnTimer = [this] { TimerShowUpdate(); };
  TimerUpdate.SetEnabled(true);
  // Cleared before the blocking call, so a second StartUpdate during the download does nothing.
  Started = false;
  // Blocks until every file is done, failed or cancelled; the dialog is served meanwhile.
  int32_t filesDone = 0;
  const plat::HRESULT hr = Library->DownloadUpdates(kWordTrue, &filesDone);
  TCurrentDownloadStatus status;
  Library->GetDownloadStatus(status);
  ProgressBar1.SetPosition(0);
  // Three files done of three enables Ok; two of three, none of none, or a failure code gives the
  // failure text.
  const bool whole = plat::SUCCEEDED(hr) && status.FileCount == status.FilesDone && status.FileCount != 0;
  FreeRecord(status);
  MessageText.Caption = whole ? SuccessText : FailureText;
  MessageText.Invalidate();
  DB_Ok.SetEnabled(whole);
  TimerUpdate.SetEnabled(false);
  TimerUpdate.OnTimer = nullptr;
  if (ModalResult == plat::mrNone) Repaint();
  if (UpdateDialogObserver) UpdateDialogObserver(*this);
}

void TGlg_UpDate::TimerShowUpdate() {
  TCurrentDownloadStatus status;
  Library->GetDownloadStatus(status);
  MessageText.Caption = TextFromBstr(status.CurrentFile);
  MessageText.Invalidate();
  // The range is the current file's: set before the position, which is kept within it.
  ProgressBar1.Max = status.FileSize;
  ProgressBar1.SetPosition(status.FileBytes);
  FreeRecord(status);
  // The modal loop is held up inside the download: paint from here.
  Repaint();
  if (UpdateDialogObserver) UpdateDialogObserver(*this);
}

void TGlg_UpDate::DB_CancelClick() {
  // The timer runs from ShowUpDate until StartUpdate ends, so an enabled timer means the download
  // is pending or running.
  if (TimerUpdate.Enabled()) Library->CancelDownload(kWordTrue);
  Close(plat::mrCancel);
}

int32_t ShowUpDate(IInternetGame& library, const std::string& successText, const std::string& failureText) {
  plat::ShowSystemCursor(true);
  // The destructor hides the cursor again on each way out, an exception included.
  struct CursorBack {
    ~CursorBack() { plat::ShowSystemCursor(false); }
  } cursorBack;
  TGlg_UpDate dialog;
  dialog.Library = &library;
  dialog.SuccessText = successText;
  dialog.FailureText = failureText;
  dialog.DB_Ok.SetEnabled(false);
  dialog.TimerUpdate.OnTimer = [&dialog] { dialog.StartUpdate(); };
  dialog.TimerUpdate.SetEnabled(true);
  return dialog.ShowModal();
}
