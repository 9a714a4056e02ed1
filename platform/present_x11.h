// Frames sent to an X11 window through shared memory on a connection of our own. SDL's
// window surface waits for the server after every update (a round trip, and the main thread
// put to sleep, every frame). Here a frame's changed rectangles are put from a ring in the
// same shared segment, converted straight into it or copied there from the picture: what
// the server reads is never written again before it has, and a frame costs one write to the
// server and nothing read back. Only a frame too large for the ring is put from the picture
// itself, which then waits for the server before it is written again.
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

  // Room in the ring for the pixels of the rectangles, each held there as an image of its
  // own: `corner` is where its top left pixel goes, rows `pitch` bytes apart. The pixels can
  // then be written straight there, leaving the picture as it was. False, and nothing
  // reserved, when together they do not fit.
  struct Place {
    uint8_t* corner;
    int pitch;
  };
  bool Reserve(const std::vector<PixelRect>& rects, std::vector<Place>& places);
  // Shows the rectangles just reserved, once their pixels are in place (sent at once).
  void PutReserved(const std::vector<PixelRect>& rects, const std::vector<Place>& places);

  struct State;

private:
  explicit X11Image(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace plat
