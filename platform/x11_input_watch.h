// Whether SDL's own connection to the X server may hold input, told without reading from it.
// Pumping SDL's events asks the X server (and the joystick hot-plug monitor) with several
// system calls even when nothing came; the event loop pumps only when this says something may
// be there, and now and then anyway for what SDL does on its own schedule.
#pragma once

struct SDL_Window;

namespace plat {

class XInputWatch {
 public:
  // Watches the connection of this SDL window; false when it is not an X11 window.
  bool Attach(SDL_Window* window);
  // Before SDL closes the connection (video shut down).
  void Detach();
  bool Attached() const { return display_ != nullptr; }
  // True when input may be waiting: Xlib holds queued events, the socket has unread data, or
  // requests went out since Pumped (a reply read in the meantime brings the events that came
  // before it along into the library, where only a pump finds them; and a pump sends what
  // waits in the output buffer).
  bool MayHaveInput() const;
  // SDL has just pumped: what is in the connection now has been taken.
  void Pumped();

 private:
  void* display_ = nullptr;
  int fd_ = -1;
  unsigned long nextRequestAtPump_ = 0;
};

}  // namespace plat
