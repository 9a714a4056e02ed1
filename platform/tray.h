// The notification-area icon (the shell's tray interface replacement). The game never puts
// its icon up, and this desktop layer offers it no tray: the icons asked for are kept with
// their state and nothing is shown. The messages a tray sends to an icon's window reach a
// TrayWindow through Deliver, with the original's message numbers.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Shell_NotifyIcon actions and fields.
enum : uint32_t { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : uint32_t { NIF_MESSAGE = 1, NIF_ICON = 2, NIF_TIP = 4 };
// Mouse and window messages a tray icon's callback carries in its lParam.
enum : uint32_t {
  WM_CLOSE = 0x0010,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
};
// The callback message of the game's icon (WM_USER + 0x200).
constexpr uint32_t kTrayCallbackMessage = 0x0600;
// Characters of the tooltip that reach the tray.
constexpr size_t kTrayTipLength = 63;

struct NotifyIconData {
  uint32_t window = 0;  // TrayWindow handle
  uint32_t id = 0;
  uint32_t flags = 0;
  uint32_t callbackMessage = 0;
  uint32_t icon = 0;  // 0 = no icon
  std::string tip;    // cut to kTrayTipLength
};

// Adds, changes or removes an icon; false when the action does not fit the icons held (a
// change or removal of an icon that is not there, an icon added twice).
bool ShellNotifyIcon(uint32_t action, const NotifyIconData& data);
// The icons held now, in the order added.
std::vector<NotifyIconData> TrayIcons();
// Every call made, oldest first (action and the data given), and clearing it (tests).
struct TrayCall {
  uint32_t action;
  NotifyIconData data;
};
const std::vector<TrayCall>& TrayCallLog();
void ClearTrayCallLog();

// A hidden window that receives an icon's callback messages.
class TrayWindow {
 public:
  using Procedure = std::function<void(uint32_t message, uint32_t lParam)>;
  explicit TrayWindow(Procedure procedure);
  ~TrayWindow();
  TrayWindow(const TrayWindow&) = delete;
  TrayWindow& operator=(const TrayWindow&) = delete;
  uint32_t Handle() const { return handle_; }
  // A message as the tray would send it.
  void Deliver(uint32_t message, uint32_t lParam) const;
  // The window whose handle this is, nullptr when none.
  static TrayWindow* Find(uint32_t handle);

 private:
  uint32_t handle_;
  Procedure procedure_;
};

}  // namespace plat
