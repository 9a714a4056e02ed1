// Kept apart from the display: the window system's headers that SDL_syswm.h pulls in define
// macros (None, Status, True) that the rest of the platform layer must not see.
#include "platform/window_outside.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace plat {

namespace {

// Runs use(x11, window) with Xlib (taken only when SDL already loaded it) and the X11 side of
// the SDL window; False when there is no such window, it is not an X11 one or Xlib is not
// in the process, else what use answered.
template <class Use>
bool WithX11Window(uint32_t windowId, Use&& use) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return false;
  const bool answer = use(x11, info.info.x11);
  dlclose(x11);
  return answer;
}

}  // namespace

bool DestroyWindowFromOutside(uint32_t windowId) {
  return WithX11Window(windowId, [](void* x11, const auto& window) {
    using OpenFn = void* (*)(const char*);
    using WindowFn = int (*)(void*, unsigned long);
    using SyncFn = int (*)(void*, int);
    using CloseFn = int (*)(void*);
    auto openDisplay = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    auto destroy = reinterpret_cast<WindowFn>(dlsym(x11, "XDestroyWindow"));
    auto sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
    auto closeDisplay = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    if (openDisplay == nullptr || destroy == nullptr || sync == nullptr || closeDisplay == nullptr)
      return false;
    // A connection of its own: to the server this is another client.
    void* other = openDisplay(nullptr);
    if (other == nullptr) return false;
    destroy(other, static_cast<unsigned long>(window.window));
    sync(other, 0);
    closeDisplay(other);
    return true;
  });
}

bool WindowGone(uint32_t windowId) {
  return WithX11Window(windowId, [](void* x11, const auto& window) {
    using QueryFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                            unsigned int*);
    using FreeFn = int (*)(void*);
    auto query = reinterpret_cast<QueryFn>(dlsym(x11, "XQueryTree"));
    auto release = reinterpret_cast<FreeFn>(dlsym(x11, "XFree"));
    if (query == nullptr || release == nullptr) return false;
    unsigned long root = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    // A round trip on SDL's own connection: a window the server no longer has fails.
    const bool gone = query(window.display, static_cast<unsigned long>(window.window), &root,
                            &parent, &children, &count) == 0;
    if (children != nullptr) release(children);
    return gone;
  });
}

bool PointerOnScreen(uint32_t windowId, int32_t& x, int32_t& y) {
  return WithX11Window(windowId, [&x, &y](void* x11, const auto& window) {
    using QueryFn = int (*)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                            unsigned int*);
    auto query = reinterpret_cast<QueryFn>(dlsym(x11, "XQueryPointer"));
    if (query == nullptr) return false;
    unsigned long root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (query(window.display, static_cast<unsigned long>(window.window), &root, &child, &rootX, &rootY, &winX,
              &winY, &mask) == 0)
      return false;
    x = rootX;
    y = rootY;
    return true;
  });
}

}  // namespace plat
