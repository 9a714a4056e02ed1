// Kept apart from the display: the window system's headers define macros (None, Status,
// True) that the rest of the platform layer must not see.
#include "platform/present_x11.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// For sending without the read XFlush adds (LockDisplay, _XSend); it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace plat {

namespace {

// Errors on our connections (a window destroyed from outside, say) are ours to ignore; the
// rest go on to whoever handled them before, SDL's handler among them.
// Drawing happens on one thread, and so do these.
struct Connection {
  ::Display* display;
  int errors;
};
std::vector<Connection> ourConnections;
XErrorHandler previousHandler = nullptr;

Connection* Ours(::Display* display) {
  for (Connection& c : ourConnections)
    if (c.display == display) return &c;
  return nullptr;
}

int OnXError(::Display* display, XErrorEvent* error) {
  if (Connection* c = Ours(display)) {
    ++c->errors;
    return 0;
  }
  // Never back into ourselves, whatever order the handlers were stacked in.
  static bool passing = false;
  if (previousHandler == nullptr || previousHandler == OnXError || passing) return 0;
  passing = true;
  const int answer = previousHandler(display, error);
  passing = false;
  return answer;
}

void WatchErrors(::Display* display) {
  // On top of whatever is there now (SDL may have put its own back since).
  const XErrorHandler current = XSetErrorHandler(OnXError);
  if (current != OnXError) previousHandler = current;
  ourConnections.push_back(Connection{display, 0});
}

int Errors(::Display* display) {
  const Connection* c = Ours(display);
  return c != nullptr ? c->errors : 0;
}

void ForgetErrors(::Display* display) {
  ourConnections.erase(std::remove_if(ourConnections.begin(), ourConnections.end(),
                                      [display](const Connection& c) { return c.display == display; }),
                       ourConnections.end());
}

// Each half of the ring holds many frames' changes (a frame of play changes a few thousand
// pixels); a frame that changes more is put from the picture itself.
size_t RingHalfBytes(size_t pictureBytes) {
  return std::clamp<size_t>(pictureBytes / 4, 4096, size_t{512} * 1024) & ~size_t{63};
}

// The shift of a mask of 8 contiguous bits, or -1.
int ByteShift(unsigned long mask) {
  if (mask == 0) return -1;
  const int shift = std::countr_zero(mask);
  return (mask >> shift) == 0xFF ? shift : -1;
}

}  // namespace

struct X11Image::State {
  ::Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XShmSegmentInfo shm{};
  bool attached = false;
  XImage* image = nullptr;  // the window's picture, at the start of the segment
  // While the server may still be reading the picture itself: the put that tells when it
  // is done; 0 otherwise.
  unsigned long reading = 0;
  TargetFormat format;
  // The rest of the segment: a ring the changed rectangles are copied to and put from, so
  // the picture can be written again at once. Two halves, filled in turn; a put that moves
  // to the other half asks the server to say when it is done, which then shows that every
  // put from the half left has been read. That answer has come long before the ring is round.
  size_t ringStart = 0, ringHalf = 0;
  int half = 0;
  size_t used = 0;                     // bytes of the current half
  unsigned long freedBy[2] = {0, 0};   // request that, once carried out, frees the half; 0: free
  bool leaving = false;                // the rectangles reserved last begin a half
  std::vector<X11Image::Place> places;  // room Put reuses

  ~State() {
    if (display == nullptr) return;
    if (attached) XShmDetach(display, &shm);
    if (gc != nullptr) XFreeGC(display, gc);
    if (image != nullptr) {
      image->data = nullptr;  // the shared segment is not Xlib's to free
      XDestroyImage(image);
    }
    // Waits for the server, so it is done with the segment before we let it go.
    XSync(display, False);
    ForgetErrors(display);
    XCloseDisplay(display);
    if (shm.shmaddr != nullptr) shmdt(shm.shmaddr);
  }
};

X11Image::X11Image(std::unique_ptr<State> state) : s_(std::move(state)) {}
X11Image::~X11Image() = default;

std::unique_ptr<X11Image> X11Image::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto s = std::make_unique<State>();
  // The server SDL talks to, on a connection of our own: our requests then never wait
  // behind SDL's, nor SDL's behind ours.
  s->display = XOpenDisplay(DisplayString(info.info.x11.display));
  if (s->display == nullptr) return nullptr;
  WatchErrors(s->display);
  s->window = info.info.x11.window;
  XWindowAttributes a{};
  if (!XShmQueryExtension(s->display) || XGetWindowAttributes(s->display, s->window, &a) == 0 ||
      a.visual == nullptr || a.width <= 0 || a.height <= 0)
    return nullptr;
  s->image = XShmCreateImage(s->display, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr, &s->shm,
                             static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
  if (s->image == nullptr) return nullptr;
  const XImage& im = *s->image;
  if (im.bits_per_pixel == 32 && im.byte_order == LSBFirst) {
    const int r = ByteShift(im.red_mask), g = ByteShift(im.green_mask), b = ByteShift(im.blue_mask);
    if (r < 0 || g < 0 || b < 0) return nullptr;
    // Bits outside the colours (an alpha channel on a 32-bit visual) say opaque.
    const auto colours = static_cast<uint32_t>(im.red_mask | im.green_mask | im.blue_mask);
    s->format = TargetFormat{4, r, g, b, a.depth == 32 ? ~colours : 0u};
  } else if (im.bits_per_pixel == 16 && im.byte_order == LSBFirst && im.red_mask == 0xF800 &&
             im.green_mask == 0x07E0 && im.blue_mask == 0x001F) {
    s->format = TargetFormat{2, 11, 5, 0, 0};
  } else {
    return nullptr;
  }
  const size_t pictureBytes = static_cast<size_t>(im.bytes_per_line) * im.height;
  s->ringStart = (pictureBytes + 63) & ~size_t{63};
  s->ringHalf = RingHalfBytes(pictureBytes);
  s->shm.shmid = shmget(IPC_PRIVATE, s->ringStart + 2 * s->ringHalf, IPC_CREAT | 0600);
  if (s->shm.shmid < 0) return nullptr;
  void* memory = shmat(s->shm.shmid, nullptr, 0);
  // Marked for removal at once: it goes when both sides have let go, even if we crash.
  shmctl(s->shm.shmid, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) return nullptr;
  s->shm.shmaddr = static_cast<char*>(memory);
  s->image->data = s->shm.shmaddr;
  s->shm.readOnly = False;
  if (!XShmAttach(s->display, &s->shm)) return nullptr;
  s->attached = true;
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);
  // A server that refuses the segment (one on another host, say) answers with an error,
  // which the round trip brings in.
  XSync(s->display, False);
  if (s->gc == nullptr || Errors(s->display) != 0) return nullptr;
  return std::unique_ptr<X11Image>(new X11Image(std::move(s)));
}

int X11Image::Width() const { return s_->image->width; }
int X11Image::Height() const { return s_->image->height; }
int X11Image::Pitch() const { return s_->image->bytes_per_line; }
const TargetFormat& X11Image::Format() const { return s_->format; }

namespace {

// Sends what Xlib has buffered without reading the connection afterwards, as XFlush would: a
// read that finds nothing would be a system call wasted every frame.
void Send(::Display* display) {
  LockDisplay(display);
  _XSend(display, nullptr, 0);
  UnlockDisplay(display);
}

// Whether the server has carried out the request with this serial number, as far as what
// was read from it tells.
bool Done(::Display* display, unsigned long serial) {
  return static_cast<long>(XLastKnownRequestProcessed(display) - serial) >= 0;
}

// Takes in what the server sent and drops the events: none is asked for but completions.
void ReadAnswers(::Display* display) {
  XEventsQueued(display, QueuedAfterReading);
  XEvent e;
  while (XEventsQueued(display, QueuedAlready) > 0) XNextEvent(display, &e);
}

// Until the server has carried out the request. A put asked to tell when it is done has as
// good as always told by the time this is asked, so one read settles it; otherwise a round
// trip. An error in place of the completion (the window gone) ends the wait as well.
void Await(::Display* display, unsigned long serial) {
  if (Done(display, serial)) return;
  ReadAnswers(display);
  if (Done(display, serial)) return;
  XSync(display, False);
  ReadAnswers(display);
}

// The serial number of the request made last.
unsigned long LastRequest(::Display* display) { return NextRequest(display) - 1; }

}  // namespace

uint8_t* X11Image::Pixels() {
  if (s_->reading != 0) {
    Await(s_->display, s_->reading);
    s_->reading = 0;
  }
  return reinterpret_cast<uint8_t*>(s_->image->data);
}

// Each rectangle's rows are padded as the server expects of an image of its width.
bool X11Image::Reserve(const std::vector<PixelRect>& rects, std::vector<Place>& places) {
  State& s = *s_;
  const int bpp = s.format.bytesPerPixel;
  const int pad = s.image->bitmap_pad;
  auto stride = [&](int w) { return static_cast<size_t>((w * bpp * 8 + pad - 1) / pad * pad / 8); };
  size_t bytes = 0;
  for (const PixelRect& r : rects) bytes += stride(r.Width()) * r.Height();
  if (bytes > s.ringHalf) return false;
  s.leaving = false;
  if (s.used + bytes > s.ringHalf) {
    const int next = 1 - s.half;
    if (s.freedBy[next] != 0) Await(s.display, s.freedBy[next]);
    s.freedBy[next] = 0;
    s.half = next;
    s.used = 0;
    s.leaving = true;
  }
  uint8_t* ring = reinterpret_cast<uint8_t*>(s.shm.shmaddr) + s.ringStart + static_cast<size_t>(s.half) * s.ringHalf;
  places.clear();
  for (const PixelRect& r : rects) {
    const size_t step = stride(r.Width());
    places.push_back(Place{ring + s.used, static_cast<int>(step)});
    s.used += step * static_cast<size_t>(r.Height());
  }
  return true;
}

void X11Image::PutReserved(const std::vector<PixelRect>& rects, const std::vector<Place>& places) {
  State& s = *s_;
  for (size_t i = 0; i < rects.size(); ++i) {
    const PixelRect& r = rects[i];
    // The rectangle as an image of its own in the ring.
    XImage part = *s.image;
    part.width = r.Width();
    part.height = r.Height();
    part.bytes_per_line = places[i].pitch;
    part.data = reinterpret_cast<char*>(places[i].corner);
    // The first put into a half says when it is done: the half left is free from then on.
    const bool tell = s.leaving && i + 1 == rects.size();
    XShmPutImage(s.display, s.window, s.gc, &part, 0, 0, r.left, r.top, static_cast<unsigned>(r.Width()),
                 static_cast<unsigned>(r.Height()), tell ? True : False);
  }
  if (s.leaving) s.freedBy[1 - s.half] = LastRequest(s.display);
  s.leaving = false;
  Send(s.display);
}

void X11Image::Put(const std::vector<PixelRect>& rects) {
  if (rects.empty()) return;
  State& s = *s_;
  if (Reserve(rects, s.places)) {
    const int bpp = s.format.bytesPerPixel;
    const auto* picture = reinterpret_cast<const uint8_t*>(s.image->data);
    for (size_t i = 0; i < rects.size(); ++i) {
      const PixelRect& r = rects[i];
      const size_t rowBytes = static_cast<size_t>(r.Width()) * bpp, step = static_cast<size_t>(s.places[i].pitch);
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(s.places[i].corner + static_cast<size_t>(y - r.top) * step,
                    picture + static_cast<size_t>(y) * s.image->bytes_per_line + static_cast<size_t>(r.left) * bpp, rowBytes);
    }
    PutReserved(rects, s.places);
    return;
  }
  // A whole frame: straight from the picture, which must then not be written until the
  // server has read it.
  for (size_t i = 0; i < rects.size(); ++i) {
    const PixelRect& r = rects[i];
    // Requests are carried out in order: the last one's completion stands for all of them.
    XShmPutImage(s.display, s.window, s.gc, s.image, r.left, r.top, r.left, r.top,
                 static_cast<unsigned>(r.Width()), static_cast<unsigned>(r.Height()),
                 i + 1 == rects.size() ? True : False);
  }
  s.reading = LastRequest(s.display);
  Send(s.display);
}

}  // namespace plat
