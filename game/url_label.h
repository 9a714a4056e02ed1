// TQvUrlLabel: a label that opens a web, mail, FTP or news link through the desktop's shell
// when clicked and offers a "&Copy" menu that puts the link on the clipboard. The link is the
// URL, or the caption when the URL is empty, with the scheme of its kind in front.
// Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <string>

#include "game/dialog_published.h"
#include "platform/dialogs.h"

enum class TLabelType : uint8_t { hmHTTP, hmMAIL, hmFTP, hmNews, hmCUSTOM };

class TQvUrlLabel : public plat::DlgLabel, public TPublished {
 public:
  static constexpr uint32_t clBlue = 0xFF0000;
  static constexpr uint32_t clRed = 0x0000FF;
  // Links longer than this are cut before they are opened.
  static constexpr size_t kMaxLink = 255;

  TQvUrlLabel();

  TLabelType LabelType() const { return labelType_; }
  void SetLabelType(TLabelType type);
  std::string URL;
  std::string MailSubject;
  uint32_t URLColStd() const { return colStd_; }
  void SetURLColStd(uint32_t color);
  uint32_t URLColPre() const { return colPre_; }
  void SetURLColPre(uint32_t color);
  bool AllowDown() const { return allowDown_; }
  void SetAllowDown(bool allow);
  bool Effect98() const { return effect98_; }
  void SetEffect98(bool on);
  // The font as a whole; the resting colour becomes the font's.
  void SetFont(const plat::DlgFont& font);

  // The link the label opens, at most kMaxLink characters.
  std::string Link() const;
  // Opens a link the way the label's kind asks; web links fall back to browsers by name and
  // end in a notice when none can be started.
  void OpenURL(const std::string& link);
  // The "&Copy" item: the URL, or the caption, to the clipboard.
  void CopyClick();

  void Click() override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(plat::DlgMouseButton button, int32_t x, int32_t y) override;
  void MouseUp(plat::DlgMouseButton button, int32_t x, int32_t y) override;

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
  TPublishedFont FontObject{TextFont};

 private:
  TLabelType labelType_ = TLabelType::hmHTTP;
  uint32_t colStd_ = clBlue;
  uint32_t colPre_ = clRed;
  bool allowDown_ = false;
  bool effect98_ = false;
};
