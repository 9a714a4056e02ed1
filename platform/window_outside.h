// A window destroyed by another client of the window system: noticing it, and doing it (tests).
#pragma once

#include <cstdint>

namespace plat {

// Destroys the SDL window with this id through a connection of its own to the X server, as a
// window manager or a tool would. False without X11 or such a window.
bool DestroyWindowFromOutside(uint32_t windowId);

// True when the window system no longer has the SDL window with this id (another client
// destroyed it). False when it has, or without X11.
bool WindowGone(uint32_t windowId);

// The pointer's place on the screen, asked of the X server through the display of the SDL
// window with this id (SDL's own answer can lag while a button is held). False without X11.
bool PointerOnScreen(uint32_t windowId, int32_t& x, int32_t& y);

}  // namespace plat
