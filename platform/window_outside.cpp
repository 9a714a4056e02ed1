// Kept apart from the display: the window system's headers that SDL_syswm.h pulls in define
// macros (None, Status, True) that the rest of the platform layer must not see.
#include "platform/window_outside.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace plat {

bool DestroyWindowFromOutside(uint32_t windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return false;
  using OpenFn = void* (*)(const char*);
  using WindowFn = int (*)(void*, unsigned long);
  using SyncFn = int (*)(void*, int);
  using CloseFn = int (*)(void*);
  auto openDisplay = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
  auto destroy = reinterpret_cast<WindowFn>(dlsym(x11, "XDestroyWindow"));
  auto sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
  auto closeDisplay = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
  bool done = false;
  if (openDisplay != nullptr && destroy != nullptr && sync != nullptr && closeDisplay != nullptr) {
    // A connection of its own: to the server this is another client.
    if (void* other = openDisplay(nullptr)) {
      destroy(other, static_cast<unsigned long>(info.info.x11.window));
      sync(other, 0);
      closeDisplay(other);
      done = true;
    }
  }
  dlclose(x11);
  return done;
}

bool WindowGone(uint32_t windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return false;
  using QueryFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
  using FreeFn = int (*)(void*);
  auto query = reinterpret_cast<QueryFn>(dlsym(x11, "XQueryTree"));
  auto release = reinterpret_cast<FreeFn>(dlsym(x11, "XFree"));
  bool gone = false;
  if (query != nullptr && release != nullptr) {
    unsigned long root = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    // A round trip on SDL's own connection: a window the server no longer has fails.
    gone = query(info.info.x11.display, static_cast<unsigned long>(info.info.x11.window), &root, &parent,
                 &children, &count) == 0;
    if (children != nullptr) release(children);
  }
  dlclose(x11);
  return gone;
}

}  // namespace plat
