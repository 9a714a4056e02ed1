// The application loop on a real X server (Xvfb in the tests) while the frame timer ticks.
// SDL's events are pumped only when its connection to the X server may hold something, so
// what the window system sends must come through all the same, each within a few ticks:
// the close button (the window manager's delete request, sent here by another client), the
// focus going to another window and back, a quit request posted from another thread, and an
// interrupt, which SDL turns into a quit request only when it pumps.
// Every wait has a generous limit that only keeps a failure from hanging the test.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/media/timer.h"
#include "platform/app.h"
#include "platform/display.h"

namespace {

int failures = 0;

bool Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
  return ok;
}

constexpr int32_t kPatienceMs = 20000;
const char* const kTitle = "app events test";

// The top-level X window with our title, as another client finds it.
Window FindWindow(::Display* x) {
  Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, kTitle) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Ticks that run while the loop waits: the next checks start from a loop that has been
// quiet for a while, and ticks keep coming in between.
bool TicksGoOn(std::atomic<int>& ticks, int more) {
  const int until = ticks.load() + more;
  return plat::App().ServeUntil([&] { return ticks.load() >= until; }, kPatienceMs);
}

void Run() {
  plat::Display display;
  plat::DisplayMode mode;
  mode.title = kTitle;
  display.Open(mode);
  std::atomic<int> ticks{0};
  TGPTimer timer;
  timer.SetInterval(22);
  timer.Enabled = true;
  timer.SetOnTimer([&](TGPTimer*) { ++ticks; });

  ::Display* other = XOpenDisplay(nullptr);
  if (!Check(other != nullptr, "a second client reaches the X server")) return;
  Window ours = 0;
  plat::App().ServeUntil([&] { return (ours = FindWindow(other)) != 0; }, kPatienceMs);
  if (!Check(ours != 0, "the window is on the X server")) return;
  Window elsewhere = XCreateSimpleWindow(other, DefaultRootWindow(other), 850, 650, 50, 50, 0, 0, 0);
  XMapWindow(other, elsewhere);
  XSync(other, False);
  Check(TicksGoOn(ticks, 10), "ticks run on the loop");

  // The focus goes to another client's window and comes back.
  XSetInputFocus(other, ours, RevertToNone, CurrentTime);
  XSync(other, False);
  Check(plat::App().ServeUntil([] { return plat::App().IsActive(); }, kPatienceMs), "focus on the window: active");
  Check(TicksGoOn(ticks, 5), "ticks go on");
  XSetInputFocus(other, elsewhere, RevertToNone, CurrentTime);
  XSync(other, False);
  Check(plat::App().ServeUntil([] { return !plat::App().IsActive(); }, kPatienceMs),
        "focus elsewhere: the application is inactive");
  XSetInputFocus(other, ours, RevertToNone, CurrentTime);
  XSync(other, False);
  Check(plat::App().ServeUntil([] { return plat::App().IsActive(); }, kPatienceMs), "focus back: active again");

  // The close button, as a window manager reports it.
  std::atomic<uint32_t> closed{0};
  plat::App().SetCloseHandler([&](uint32_t id) { closed = id; });
  Check(TicksGoOn(ticks, 5), "ticks go on");
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ours;
  e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(other, ours, False, NoEventMask, &e);
  XSync(other, False);
  Check(plat::App().ServeUntil([&] { return closed.load() != 0; }, kPatienceMs), "the close button reached the handler");
  Check(closed.load() == display.WindowId(), "the close request names our window");
  plat::App().SetCloseHandler(nullptr);

  // A quit request from another thread (a second instance's close request comes so).
  std::atomic<bool> quit{false};
  plat::App().SetQuitHandler([&] { quit = true; });
  Check(TicksGoOn(ticks, 5), "ticks go on");
  std::thread([] { plat::App().PostQuit(); }).join();
  Check(plat::App().ServeUntil([&] { return quit.load(); }, kPatienceMs), "the quit request arrived");
  // An interrupt from the terminal: SDL makes it a quit request when it pumps, which it
  // does now and then even while the window system sends nothing.
  quit = false;
  Check(TicksGoOn(ticks, 5), "ticks go on");
  std::raise(SIGINT);
  Check(plat::App().ServeUntil([&] { return quit.load(); }, kPatienceMs), "the interrupt became a quit request");
  plat::App().SetQuitHandler(nullptr);

  timer.SetOnTimer({});
  timer.Enabled = false;
  XDestroyWindow(other, elsewhere);
  XCloseDisplay(other);
}

}  // namespace

int main() {
  try {
    plat::App().Initialize();
    Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAILED: %s\n", e.what());
    ++failures;
  }
  plat::App().Shutdown();
  if (failures == 0) std::printf("application events: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
