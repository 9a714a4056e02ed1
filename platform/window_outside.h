// A window destroyed by another client of the window system (tests of the lost-window path).
#pragma once

#include <cstdint>

namespace plat {

// Destroys the SDL window with this id through a connection of its own to the X server, as a
// window manager or a tool would. False without X11 or such a window.
bool DestroyWindowFromOutside(uint32_t windowId);

}  // namespace plat
