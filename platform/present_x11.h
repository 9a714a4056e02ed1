// Frames sent to an X11 window through shared memory on a connection of our own. SDL's
// window surface waits for the server after every update (a round trip, and the main thread
// put to sleep, every frame). Here a frame's changed rectangles are copied out of the
// picture into a ring in the same shared segment and put from there: the picture can be
// written again at once, and a frame costs one write to the server and nothing read back.
// Only a frame too large for the ring is put from the picture itself, which then waits for
// the server before it is written again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/present.h"

struct SDL_Window;

namespace plat {

class X11Image {
public:
  // An image of the window's size; null when the window is not an X11 one, or the server
  // cannot share memory with us or has a pixel layout we do not write.
  static std::unique_ptr<X11Image> Open(SDL_Window* window);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  int Width() const;
  int Height() const;
  int Pitch() const;  // bytes from one row to the next
  const TargetFormat& Format() const;
  // The pixels, once the server is done reading them.
  uint8_t* Pixels();
  // Shows the rectangles of the image in the window (sent at once).
  void Put(const std::vector<PixelRect>& rects);

  struct State;

private:
  explicit X11Image(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace plat
