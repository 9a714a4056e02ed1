// Kept apart from the event loop: the window system's headers define macros (None, Status,
// True) that the rest of the platform layer must not see.
#include "platform/x11_input_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace plat {

bool XInputWatch::Attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr)
    return false;
  ::Display* display = info.info.x11.display;
  display_ = display;
  fd_ = ConnectionNumber(display);
  // Not taken yet: the first look pumps.
  nextRequestAtPump_ = NextRequest(display) - 1;
  return true;
}

void XInputWatch::Detach() {
  display_ = nullptr;
  fd_ = -1;
}

// The connection is the main thread's alone (SDL's video runs there), so its request counter
// and queue length are read as plain fields, without the library's display lock that
// XNextRequest and XEventsQueued take.
bool XInputWatch::MayHaveInput() const {
  if (display_ == nullptr) return true;
  auto* display = static_cast<::Display*>(display_);
  if (NextRequest(display) != nextRequestAtPump_) return true;
  if (QLength(display) > 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

void XInputWatch::Pumped() {
  if (display_ != nullptr) nextRequestAtPump_ = NextRequest(static_cast<::Display*>(display_));
}

}  // namespace plat
