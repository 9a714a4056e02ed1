// A screenshot of the whole X screen (the root window), as the X server holds it: what a
// player sees, window placement and letterbox included. Only the real-window test uses it.
#pragma once

#include "platform/display.h"

namespace xscreen {

// The screen of $DISPLAY as RGB565; an empty surface when there is no X server.
plat::Surface Grab();

}  // namespace xscreen
