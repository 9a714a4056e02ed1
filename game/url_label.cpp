/*
 * Implements the look and the click of a link label: font colour and underline follow the mouse,
 * and a click builds the link and hands it to the shell. The resting colour colStd_ and the
 * pressed or hovered colour colPre_ are kept apart from the font, which holds whichever of them
 * shows now. Mouse handlers call the base class too where a press, release or click is involved.
 * Table publishes the properties and goes through the setters where there is one, so a published
 * change also repaints.
 */
#include "game/url_label.h"

#include <algorithm>

#include "platform/shell.h"

namespace {

// Browsers tried by name when the desktop's handler cannot open a web link.
constexpr const char* kFallbackBrowsers[] = {"x-www-browser", "firefox"};

}  // namespace

TQvUrlLabel::TQvUrlLabel() {
  Transparent = true;
  TextFont.underline = true;
  TextFont.color = colStd_;
  Cursor = plat::DlgCursor::Hand;
}

void TQvUrlLabel::SetLabelType(TLabelType type) {
  if (labelType_ == type) return;
  labelType_ = type;
  // The underline returns to its resting state: shown, unless the hover effect keeps it for the
  // mouse.
  TextFont.underline = !effect98_;
  Invalidate();
}

void TQvUrlLabel::SetURLColStd(uint32_t color) {
  if (colStd_ == color) return;
  colStd_ = color;
  TextFont.color = color;
  Invalidate();
}

// The font is left alone here; the new colour is picked up at the next hover or left press.
void TQvUrlLabel::SetURLColPre(uint32_t color) {
  if (colPre_ == color) return;
  colPre_ = color;
  Invalidate();
}

void TQvUrlLabel::SetAllowDown(bool allow) {
  if (allowDown_ == allow) return;
  allowDown_ = allow;
  Invalidate();
}

void TQvUrlLabel::SetEffect98(bool on) {
  if (effect98_ == on) return;
  effect98_ = on;
  // With the hover effect the underline shows only under the mouse.
  if (on) TextFont.underline = false;
  else if (labelType_ != TLabelType::hmCUSTOM) TextFont.underline = true;
  Invalidate();
}

void TQvUrlLabel::SetFont(const plat::DlgFont& font) {
  TextFont = font;
  // Without this the next mouse release or leave would bring back the old colour.
  colStd_ = font.color;
  Invalidate();
}

// A mail label with the text "scores" and the subject "Hi" gives "mailto:scores?subject=Hi".
// hmCUSTOM adds nothing, so its text must carry its own scheme.
std::string TQvUrlLabel::Link() const {
  const std::string text = URL.empty() ? Caption : URL;
  std::string link;
  switch (labelType_) {
    case TLabelType::hmCUSTOM: link = text; break;
    case TLabelType::hmHTTP: link = "https://" + text; break;
    case TLabelType::hmFTP: link = "ftp://" + text; break;
    case TLabelType::hmNews: link = "news://" + text; break;
    case TLabelType::hmMAIL: link = "mailto:" + text + "?subject=" + MailSubject; break;
  }
  if (link.size() > kMaxLink) link.resize(kMaxLink);
  return link;
}

void TQvUrlLabel::OpenURL(const std::string& link) {
  if (labelType_ != TLabelType::hmHTTP) {
    plat::ShellOpen(link);
    return;
  }
  // As with the Windows ShellExecute call, a result above 32 means success; anything else moves on
  // to the next browser.
  if (plat::ShellOpen(link) > 32) return;
  for (const char* browser : kFallbackBrowsers)
    if (plat::ShellRun(browser, {link}) > 32) return;
  plat::ShowMessage("Sorry your browser could not be found");
}

// Copies the bare text, without the scheme that Link puts in front.
void TQvUrlLabel::CopyClick() { plat::SetClipboardText(URL.empty() ? Caption : URL); }

void TQvUrlLabel::Click() {
  plat::DlgLabel::Click();
  OpenURL(Link());
}

void TQvUrlLabel::MouseEnter() {
  if (!effect98_) return;
  TextFont.color = colPre_;
  if (labelType_ != TLabelType::hmCUSTOM) TextFont.underline = true;
  Invalidate();
}

void TQvUrlLabel::MouseLeave() {
  if (!effect98_) return;
  TextFont.color = colStd_;
  if (labelType_ != TLabelType::hmCUSTOM) TextFont.underline = false;
  Invalidate();
}

// The pressed colour shows with or without the hover effect. AllowDown also moves the label one
// pixel down, which MouseUp takes back.
void TQvUrlLabel::MouseDown(plat::DlgMouseButton button, int32_t x, int32_t y) {
  plat::DlgLabel::MouseDown(button, x, y);
  if (button == plat::DlgMouseButton::Left) {
    if (allowDown_) ++Top;
    TextFont.color = colPre_;
    Invalidate();
    return;
  }
  if (button == plat::DlgMouseButton::Right &&
      (labelType_ == TLabelType::hmHTTP || labelType_ == TLabelType::hmMAIL || labelType_ == TLabelType::hmNews)) {
    // x and y count from the label's corner, so the offsets of form and label are added: 100 + 20
    // + 5 gives 125.
    const int32_t sx = (Form() != nullptr ? Form()->Left : 0) + Left + x;
    const int32_t sy = (Form() != nullptr ? Form()->Top : 0) + Top + y;
    plat::PopupMenu({{"&Copy", [this] { CopyClick(); }}}, sx, sy);
  }
}

void TQvUrlLabel::MouseUp(plat::DlgMouseButton button, int32_t x, int32_t y) {
  // Undo the press before the click opens the link, so the label is back where it was.
  if (!effect98_) TextFont.color = colStd_;
  if (button == plat::DlgMouseButton::Left && allowDown_) --Top;
  Invalidate();
  plat::DlgLabel::MouseUp(button, x, y);
}

const TPublishedClass& TQvUrlLabel::Table() {
  static const TPublishedClass table = [] {
    TPublishedTable<TQvUrlLabel> t("TQvUrlLabel");
    PublishControl(t);
    t.StringAccessors(
        "Caption", [](const TQvUrlLabel& l) { return l.Caption; },
        [](TQvUrlLabel& l, const std::string& v) {
          l.Caption = v;
          l.Invalidate();
        });
    // The value is clamped before the cast: 9 becomes hmCUSTOM and -1 becomes hmHTTP, never a
    // value outside the enum.
    t.OrdinalAccessors(
        "LabelType", TOrdSize::U8, [](const TQvUrlLabel& l) { return static_cast<int64_t>(l.LabelType()); },
        [](TQvUrlLabel& l, int64_t v) { l.SetLabelType(static_cast<TLabelType>(std::clamp<int64_t>(v, 0, 4))); });
    t.StringAccessors(
        "URL", [](const TQvUrlLabel& l) { return l.URL; }, [](TQvUrlLabel& l, const std::string& v) { l.URL = v; });
    t.StringAccessors(
        "MailSubject", [](const TQvUrlLabel& l) { return l.MailSubject; },
        [](TQvUrlLabel& l, const std::string& v) { l.MailSubject = v; });
    t.OrdinalAccessors(
        "URLColStd", TOrdSize::S32, [](const TQvUrlLabel& l) { return int64_t{l.URLColStd()}; },
        [](TQvUrlLabel& l, int64_t v) { l.SetURLColStd(static_cast<uint32_t>(v)); });
    t.OrdinalAccessors(
        "URLColPre", TOrdSize::S32, [](const TQvUrlLabel& l) { return int64_t{l.URLColPre()}; },
        [](TQvUrlLabel& l, int64_t v) { l.SetURLColPre(static_cast<uint32_t>(v)); });
    t.OrdinalAccessors(
        "AllowDown", TOrdSize::U8, [](const TQvUrlLabel& l) { return int64_t{l.AllowDown()}; },
        [](TQvUrlLabel& l, int64_t v) { l.SetAllowDown(v != 0); });
    t.OrdinalAccessors(
        "Effect98", TOrdSize::U8, [](const TQvUrlLabel& l) { return int64_t{l.Effect98()}; },
        [](TQvUrlLabel& l, int64_t v) { l.SetEffect98(v != 0); });
    t.Object("Font", [](TQvUrlLabel& l) -> TPublished* { return &l.FontObject; });
    return t.Build();
  }();
  return table;
}
