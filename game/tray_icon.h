// TTrayIcon: an icon in the desktop's notification area that turns the mouse messages it
// gets from there into events. The main form makes one at start-up with the restore handler
// as OnClick and switches it off when the window is restored; nothing switches it on, and
// this desktop layer shows no tray (platform/tray keeps the icon's state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/resources/published.h"
#include "platform/tray.h"

class TTrayIcon : public TPublished {
 public:
  using TNotify = std::function<void(TTrayIcon* sender)>;

  TTrayIcon();
  ~TTrayIcon() override;
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // The icon (an icon handle of the platform; 0 = none), the tooltip, and whether it is up.
  uint32_t Icon() const { return icon_; }
  void SetIcon(uint32_t icon);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The menu shown on a right click: its items, the first one the default with AutoShow.
  struct TMenuItem {
    std::string Caption;
    std::function<void()> OnClick;
  };
  std::vector<TMenuItem> PopupMenu;
  bool AutoShow = true;
  int32_t Tag = 0;
  bool Added() const { return added_; }

  TNotify OnLeftBtnClick, OnLeftBtnDblClick, OnRightBtnClick, OnMouseMove, OnClick;
  // Asked by a WM_CLOSE from the tray (default: the application ends).
  std::function<void()> OnTerminate;

  void UpdateIcon(uint32_t flags);
  void WndProc(uint32_t message, uint32_t lParam);
  uint32_t WindowHandle() const { return window_.Handle(); }

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

 private:
  plat::TrayWindow window_;
  uint32_t icon_;
  std::string hint_;
  bool enabled_ = false;
  bool added_ = false;
};

// The application's icon (what a new tray icon starts with).
constexpr uint32_t kApplicationIcon = 1;
