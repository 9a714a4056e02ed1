#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/display_error.h"

namespace plat {

uint16_t ColorTo565(uint32_t color) {
  const uint32_t r = color & 0xFF;
  const uint32_t g = (color >> 8) & 0xFF;
  const uint32_t b = (color >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

uint32_t ColorFrom565(uint16_t pixel) {
  const uint32_t r5 = (pixel >> 11) & 0x1F;
  const uint32_t g6 = (pixel >> 5) & 0x3F;
  const uint32_t b5 = pixel & 0x1F;
  const uint32_t r = (r5 << 3) | (r5 >> 2);
  const uint32_t g = (g6 << 2) | (g6 >> 4);
  const uint32_t b = (b5 << 3) | (b5 >> 2);
  return r | (g << 8) | (b << 16);
}

// ---------------------------------------------------------------------------------------
// Surfaces and the blitter

Surface::Surface(int width, int height) {
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    throw DisplayError("Surface size out of range (" + std::to_string(width) + "x" +
                       std::to_string(height) + ")");
  width_ = width;
  height_ = height;
  // Rows start on 4-byte boundaries, as the texture upload likes them.
  pitchPixels_ = (width + 1) & ~1;
  pixels_.assign(static_cast<size_t>(pitchPixels_) * static_cast<size_t>(height), 0);
}

void Surface::Fill(uint16_t value) { std::fill(pixels_.begin(), pixels_.end(), value); }

void Surface::FillRect(int left, int top, int right, int bottom, uint16_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, value);
}

namespace {

void CopyRows(uint16_t* d, int dPitch, const uint16_t* s, int sPitch, int w, int h,
              bool keyed, uint16_t key) {
  for (int y = 0; y < h; ++y, d += dPitch, s += sPitch) {
    if (!keyed) {
      std::memmove(d, s, static_cast<size_t>(w) * 2);
      continue;
    }
    // Written as a select rather than a branch so the compiler can vectorise it.
    for (int x = 0; x < w; ++x) {
      const uint16_t p = s[x];
      d[x] = p != key ? p : d[x];
    }
  }
}

}  // namespace

void Blit(Surface& dst, int dx, int dy, const Surface& src, int sx, int sy, int sw, int sh,
          bool keyed, uint16_t key) {
  if (sw <= 0 || sh <= 0) return;
  // Work in 64 bits: callers may pass rectangles from content far outside any surface.
  int64_t x0 = sx, y0 = sy, x1 = int64_t{sx} + sw, y1 = int64_t{sy} + sh;
  int64_t tx = dx, ty = dy;
  // Source clip.
  if (x0 < 0) { tx -= x0; x0 = 0; }
  if (y0 < 0) { ty -= y0; y0 = 0; }
  x1 = std::min<int64_t>(x1, src.Width());
  y1 = std::min<int64_t>(y1, src.Height());
  // Destination clip.
  if (tx < 0) { x0 -= tx; tx = 0; }
  if (ty < 0) { y0 -= ty; ty = 0; }
  x1 = std::min<int64_t>(x1, x0 + (dst.Width() - tx));
  y1 = std::min<int64_t>(y1, y0 + (dst.Height() - ty));
  if (x0 >= x1 || y0 >= y1) return;
  const int w = static_cast<int>(x1 - x0);
  const int h = static_cast<int>(y1 - y0);
  const int pitchD = dst.Pitch() / 2;
  const int pitchS = src.Pitch() / 2;
  const uint16_t* s = src.Row(static_cast<int>(y0)) + x0;
  uint16_t* d = dst.Row(static_cast<int>(ty)) + tx;
  if (&dst == &src && ty > y0) {
    // Overlapping copy downwards within one surface: walk the rows from the bottom.
    CopyRows(d + static_cast<ptrdiff_t>(h - 1) * pitchD, -pitchD,
             s + static_cast<ptrdiff_t>(h - 1) * pitchS, -pitchS, w, h, keyed, key);
    return;
  }
  if (&dst == &src && ty == y0 && tx > x0 && keyed) {
    // Keyed copy to the right within the same rows: go through a copy of each row.
    std::vector<uint16_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      std::memcpy(row.data(), s + static_cast<ptrdiff_t>(y) * pitchS, row.size() * 2);
      CopyRows(d + static_cast<ptrdiff_t>(y) * pitchD, pitchD, row.data(), w, w, 1, keyed, key);
    }
    return;
  }
  CopyRows(d, pitchD, s, pitchS, w, h, keyed, key);
}

// ---------------------------------------------------------------------------------------
// BMP writing

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Surface& surface) {
  const uint32_t w = static_cast<uint32_t>(surface.Width());
  const uint32_t h = static_cast<uint32_t>(surface.Height());
  const uint32_t rowBytes = (w * 2 + 3) & ~3u;
  const uint32_t headerSize = 14 + 40 + 12;  // file header, info header, three bit masks
  const uint32_t imageSize = rowBytes * h;
  std::vector<uint8_t> out(headerSize + imageSize, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, headerSize + imageSize);
  Put32(out, 10, headerSize);
  Put32(out, 14, 40);
  Put32(out, 18, w);
  Put32(out, 22, h);
  Put16(out, 26, 1);
  Put16(out, 28, 16);
  Put32(out, 30, 3);  // bit fields
  Put32(out, 34, imageSize);
  Put32(out, 38, 2835);  // 72 dots per inch
  Put32(out, 42, 2835);
  Put32(out, 54, 0xF800);
  Put32(out, 58, 0x07E0);
  Put32(out, 62, 0x001F);
  for (uint32_t y = 0; y < h; ++y) {
    const uint16_t* row = surface.Row(static_cast<int>(h - 1 - y));
    uint8_t* d = out.data() + headerSize + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < w; ++x) {
      d[2 * x] = static_cast<uint8_t>(row[x]);
      d[2 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
    }
  }
  return out;
}

bool SaveBmp(const Surface& surface, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodeBmp(surface);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// ---------------------------------------------------------------------------------------
// The window

bool WindowedRequested() {
  const char* v = std::getenv("ZV_WINDOWED");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

namespace {

// SDL's video subsystem is counted: each user takes and gives back one reference.
class VideoRef {
public:
  VideoRef() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw DisplayError(std::string("Video cannot be initialized: ") + SDL_GetError());
  }
  ~VideoRef() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  VideoRef(const VideoRef&) = delete;
  VideoRef& operator=(const VideoRef&) = delete;
};

bool HeadlessDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "offscreen") == 0;
}

}  // namespace

bool FullScreenPossible(int width, int height) {
  try {
    VideoRef video;
    if (HeadlessDriver()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    return mode.w >= width && mode.h >= height;
  } catch (const DisplayError&) {
    return false;
  }
}

struct Display::Impl {
  std::unique_ptr<VideoRef> video;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
  bool fullScreen = false;
  // Event watches run on whichever thread pushes an event.
  std::atomic<bool> resetSeen{false};
  bool framePresented = false;
  int32_t exposeHandler = -1;

  // An uncovered or resized window shows the last frame again at once, without waiting for
  // the next tick.
  void WatchExpose() {
    exposeHandler = App().AddEventHandler([this](const SDL_Event& e) {
      if (e.type == SDL_WINDOWEVENT && window != nullptr && e.window.windowID == SDL_GetWindowID(window) &&
          (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        Repaint();
      return false;
    });
  }

  // The window system turns the window into a full-screen one in its own time; until it has,
  // the renderer would lay the picture out for the old size. Waits up to a second.
  void AwaitDesktopSize() {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop) != 0) return;
    for (int i = 0; i < 100; ++i) {
      SDL_PumpEvents();
      int w = 0, h = 0;
      if (SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w == desktop.w && h == desktop.h) return;
      SDL_Delay(10);
    }
  }

  void Repaint() {
    if (renderer == nullptr || !framePresented || resetSeen) return;
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }

  static int Watch(void* data, SDL_Event* event) {
    auto* self = static_cast<Impl*>(data);
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET)
      self->resetSeen = true;
    return 0;
  }

  void MakeTexture() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    if (texture == nullptr)
      throw DisplayError(std::string("Texture cannot be made: ") + SDL_GetError());
  }

  void Destroy() {
    if (exposeHandler >= 0) App().RemoveEventHandler(exposeHandler);
    exposeHandler = -1;
    if (video) SDL_DelEventWatch(&Impl::Watch, this);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    video.reset();
    framePresented = false;
    resetSeen = false;
  }

  ~Impl() { Destroy(); }
};

Display::Display() : impl_(std::make_unique<Impl>()) {}
Display::~Display() = default;
Display::Display(Display&&) noexcept = default;
Display& Display::operator=(Display&&) noexcept = default;

void Display::Open(const DisplayMode& mode) {
  Close();
  if (mode.width <= 0 || mode.height <= 0 || mode.width > kMaxSurfaceSide ||
      mode.height > kMaxSurfaceSide)
    throw DisplayError("Display size out of range");
  Impl& d = *impl_;
  d.video = std::make_unique<VideoRef>();
  SDL_AddEventWatch(&Impl::Watch, &d);
  d.width = mode.width;
  d.height = mode.height;
  d.fullScreen = mode.fullScreen;
  // Scaled pixels stay sharp: nearest-neighbour sampling.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (mode.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const std::string title = ToUtf8(mode.title);
  d.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              mode.width, mode.height, flags);
  if (d.window == nullptr) {
    const std::string reason = SDL_GetError();
    d.Destroy();
    throw DisplayError("Window cannot be made: " + reason);
  }
  d.renderer = SDL_CreateRenderer(d.window, -1, 0);
  if (d.renderer == nullptr) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (d.renderer == nullptr) {
    const std::string reason = SDL_GetError();
    d.Destroy();
    throw DisplayError("Renderer cannot be made: " + reason);
  }
  if (mode.fullScreen) d.AwaitDesktopSize();
  SDL_RenderSetLogicalSize(d.renderer, mode.width, mode.height);
  SDL_RenderSetIntegerScale(d.renderer, SDL_TRUE);
  try {
    d.MakeTexture();
  } catch (...) {
    d.Destroy();
    throw;
  }
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderPresent(d.renderer);
  d.WatchExpose();
}

void Display::Close() { impl_->Destroy(); }
bool Display::IsOpen() const { return impl_->renderer != nullptr; }
bool Display::FullScreen() const { return IsOpen() && impl_->fullScreen; }
int Display::Width() const { return impl_->width; }
int Display::Height() const { return impl_->height; }
uint32_t Display::WindowId() const {
  return impl_->window != nullptr ? SDL_GetWindowID(impl_->window) : 0;
}

PresentResult Display::Present(const Surface& frame) {
  Impl& d = *impl_;
  if (d.renderer == nullptr) return PresentResult::NotOpen;
  if (d.resetSeen) {
    d.resetSeen = false;
    d.MakeTexture();
    return PresentResult::Lost;
  }
  if (frame.Width() != d.width || frame.Height() != d.height) {
    // A frame of another size is shown at its own size, letterboxed like the rest.
    d.width = frame.Width();
    d.height = frame.Height();
    if (frame.Empty()) return PresentResult::Ok;
    SDL_RenderSetLogicalSize(d.renderer, d.width, d.height);
    d.MakeTexture();
  }
  SDL_UpdateTexture(d.texture, nullptr, frame.Row(0), frame.Pitch());
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  SDL_RenderPresent(d.renderer);
  d.framePresented = true;
  return PresentResult::Ok;
}

Surface Display::ReadPresented() {
  Impl& d = *impl_;
  if (d.renderer == nullptr || !d.framePresented) return Surface();
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(d.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return Surface();
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  // Read the whole output, borders included: drop the logical size for the read.
  SDL_RenderSetLogicalSize(d.renderer, 0, 0);
  SDL_RenderSetViewport(d.renderer, nullptr);
  Surface out(w, h);
  const int rc = SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_RGB565, out.Row(0),
                                      out.Pitch());
  SDL_RenderSetLogicalSize(d.renderer, d.width, d.height);
  if (rc != 0) return Surface();
  return out;
}

void Display::ViewRect(int& left, int& top, int& right, int& bottom) const {
  const Impl& d = *impl_;
  left = top = 0;
  right = d.width;
  bottom = d.height;
  if (d.window == nullptr) return;
  if (d.fullScreen) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(d.window), &bounds) == 0) {
      left = bounds.x;
      top = bounds.y;
      right = bounds.x + bounds.w;
      bottom = bounds.y + bounds.h;
    }
    return;
  }
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(d.window, &x, &y);
  SDL_GetWindowSize(d.window, &w, &h);
  left = x;
  top = y;
  right = x + w;
  bottom = y + h;
}

void Display::SetTitle(const std::string& cp1251Title) {
  if (impl_->window != nullptr) SDL_SetWindowTitle(impl_->window, ToUtf8(cp1251Title).c_str());
}

void Display::LeaveFullScreen() {
  Impl& d = *impl_;
  if (d.window == nullptr || !d.fullScreen) return;
  SDL_SetWindowFullscreen(d.window, 0);
  d.fullScreen = false;
}

void Display::EnterFullScreen() {
  Impl& d = *impl_;
  if (d.window == nullptr || d.fullScreen) return;
  if (SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
  d.fullScreen = true;
  d.AwaitDesktopSize();
  SDL_RenderSetLogicalSize(d.renderer, d.width, d.height);
  d.Repaint();
}

void Display::TakeFocus() {
  Impl& d = *impl_;
  if (d.window == nullptr) return;
  SDL_RaiseWindow(d.window);
}

void Display::SimulateReset() { impl_->resetSeen = true; }

void ShowFatalError(Display* display, const std::string& title, const std::string& message) {
  SDL_Window* parent = nullptr;
  if (display != nullptr && display->IsOpen()) {
    display->LeaveFullScreen();
    parent = SDL_GetWindowFromID(display->WindowId());
  }
  const std::string t = ToUtf8(title);
  const std::string m = ToUtf8(message);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), m.c_str(), parent) != 0) {
    // No window system to show it on: the message still reaches the terminal.
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s: %s", t.c_str(), m.c_str());
  }
}

}  // namespace plat
