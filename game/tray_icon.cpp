/*
 * Keeps one notification-area icon in step with its properties and passes tray messages on as
 * events. The setters store a changed value and call UpdateIcon, which alone decides between
 * adding, modifying and deleting the icon, while added_ records whether it is up. The window made
 * in the constructor routes its messages to WndProc, which runs the matching handler if one is
 * set.
 */
#include "game/tray_icon.h"

#include "platform/app.h"
#include "platform/dialogs.h"

TTrayIcon::TTrayIcon()
    : window_([this](uint32_t message, uint32_t lParam) { WndProc(message, lParam); }), icon_(kApplicationIcon) {}

TTrayIcon::~TTrayIcon() {
  if (!added_) return;
  plat::NotifyIconData data;
  data.window = window_.Handle();
  // Tag is the icon's id towards the shell, so it must keep the value it had when the icon was
  // added.
  data.id = static_cast<uint32_t>(Tag);
  plat::ShellNotifyIcon(plat::NIM_DELETE, data);
}

void TTrayIcon::SetIcon(uint32_t icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  UpdateIcon(plat::NIF_ICON);
}

void TTrayIcon::SetHint(const std::string& hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  UpdateIcon(plat::NIF_TIP);
}

void TTrayIcon::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  UpdateIcon(plat::NIF_MESSAGE | plat::NIF_ICON | plat::NIF_TIP);
}

// The first call with a nonzero icon and enabled_ true adds the icon with all three parts,
// whatever flags says; later calls modify only the parts named in flags. While disabled, SetHint
// just stores its text for the next add.
void TTrayIcon::UpdateIcon(uint32_t flags) {
  plat::NotifyIconData data;
  data.window = window_.Handle();
  data.id = static_cast<uint32_t>(Tag);
  data.flags = plat::NIF_MESSAGE | plat::NIF_ICON | plat::NIF_TIP;
  data.callbackMessage = plat::kTrayCallbackMessage;
  data.tip = hint_;
  if (icon_ != 0 && enabled_) {
    data.icon = icon_;
    if (added_) {
      data.flags = flags;
      plat::ShellNotifyIcon(plat::NIM_MODIFY, data);
    } else {
      plat::ShellNotifyIcon(plat::NIM_ADD, data);
      added_ = true;
    }
    return;
  }
  // Only an icon that is up is taken down.
  if (added_) plat::ShellNotifyIcon(plat::NIM_DELETE, data);
  added_ = false;
}

void TTrayIcon::WndProc(uint32_t message, uint32_t lParam) {
  if (message != plat::kTrayCallbackMessage) return;
  auto fire = [this](const TNotify& event) {
    if (event) event(this);
  };
  switch (lParam) {
    case plat::WM_CLOSE:
      if (OnTerminate) OnTerminate();
      else plat::App().Terminate();
      break;
    case plat::WM_MOUSEMOVE: fire(OnMouseMove); break;
    case plat::WM_LBUTTONDOWN: fire(OnLeftBtnClick); break;
    case plat::WM_LBUTTONUP: fire(OnClick); break;
    case plat::WM_LBUTTONDBLCLK:
      fire(OnLeftBtnDblClick);
      // With AutoShow a double click also runs the first menu item, after the event handler; an
      // empty menu or an item without a handler is passed over.
      if (!PopupMenu.empty() && AutoShow && PopupMenu.front().OnClick) PopupMenu.front().OnClick();
      break;
    case plat::WM_RBUTTONDOWN: {
      fire(OnRightBtnClick);
      if (PopupMenu.empty()) break;
      std::vector<plat::DlgMenuItem> items;
      for (const TMenuItem& item : PopupMenu) items.push_back({item.Caption, item.OnClick});
      int32_t x = 0, y = 0;
      plat::GlobalCursorPos(x, y);
      plat::PopupMenu(items, x, y);
      break;
    }
    default:
      break;
  }
}

const TPublishedClass& TTrayIcon::Table() {
  static const TPublishedClass table =
      TPublishedTable<TTrayIcon>("TTrayIcon")
          .OrdinalAccessors(
              "Enabled", TOrdSize::U8, [](const TTrayIcon& t) { return int64_t{t.Enabled()}; },
              [](TTrayIcon& t, int64_t v) { t.SetEnabled(v != 0); })
          .StringAccessors(
              "Hint", [](const TTrayIcon& t) { return t.Hint(); },
              [](TTrayIcon& t, const std::string& v) { t.SetHint(v); })
          .Bool("AutoShow", &TTrayIcon::AutoShow)
          .Ordinal("Tag", &TTrayIcon::Tag)
          .Build();
  return table;
}
