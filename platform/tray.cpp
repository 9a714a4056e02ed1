/*
 * Keeps tray icons as plain records in memory and applies add, change and delete requests to them.
 * Each request is logged before it is judged, so refused ones appear in the log too. Windows enter
 * a shared list when constructed and leave it when destroyed, which lets a handle be turned back
 * into its object.
 */
#include "platform/tray.h"

#include <algorithm>

namespace plat {

namespace {

std::vector<NotifyIconData> g_icons;
std::vector<TrayCall> g_calls;
std::vector<TrayWindow*> g_windows;
uint32_t g_nextHandle = 1;

bool SameIcon(const NotifyIconData& a, const NotifyIconData& b) { return a.window == b.window && a.id == b.id; }

}  // namespace

bool ShellNotifyIcon(uint32_t action, const NotifyIconData& data) {
  NotifyIconData d = data;
  // The cut comes before logging, so the log and the held icon carry the same shortened text.
  if (d.tip.size() > kTrayTipLength) d.tip.resize(kTrayTipLength);
  g_calls.push_back({action, d});
  auto it = std::find_if(g_icons.begin(), g_icons.end(), [&](const NotifyIconData& i) { return SameIcon(i, d); });
  switch (action) {
    case NIM_ADD:
      if (it != g_icons.end()) return false;
      g_icons.push_back(d);
      return true;
    case NIM_MODIFY:
      if (it == g_icons.end()) return false;
      // Flags pick the fields replaced: 6 (icon and tip) leaves the callback message as it was.
      if (d.flags & NIF_ICON) it->icon = d.icon;
      if (d.flags & NIF_TIP) it->tip = d.tip;
      if (d.flags & NIF_MESSAGE) it->callbackMessage = d.callbackMessage;
      return true;
    case NIM_DELETE:
      if (it == g_icons.end()) return false;
      g_icons.erase(it);
      return true;
    default:
      return false;
  }
}

std::vector<NotifyIconData> TrayIcons() { return g_icons; }
const std::vector<TrayCall>& TrayCallLog() { return g_calls; }
void ClearTrayCallLog() { g_calls.clear(); }

// Handles start at 1, so the default window value 0 does not match the early ones.
TrayWindow::TrayWindow(Procedure procedure) : handle_(g_nextHandle++), procedure_(std::move(procedure)) {
  g_windows.push_back(this);
}

TrayWindow::~TrayWindow() { g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), this), g_windows.end()); }

void TrayWindow::Deliver(uint32_t message, uint32_t lParam) const {
  if (procedure_) procedure_(message, lParam);
}

TrayWindow* TrayWindow::Find(uint32_t handle) {
  for (TrayWindow* w : g_windows)
    if (w->Handle() == handle) return w;
  return nullptr;
}

}  // namespace plat
