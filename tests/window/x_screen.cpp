/*
 * Copies the X root window pixel by pixel into a surface and closes the display connection again
 * before returning; a failed connection or image request gives an empty surface.
 */
#include "tests/window/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xscreen {

plat::Surface Grab() {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return plat::Surface();
  const Window root = DefaultRootWindow(x);
  XWindowAttributes a{};
  XGetWindowAttributes(x, root, &a);
  XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  plat::Surface out;
  if (image != nullptr) {
    out = plat::Surface(a.width, a.height);
    for (int y = 0; y < a.height; ++y)
      for (int xx = 0; xx < a.width; ++xx) {
        const unsigned long p = XGetPixel(image, xx, y);
        // Masking and then shifting by the mask's trailing zero bits brings a channel down to bit
        // 0: mask 0xFF0000 shifts by 16, so 0x00AB0000 gives 0xAB.
        const uint32_t r = static_cast<uint32_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
        const uint32_t g = static_cast<uint32_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
        const uint32_t b = static_cast<uint32_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        out.SetPixel(xx, y, plat::ColorTo565(r | (g << 8) | (b << 16)));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return out;
}

}  // namespace xscreen
