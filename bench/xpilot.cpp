// A player for the benchmark scripts: looks at a window on the X server about 60 times a
// second, finds the ball (what moves above the paddle's row) and the paddle (its colour on
// the paddle's row: "bright" silver or "gold"), and holds the arrow key that brings the
// paddle under the ball; Space and a click when nothing moves. Keys go through xdotool. It
// only reads the screen, so it plays ours and a peer game alike.
// Usage: xpilot WINDOW-ID SECONDS FIELD-LEFT FIELD-RIGHT PADDLE-ROW bright|gold
// (window coordinates). With --wait-play before the other arguments it only waits up to
// SECONDS for a paddle at its row (a run of its colour at least kPaddleRun wide on that row
// or a few above it: paddles are drawn with light edges) and exits 0 once one shows, 1 when
// none did: the scripts' check that the game is in play.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Grab {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  std::vector<uint8_t> paddle;  // the paddle's colour
};

bool gold = false;

bool PaddleColour(int r, int g, int b) {
  return gold ? r > 150 && g > 110 && b < 100 : std::min(r, std::min(g, b)) > 170;
}

bool Take(Display* x, Window win, int w, int h, Grab& g) {
  XImage* im = XGetImage(x, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (im == nullptr) return false;
  g.w = w;
  g.h = h;
  g.rgb.assign(static_cast<size_t>(w) * h, 0);
  g.paddle.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int xx = 0; xx < w; ++xx) {
      const unsigned long p = XGetPixel(im, xx, y);
      const int r = (p >> 16) & 255, gg = (p >> 8) & 255, b = p & 255;
      g.rgb[static_cast<size_t>(y) * w + xx] = static_cast<uint32_t>(p & 0xFFFFFF);
      g.paddle[static_cast<size_t>(y) * w + xx] = PaddleColour(r, gg, b);
    }
  XDestroyImage(im);
  return true;
}

void Key(const char* action, const char* key) {
  const std::string cmd = std::string("xdotool ") + action + " " + key + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "xpilot: xdotool failed\n");
}

// Menus have no run of the paddle's colour this wide on its row; the paddles have.
constexpr int kPaddleRun = 24;

int LongestPaddleRun(const Grab& g, int row, int left, int right) {
  int best = 0, run = 0;
  for (int xx = left; xx < right && xx < g.w; ++xx) {
    run = g.paddle[static_cast<size_t>(row) * g.w + xx] ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool waitPlay = false;
  if (argc > 1 && std::string(argv[1]) == "--wait-play") {
    waitPlay = true;
    ++argv;
    --argc;
  }
  if (argc < 7) {
    std::fprintf(stderr, "usage: xpilot [--wait-play] WINDOW SECONDS FIELD-LEFT FIELD-RIGHT PADDLE-ROW bright|gold\n");
    return 2;
  }
  gold = std::string(argv[6]) == "gold";
  const Window win = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const double seconds = std::atof(argv[2]);
  const int left = std::atoi(argv[3]), right = std::atoi(argv[4]), paddleRow = std::atoi(argv[5]);
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 1;
  XWindowAttributes a{};
  if (XGetWindowAttributes(x, win, &a) == 0) return 1;
  const int w = a.width, h = std::min(a.height, paddleRow + 8);
  Grab before, now;
  if (waitPlay) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (Take(x, win, w, h, now))
        for (int row = std::max(0, paddleRow - 8); row < std::min(h, paddleRow + 3); ++row)
          if (LongestPaddleRun(now, row, left, right) >= kPaddleRun) {
            XCloseDisplay(x);
            return 0;
          }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(x);
    return 1;
  }
  Take(x, win, w, h, before);
  const char* held = nullptr;
  int still = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    if (!Take(x, win, w, h, now)) break;
    // The ball: what changed a moment ago above the paddle, the lowest such spot first.
    long sx = 0, n = 0;
    for (int y = paddleRow - 10; y-- > 0 && n < 40;)
      for (int xx = left; xx < right; ++xx) {
        const size_t i = static_cast<size_t>(y) * w + xx;
        if (now.rgb[i] != before.rgb[i]) {
          sx += xx;
          ++n;
        }
      }
    // The paddle: the bright span of its row.
    int p0 = -1, p1 = -1;
    for (int xx = left; xx < right; ++xx)
      if (now.paddle[static_cast<size_t>(paddleRow) * w + xx]) {
        if (p0 < 0) p0 = xx;
        p1 = xx;
      }
    before.rgb.swap(now.rgb);
    const char* want = nullptr;
    if (n >= 3 && p0 >= 0) {
      still = 0;
      const int ball = static_cast<int>(sx / n), centre = (p0 + p1) / 2;
      if (ball < centre - 8) want = "Left";
      if (ball > centre + 8) want = "Right";
    } else if (++still == 60) {
      still = 0;
      Key("key", "space");  // nothing moves: launch
      Key("click", "1");
    }
    if (want != held) {
      if (held != nullptr) Key("keyup", held);
      if (want != nullptr) Key("keydown", want);
      held = want;
    }
  }
  if (held != nullptr) Key("keyup", held);
  XCloseDisplay(x);
  return 0;
}
