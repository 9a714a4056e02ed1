/*
 * Prepares one reusable message dialog and runs it modally over the game. ShowGPMessage makes the
 * dialog on first use, refills its texts, buttons and picture on each call, loads the skin while
 * none is held, and then blocks in ShowModal. For the connection wait, FormShow starts Timer1, and
 * its single tick closes the box with the result that ShowModal hands back. Two scope guards
 * restore the cursor and the shown flag on every way out, exceptions included.
 */
#include "game/gp_message.h"

#include "engine/resources/archive.h"
#include "platform/app.h"
#include "platform/format.h"

std::unique_ptr<TDlg_GPMessage> GPMessageDialog;
bool WindowsDialogShown = false;

TDlg_GPMessage::TDlg_GPMessage() {
  Caption = "Message";
  ClientWidth = 433;
  ClientHeight = 318;
  MessageImage.Name = "MessageImage";
  MessageImage.Tag = 2;
  MessageImage.AutoSize = true;
  MessageImage.Transparent = true;
  MessageImage.SetBounds(0, 0, 376, 298);
  MessageText.Name = "MessageText";
  MessageText.Tag = 1;
  MessageText.SetBounds(170, 53, 172, 166);
  MessageText.WordWrap = true;
  MessageText.Transparent = true;
  MessageText.TextFont.face = "Arial";
  // Colours are written blue, green, red from the high byte down, so 0x00FFFF is full green and
  // full red.
  MessageText.TextFont.color = 0x00FFFF;  // yellow
  MessageTitle.Name = "MessageTitle";
  MessageTitle.Tag = 0;
  MessageTitle.SetBounds(156, 13, 191, 18);
  MessageTitle.Alignment = plat::DlgAlign::Centre;
  MessageTitle.Transparent = true;
  MessageTitle.TextFont.face = "Arial";
  MessageTitle.TextFont.height = -16;
  MessageTitle.TextFont.color = 0x00FF80;  // RGB 128, 255, 0
  MessageTitle.TextFont.charset = 204;
  DB_Ok.Name = "DB_Ok";
  DB_Ok.Tag = 3;
  DB_Ok.Left = 238;
  DB_Ok.Top = 245;
  DB_Ok.SetKind(TDrawButton::TKind::OK);
  DB_Cancel.Name = "DB_Cancel";
  DB_Cancel.Tag = 4;
  DB_Cancel.Left = 371;
  DB_Cancel.Top = 22;
  DB_Cancel.SetKind(TDrawButton::TKind::Cancel);
  // The handlers capture this, so the dialog has to stay at one address; the unique_ptr that holds
  // it sees to that.
  DB_Cancel.OnClick = [this] { DB_CancelClick(); };
  // The button pictures' corners are the colour key: the skin shows through them.
  DB_Ok.SetTransparent(true);
  DB_Cancel.SetTransparent(true);
  Timer1.Interval = 100;
  Timer1.OnTimer = [this] { Timer1Timer(); };
  // Pictures and labels under the buttons, as graphic controls lie under windowed ones.
  AddControl(MessageImage);
  AddControl(MessageText);
  AddControl(MessageTitle);
  AddControl(DB_Ok);
  AddControl(DB_Cancel);
}

void TDlg_GPMessage::FormShow() {
  TDlg_FormRgn::FormShow();
  MessageText.TextFont.height = -11;
  if (MessageKind == kConnectionWaitKind) Timer1.SetEnabled(true);
}

void TDlg_GPMessage::Timer1Timer() {
  // Switched off before the check so that there is one tick only: should CheckConnection take
  // longer than the 100 ms interval, a further tick would check again and close twice.
  Timer1.SetEnabled(false);
  bool reachable = false;
  try {
    reachable = Owner != nullptr && Owner->CheckConnection();
  } catch (...) {
    // Both buttons are off while waiting: a failed check must still close the box.
    Close(plat::mrCancel);
    throw;
  }
  Close(reachable ? plat::mrOk : plat::mrCancel);
}

namespace {

// The picture of a named item of group "BMP", empty when missing.
plat::Surface ArchivePicture(TGPResource& archive, const std::string& name) {
  std::unique_ptr<TGPBitmap> bitmap;
  archive.ReadBitmap("BMP", name, bitmap);
  if (!bitmap || bitmap->Empty()) return {};
  return SurfaceOfBitmap(*bitmap);
}

}  // namespace

int32_t ShowGPMessage(TDialogOwner& owner, const std::string& title, const std::string& text, int32_t kind,
                      int32_t image, int32_t buttons, TGPResource* archive) {
  int32_t result = 0;
  // Declared before the dialog is touched, so it also runs on the early return for a missing
  // background. The game cursor is back before a kTerminateKind box asks for the end of the
  // program.
  struct Finally {
    TDialogOwner& owner;
    int32_t kind;
    ~Finally() {
      plat::ShowSystemCursor(false);
      owner.ShowGameCursor();
      if (kind == TDlg_GPMessage::kTerminateKind) owner.RequestTerminate();
    }
  } finally{owner, kind};
  plat::ShowSystemCursor(true);
  const bool createdNow = GPMessageDialog == nullptr;
  if (createdNow) GPMessageDialog = std::make_unique<TDlg_GPMessage>();
  TDlg_GPMessage& box = *GPMessageDialog;
  // The dialog outlives the call, so what an earlier message left behind is overwritten here.
  // Owner is borrowed, not owned.
  box.Owner = &owner;
  box.MessageKind = kind;
  box.MessageTitle.Caption = title.empty() ? "Message" : title;
  box.MessageText.Caption = text;
  box.MessageText.Alignment = kind == TDlg_GPMessage::kCentredKind ? plat::DlgAlign::Centre : plat::DlgAlign::Left;
  // With buttons 0 only OK is enabled; with 1 both are, as 1 % 2 is 1. The value -1 needs its own
  // test because -1 % 2 is -1 in C++, which is nonzero too.
  box.DB_Ok.SetEnabled(buttons != -1);
  box.DB_Cancel.SetEnabled(buttons % 2 != 0 && buttons != -1);
  if (!box.Background && archive != nullptr) {
    box.LoadBackground(*archive, "Acr_MessageBox");
    box.ReadMakerWebAddress(*archive);
  }
  if (!box.Background) return result;
  // The size and shape go to the window once (also when an earlier call found no picture).
  if (createdNow || !box.RegionApplied) {
    box.ApplyRegion();
    box.RegionApplied = true;
  }
  if (archive != nullptr) {
    // Looked up only while the button has no picture, so one that this archive lacks can still
    // come from the archive of a later call.
    if (box.DB_Ok.Picture().Empty()) {
      plat::Surface p = ArchivePicture(*archive, "Win_Button_Ok");
      if (!p.Empty()) box.DB_Ok.SetPicture(p);
    }
    if (box.DB_Cancel.Picture().Empty()) {
      plat::Surface p = ArchivePicture(*archive, "Win_Button_Cancel");
      if (!p.Empty()) box.DB_Cancel.SetPicture(p);
    }
  }
  if (image >= 0) {
    if (archive != nullptr) {
      plat::Surface p = ArchivePicture(*archive, plat::Format("MessageImage_%D", {image}));
      // A missing picture leaves the one shown before.
      if (!p.Empty()) box.MessageImage.SetPicture(std::move(p));
    }
    box.MessageImage.SetVisible(true);
  } else {
    // A negative image number empties the control and shrinks it to nothing, so the picture of an
    // earlier message does not linger.
    box.MessageImage.SetPicture(plat::Surface());
    box.MessageImage.Width = 0;
    box.MessageImage.Height = 0;
  }
  if (archive != nullptr) box.ApplyLayout(*archive, "MsgPos");
  owner.HideGameCursor();
  WindowsDialogShown = true;
  // Destroyed before the guard declared above it, so the flag is already false when the cursor
  // returns and termination is requested.
  struct Shown {
    ~Shown() { WindowsDialogShown = false; }
  } shown;
  result = box.ShowModal();
  return result;
}

void FreeGPMessageDialog() { GPMessageDialog.reset(); }
