#include "platform/display.h"

#include <SDL.h>

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/display_error.h"
#include "platform/present.h"
#include "platform/present_x11.h"
#include "platform/window_icon.h"
#include "platform/window_outside.h"

namespace plat {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a picture takes huge pages of its own: frames and backgrounds, not
// sprites.
constexpr size_t kHugeFrom = size_t{512} << 10;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer guards only its own heap: a mapped picture keeps at least a page past its end,
// poisoned, so a write over the end is still caught.
constexpr size_t kGuard = 4096;
#else
constexpr size_t kGuard = 0;
#endif

size_t HugeRounded(size_t bytes) { return (bytes + kGuard + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocatePixels(size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  // Mapped with room to start on a huge page boundary; the ends are given back.
  const size_t size = HugeRounded(bytes);
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (const size_t tail = start + size + kHugePage - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  auto* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, size, MADV_HUGEPAGE);  // a hint: without it, plain pages
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + bytes, size - bytes);
  return memory;
}

void FreePixels(void* memory, size_t bytes) {
  if (bytes < kHugeFrom) {
    ::operator delete(memory);
    return;
  }
  const size_t size = HugeRounded(bytes);
  // The range may be mapped again for anything, which the sanitizer must not find poisoned.
  ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(memory) + bytes, size - bytes);
  munmap(memory, size);
}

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

namespace {

std::atomic<uint64_t> nextSurfaceId{1};

}  // namespace

Surface::Surface() : id_(nextSurfaceId.fetch_add(1, std::memory_order_relaxed)) {}

Surface::Surface(int width, int height) : Surface() {
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    throw DisplayError("Surface size out of range (" + std::to_string(width) + "x" +
                       std::to_string(height) + ")");
  width_ = width;
  height_ = height;
  // Rows start on 4-byte boundaries, as the texture upload likes them.
  pitchPixels_ = (width + 1) & ~1;
  pixels_.assign(static_cast<size_t>(pitchPixels_) * static_cast<size_t>(height), 0);
}

uint64_t Surface::deferEpoch_ = 1;

namespace {

// The surfaces with ops put off, at most a few (the frames being drawn).
std::vector<const Surface*>& DeferringSurfaces() {
  static std::vector<const Surface*> surfaces;
  return surfaces;
}

}  // namespace

void Surface::Leave() const {
  if (readEpoch_ == deferEpoch_) SettleAll();
  Settle();
}

Surface::~Surface() { Leave(); }

Surface::Surface(Surface&& other) noexcept {
  other.Leave();
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  pitchPixels_ = std::exchange(other.pitchPixels_, 0);
  pixels_ = std::move(other.pixels_);
  other.pixels_.clear();
  id_ = std::exchange(other.id_, nextSurfaceId.fetch_add(1, std::memory_order_relaxed));
  generation_ = other.generation_;
  untracked_ = other.untracked_;
  spans_ = std::move(other.spans_);
  keyedGeneration_ = other.keyedGeneration_;
  keyedKey_ = other.keyedKey_;
  log_ = std::move(other.log_);
}

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this == &other) return *this;
  Leave();
  Surface taken(std::move(other));
  width_ = taken.width_;
  height_ = taken.height_;
  pitchPixels_ = taken.pitchPixels_;
  pixels_.swap(taken.pixels_);
  std::swap(id_, taken.id_);
  generation_ = taken.generation_;
  untracked_ = taken.untracked_;
  spans_.swap(taken.spans_);
  keyedGeneration_ = taken.keyedGeneration_;
  keyedKey_ = taken.keyedKey_;
  log_.swap(taken.log_);
  return *this;
}

DrawLog& Surface::MakeLog() const {
  if (!log_) log_ = std::make_unique<DrawLog>();
  return *log_;
}

bool Surface::NoteDraw(uint64_t sourceId, uint64_t sourceGeneration, int sx, int sy, int dx, int dy,
                       int w, int h, uint32_t mode, const Surface* source) {
  if (!log_) return false;
  const DrawLog::Op op{sourceId, sourceGeneration, sx, sy, dx, dy, w, h, mode};
  // A copy within the surface reads pixels that may not be there yet: it runs at once.
  if (!untracked_ && source != this && log_->Defer(op, source, width_, height_)) {
    if (!pending_) {
      pending_ = true;
      DeferringSurfaces().push_back(this);
    }
    if (source != nullptr) source->readEpoch_ = deferEpoch_;
    return true;
  }
  // What was put off comes first; this frame's later ops then run at once too.
  Settle();
  log_->StopDeferring();
  log_->Note(op, width_, height_);
  return false;
}

void Surface::SettleWithin(const std::vector<PixelRect>& rects) const {
  if (pending_) RunPending(&rects);
}

void Surface::RunPending(const std::vector<PixelRect>* within) const {
  pending_ = false;
  // Only a surface that was drawn on (not a const one) can have ops put off.
  auto* self = const_cast<Surface*>(this);
  const std::vector<DrawOp>& ops = log_->Ops();
  const std::vector<const Surface*>& sources = log_->Sources();
  for (size_t i = 0; i < sources.size(); ++i) {
    const DrawOp& op = ops[i];
    const PixelRect whole{op.dx, op.dy, op.dx + op.w, op.dy + op.h};
    if (within == nullptr) {
      self->RunOp(op, sources[i], whole);
      continue;
    }
    for (const PixelRect& r : *within) {
      const PixelRect part{std::max(whole.left, r.left), std::max(whole.top, r.top),
                           std::min(whole.right, r.right), std::min(whole.bottom, r.bottom)};
      if (!part.Empty()) self->RunOp(op, sources[i], part);
    }
  }
  log_->StopDeferring();
  std::vector<const Surface*>& deferring = DeferringSurfaces();
  deferring.erase(std::remove(deferring.begin(), deferring.end(), this), deferring.end());
  if (deferring.empty()) ++deferEpoch_;
}

void Surface::SettleAll() {
  std::vector<const Surface*>& deferring = DeferringSurfaces();
  while (!deferring.empty()) deferring.back()->RunPending(nullptr);
  ++deferEpoch_;
}

void Surface::RunOp(const DrawOp& op, const Surface* source, const PixelRect& part) {
  if ((op.mode & 0xFF) == DrawLog::kFill) {
    const auto value = static_cast<uint16_t>(op.sourceGeneration);
    for (int y = part.top; y < part.bottom; ++y) {
      uint16_t* row = RowForDrawing(y);
      std::fill(row + part.left, row + part.right, value);
    }
    return;
  }
  // Every change to a source runs what reads it first: it still holds what the op saw.
  assert(source != nullptr && source->Generation() == op.sourceGeneration);
  CopyRect(*this, part.left, part.top, *source, op.sx + (part.left - op.dx), op.sy + (part.top - op.dy),
           part.Width(), part.Height(), (op.mode & 0xFF) == DrawLog::kKeyed, static_cast<uint16_t>(op.mode >> 8));
}

void Surface::Fill(uint16_t value) {
  if (readEpoch_ == deferEpoch_) SettleAll();
  ++generation_;
  if (NoteDraw(0, value, 0, 0, 0, 0, width_, height_, DrawLog::kFill, nullptr)) return;
  std::fill(pixels_.begin(), pixels_.end(), value);
}

const Surface::KeySpans* Surface::SpansFor(uint16_t key) const {
  if (spans_ && spans_->generation == generation_ && spans_->key == key)
    return spans_->worthwhile ? spans_.get() : nullptr;
  // The first keyed copy after a change only takes note; the second makes the runs.
  if (keyedGeneration_ != generation_ || keyedKey_ != key) {
    keyedGeneration_ = generation_;
    keyedKey_ = key;
    return nullptr;
  }
  // Runs longer than 65535 cannot happen: sides are at most kMaxSurfaceSide.
  if (!spans_) spans_ = std::make_unique<KeySpans>();
  KeySpans& k = *spans_;
  k.key = key;
  k.generation = generation_;
  k.rowStart.assign(static_cast<size_t>(height_) + 1, 0);
  k.runs.clear();
  for (int y = 0; y < height_; ++y) {
    k.rowStart[static_cast<size_t>(y)] = static_cast<uint32_t>(k.runs.size());
    const uint16_t* r = Row(y);
    for (int x = 0; x < width_;) {
      if (r[x] == key) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width_ && r[x] != key) ++x;
      k.runs.emplace_back(static_cast<uint16_t>(start), static_cast<uint16_t>(x - start));
    }
  }
  k.rowStart[static_cast<size_t>(height_)] = static_cast<uint32_t>(k.runs.size());
  size_t opaque = 0;
  for (const auto& r : k.runs) opaque += r.second;
  k.worthwhile = opaque >= 32 * k.runs.size();
  return k.worthwhile ? &k : nullptr;
}

void Surface::FillRect(int left, int top, int right, int bottom, uint16_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_);
  bottom = std::min(bottom, height_);
  if (left >= right || top >= bottom) return;
  if (readEpoch_ == deferEpoch_) SettleAll();
  ++generation_;
  if (NoteDraw(0, value, 0, 0, left, top, right - left, bottom - top, DrawLog::kFill, nullptr)) return;
  for (int y = top; y < bottom; ++y) {
    uint16_t* row = RowForDrawing(y);
    std::fill(row + left, row + right, value);
  }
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
  // The source as drawn so far; a source read by ops put off elsewhere must not change yet.
  src.Settle();
  if (dst.readEpoch_ == Surface::deferEpoch_) Surface::SettleAll();
  // Noted before the copy: a copy within one surface is then logged with the state it read.
  const bool deferred = dst.NoteDraw(src.Id(), src.Generation(), static_cast<int>(x0), static_cast<int>(y0),
                                     static_cast<int>(tx), static_cast<int>(ty), w, h,
                                     keyed ? (DrawLog::kKeyed | uint32_t{key} << 8) : DrawLog::kCopy, &src);
  ++dst.generation_;
  if (!deferred)
    Surface::CopyRect(dst, static_cast<int>(tx), static_cast<int>(ty), src, static_cast<int>(x0),
                      static_cast<int>(y0), w, h, keyed, key);
}

void Surface::CopyRect(Surface& dst, int tx, int ty, const Surface& src, int x0, int y0, int w, int h,
                       bool keyed, uint16_t key) {
  const int x1 = x0 + w;
  const int pitchD = dst.Pitch() / 2;
  const int pitchS = src.Pitch() / 2;
  const uint16_t* s = src.Row(y0) + x0;
  uint16_t* d = dst.RowForDrawing(ty) + tx;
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
  if (keyed) {
    if (const Surface::KeySpans* spans = src.SpansFor(key)) {
      // Only the runs of picture pixels, each copied whole.
      const int sx0 = static_cast<int>(x0), sx1 = static_cast<int>(x1);
      for (int y = 0; y < h; ++y) {
        const uint32_t from = spans->rowStart[static_cast<size_t>(y0 + y)];
        const uint32_t to = spans->rowStart[static_cast<size_t>(y0 + y) + 1];
        const uint16_t* srow = s + static_cast<ptrdiff_t>(y) * pitchS;  // at column sx0
        uint16_t* drow = d + static_cast<ptrdiff_t>(y) * pitchD;
        for (uint32_t i = from; i < to; ++i) {
          const int a = std::max<int>(spans->runs[i].first, sx0);
          const int b = std::min<int>(spans->runs[i].first + spans->runs[i].second, sx1);
          if (a < b) std::memcpy(drow + (a - sx0), srow + (a - sx0), static_cast<size_t>(b - a) * 2);
        }
      }
      return;
    }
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

// The picture goes straight into the window's own surface (shared memory on X11): no GPU
// stack, no renderer. Only the tiles that changed since the last frame are converted and
// sent; the letterbox is painted once, when the layout changes.
struct Display::Impl {
  std::unique_ptr<VideoRef> video;
  SDL_Window* window = nullptr;
  SDL_Surface* target = nullptr;  // the window's surface; SDL owns it
  // In an X11 window, an image of ours in place of the window's surface; tried until it
  // once cannot be had.
  std::unique_ptr<X11Image> xImage;
  bool tryX11 = true;
  // The image's picture lacks changes sent through the ring since the last whole frame.
  bool pictureBehind = false;
  std::vector<X11Image::Place> places;
  int width = 0;
  int height = 0;
  bool fullScreen = false;
  // Event watches run on whichever thread pushes an event.
  std::atomic<bool> resetSeen{false};
  // The next frame goes out whole (first frame, new layout, after a reset).
  bool needFull = true;
  bool framePresented = false;
  const Surface* lastShown = nullptr;  // the copy of the last frame, for repaints
  Surface ownShown;                    // that copy when the caller keeps none
  int32_t exposeHandler = -1;
  FrameScaler scaler;
  TargetFormat format;
  bool directFormat = true;  // the target takes our conversion as is
  SDL_Surface* staging = nullptr;  // 32-bit go-between for any other window format
  std::vector<PixelRect> changed;
  std::vector<PixelRect> sent;
  std::vector<SDL_Rect> sdlRects;
  // ZV_PRESENT_STATS names a file that gets one line per presented frame (for the
  // benchmark scripts): wall-clock nanoseconds, pixels changed, 1 once a frame was not black.
  // Lines are written a quarter of a second at a time (the first lit one at once), so the
  // measuring costs the measured program next to nothing.
  int statsFd = -1;
  std::string statsBuffer;
  int64_t statsFlushedNs = 0;
  bool litSeen = false;

  void FlushStats() {
    if (statsFd < 0 || statsBuffer.empty()) return;
    for (size_t done = 0; done < statsBuffer.size();) {
      const ssize_t n = ::write(statsFd, statsBuffer.data() + done, statsBuffer.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    statsBuffer.clear();
  }

  void Record(const Surface& frame, int64_t changedPixels) {
    if (statsFd < 0) return;
    const bool wasLit = litSeen;
    if (!litSeen)
      for (int y = 0; y < frame.Height() && !litSeen; ++y)
        for (int x = 0; x < frame.Width() && !litSeen; ++x) litSeen = frame.Pixel(x, y) != 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    char line[64];
    char* end = std::to_chars(line, line + 30, ns).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 20, changedPixels).ptr;
    *end++ = ' ';
    *end++ = litSeen ? '1' : '0';
    *end++ = '\n';
    statsBuffer.append(line, end);
    if (litSeen != wasLit || ns - statsFlushedNs >= 250000000) {
      FlushStats();
      statsFlushedNs = ns;
    }
  }

  // An uncovered or resized window shows the last frame again at once, without waiting for
  // the next tick.
  void WatchExpose() {
    exposeHandler = App().AddEventHandler([this](const SDL_Event& e) {
      if (e.type == SDL_WINDOWEVENT && window != nullptr && e.window.windowID == SDL_GetWindowID(window)) {
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          DropTarget();  // the old surface is gone with the old size
          Repaint();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          Repaint();
        }
      }
      return false;
    });
  }

  // The desktop's rectangle for the window's display.
  bool DesktopBounds(SDL_Rect& bounds) const {
    const int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    return SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) == 0;
  }

  // A window manager turns the window into a full-screen one in its own time; without one
  // (a plain X server) nobody does, so the window is put over the whole desktop here. Waits
  // up to a second for the size to arrive.
  void CoverDesktop() {
    SDL_Rect bounds;
    if (!DesktopBounds(bounds)) return;
    for (int i = 0; i < 100; ++i) {
      SDL_PumpEvents();
      int x = 0, y = 0, w = 0, h = 0;
      SDL_GetWindowPosition(window, &x, &y);
      SDL_GetWindowSizeInPixels(window, &w, &h);
      if (w == bounds.w && h == bounds.h && x == bounds.x && y == bounds.y) return;
      if (i == 10) {
        // Nobody took it over: place it ourselves.
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
      }
      SDL_Delay(10);
    }
  }

  // The window's surface or image goes (a new size, a reset); the next use makes another.
  void DropTarget() {
    target = nullptr;
    xImage.reset();
  }

  // Makes sure there is a window surface and the layout fits it; false when none can be had.
  bool Target() {
    if (target != nullptr || xImage != nullptr) return true;
    if (tryX11) {
      xImage = X11Image::Open(window);
      tryX11 = xImage != nullptr;
      if (xImage != nullptr) {
        pictureBehind = false;
        format = xImage->Format();
        directFormat = true;
        scaler.Setup(width, height, xImage->Width(), xImage->Height());
        needFull = true;
        return true;
      }
    }
    target = SDL_GetWindowSurface(window);
    if (target == nullptr) return false;
    const SDL_PixelFormat* f = target->format;
    directFormat = false;
    if (f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0) {
      format = TargetFormat{4, f->Rshift, f->Gshift, f->Bshift, f->Amask};
      directFormat = true;
    } else if (f->format == SDL_PIXELFORMAT_RGB565) {
      format = TargetFormat{2, 11, 5, 0, 0};
      directFormat = true;
    } else {
      format = TargetFormat{4, 16, 8, 0, 0xFF000000u};
    }
    if (staging != nullptr) SDL_FreeSurface(staging);
    staging = nullptr;
    if (!directFormat) {
      staging = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (staging == nullptr) {
        target = nullptr;
        return false;
      }
    }
    scaler.Setup(width, height, target->w, target->h);
    needFull = true;
    return true;
  }

  // Where converted pixels go: the image, the window's surface or the staging surface.
  struct Canvas {
    uint8_t* pixels = nullptr;
    int pitch = 0, w = 0, h = 0;
  };
  bool OpenCanvas(Canvas& c) {
    if (xImage != nullptr) {
      c = Canvas{xImage->Pixels(), xImage->Pitch(), xImage->Width(), xImage->Height()};
      return true;
    }
    SDL_Surface* dst = directFormat ? target : staging;
    if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return false;
    c = Canvas{static_cast<uint8_t*>(dst->pixels), dst->pitch, dst->w, dst->h};
    return true;
  }
  void CloseCanvas() {
    if (xImage != nullptr) return;
    SDL_Surface* dst = directFormat ? target : staging;
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  }

  // Converts the given source rectangles of `frame` straight into room of their own in our
  // image's ring and shows them from there; false when they do not fit in it. The picture
  // is then left behind the window until ReadPresented needs it.
  bool SendThroughRing(const Surface& frame, const std::vector<PixelRect>& rects) {
    sent.clear();
    for (const PixelRect& r : rects) {
      const PixelRect t = scaler.TargetRect(r);
      if (!t.Empty()) sent.push_back(t);
    }
    if (sent.empty()) return true;
    if (!xImage->Reserve(sent, places)) return false;
    for (size_t i = 0; i < sent.size(); ++i) scaler.ConvertTo(frame, sent[i], places[i].corner, places[i].pitch, format);
    xImage->PutReserved(sent, places);
    pictureBehind = true;
    return true;
  }

  // Converts the given source rectangles of `frame` onto the window surface and shows them.
  bool Send(const Surface& frame, const std::vector<PixelRect>& rects, bool full) {
    if (!Target()) return false;
    if (xImage != nullptr && !full && SendThroughRing(frame, rects)) return true;
    Canvas c;
    if (!OpenCanvas(c)) return false;
    sent.clear();
    if (full) {
      // The letterbox, then the whole picture.
      for (int y = 0; y < c.h; ++y)
        std::memset(c.pixels + static_cast<ptrdiff_t>(y) * c.pitch, 0, static_cast<size_t>(c.w) * format.bytesPerPixel);
      const PixelRect all = scaler.TargetRect(PixelRect{0, 0, width, height});
      scaler.Convert(frame, all, c.pixels, c.pitch, format);
      sent.push_back(PixelRect{0, 0, c.w, c.h});
      pictureBehind = false;
    } else {
      for (const PixelRect& r : rects) {
        const PixelRect t = scaler.TargetRect(r);
        if (t.Empty()) continue;
        scaler.Convert(frame, t, c.pixels, c.pitch, format);
        sent.push_back(t);
      }
    }
    CloseCanvas();
    if (sent.empty()) return true;
    if (xImage != nullptr) {
      xImage->Put(sent);
      return true;
    }
    sdlRects.clear();
    for (const PixelRect& r : sent) sdlRects.push_back(SDL_Rect{r.left, r.top, r.Width(), r.Height()});
    if (!directFormat)
      for (SDL_Rect& r : sdlRects) {
        SDL_Rect d = r;
        SDL_BlitSurface(staging, &r, target, &d);
      }
    if (SDL_UpdateWindowSurfaceRects(window, sdlRects.data(), static_cast<int>(sdlRects.size())) != 0) {
      // The surface went away (a resize we have not heard of yet): start again next frame.
      target = nullptr;
      needFull = true;
      return false;
    }
    return true;
  }

  void Repaint() {
    if (window == nullptr || !framePresented || resetSeen || lastShown == nullptr) return;
    if (lastShown->Width() != width || lastShown->Height() != height) return;
    if (Send(*lastShown, {}, true)) needFull = false;
  }

  static int Watch(void* data, SDL_Event* event) {
    auto* self = static_cast<Impl*>(data);
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET)
      self->resetSeen = true;
    return 0;
  }

  PresentResult Present(const Surface& frame, Surface& shown) {
    if (window == nullptr) return PresentResult::NotOpen;
    if (resetSeen) {
      resetSeen = false;
      needFull = true;
      DropTarget();
      return PresentResult::Lost;
    }
    if (frame.Width() != width || frame.Height() != height) {
      // A frame of another size is shown at its own size, letterboxed like the rest.
      width = frame.Width();
      height = frame.Height();
      DropTarget();
      needFull = true;
      if (frame.Empty()) return PresentResult::Ok;
    }
    if (shown.Width() != width || shown.Height() != height) {
      shown = Surface(width, height);
      needFull = true;
    }
    lastShown = &shown;
    if (needFull) {
      CopyWhole(frame, shown);
      framePresented = true;
      if (Send(frame, {}, true)) needFull = false;
      Record(frame, int64_t{width} * height);
      return PresentResult::Ok;
    }
    UpdateShown(frame, shown, changed);
    framePresented = true;
    if (!changed.empty()) Send(frame, changed, false);
    if (statsFd >= 0) {
      int64_t n = 0;
      for (const PixelRect& r : changed) n += int64_t{r.Width()} * r.Height();
      Record(frame, n);
    }
    return PresentResult::Ok;
  }

  void Destroy() {
    if (exposeHandler >= 0) App().RemoveEventHandler(exposeHandler);
    exposeHandler = -1;
    if (video) SDL_DelEventWatch(&Impl::Watch, this);
    if (staging != nullptr) SDL_FreeSurface(staging);
    xImage.reset();
    tryX11 = true;
    if (window != nullptr) SDL_DestroyWindow(window);
    FlushStats();
    if (statsFd >= 0) ::close(statsFd);
    statsFd = -1;
    staging = nullptr;
    target = nullptr;
    window = nullptr;
    lastShown = nullptr;
    ownShown = Surface();
    video.reset();
    framePresented = false;
    resetSeen = false;
    needFull = true;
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
  // The window's own surface, not a texture behind it: SDL would otherwise put a GPU
  // renderer (on most machines here Mesa's software GL, dozens of threads) under it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const std::string title = ToUtf8(mode.title);
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = mode.width, h = mode.height;
  Uint32 flags = SDL_WINDOW_SHOWN;
  SDL_Rect bounds;
  if (mode.fullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
      x = bounds.x;
      y = bounds.y;
      w = bounds.w;
      h = bounds.h;
    }
  }
  d.window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
  if (d.window == nullptr) {
    const std::string reason = SDL_GetError();
    d.Destroy();
    throw DisplayError("Window cannot be made: " + reason);
  }
  ApplyWindowIcon(d.window);
  if (mode.fullScreen) d.CoverDesktop();
  if (const char* path = std::getenv("ZV_PRESENT_STATS"); path != nullptr && *path != '\0')
    d.statsFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (!d.Target()) {
    const std::string reason = SDL_GetError();
    d.Destroy();
    throw DisplayError("Window surface cannot be made: " + reason);
  }
  // Black until the first frame.
  if (d.xImage != nullptr) {
    Impl::Canvas c;
    d.OpenCanvas(c);
    for (int y = 0; y < c.h; ++y)
      std::memset(c.pixels + static_cast<ptrdiff_t>(y) * c.pitch, 0, static_cast<size_t>(c.w) * d.format.bytesPerPixel);
    d.xImage->Put({PixelRect{0, 0, c.w, c.h}});
  } else {
    SDL_FillRect(d.target, nullptr, SDL_MapRGB(d.target->format, 0, 0, 0));
    SDL_UpdateWindowSurface(d.window);
  }
  d.WatchExpose();
}

void Display::Close() { impl_->Destroy(); }
bool Display::IsOpen() const { return impl_->window != nullptr; }
bool Display::FullScreen() const { return IsOpen() && impl_->fullScreen; }
int Display::Width() const { return impl_->width; }
int Display::Height() const { return impl_->height; }
uint32_t Display::WindowId() const {
  return impl_->window != nullptr ? SDL_GetWindowID(impl_->window) : 0;
}

PresentResult Display::Present(const Surface& frame) { return impl_->Present(frame, impl_->ownShown); }

PresentResult Display::Present(const Surface& frame, Surface& shown) { return impl_->Present(frame, shown); }

void Display::Repaint() {
  Impl& d = *impl_;
  d.target = nullptr;
  // Our image stays while it fits the window.
  if (d.xImage != nullptr && d.window != nullptr) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(d.window, &w, &h);
    if (w != d.xImage->Width() || h != d.xImage->Height()) d.xImage.reset();
  }
  d.Repaint();
}

Surface Display::ReadPresented() {
  Impl& d = *impl_;
  if (d.window == nullptr || !d.framePresented || !d.Target()) return Surface();
  Impl::Canvas c;
  if (!d.OpenCanvas(c)) return Surface();
  if (c.w <= 0 || c.h <= 0) {
    d.CloseCanvas();
    return Surface();
  }
  if (d.pictureBehind && d.lastShown != nullptr && d.lastShown->Width() == d.width && d.lastShown->Height() == d.height) {
    // The window shows the last frame converted: the picture catches up the same way (only
    // the letterbox, which the picture keeps, is not made anew).
    d.scaler.Convert(*d.lastShown, d.scaler.TargetRect(PixelRect{0, 0, d.width, d.height}), c.pixels, c.pitch, d.format);
    d.pictureBehind = false;
  }
  Surface out(c.w, c.h);
  for (int y = 0; y < c.h; ++y) {
    const uint8_t* row = c.pixels + static_cast<ptrdiff_t>(y) * c.pitch;
    uint16_t* o = out.Row(y);
    for (int x = 0; x < c.w; ++x) {
      if (d.format.bytesPerPixel == 2) {
        o[x] = reinterpret_cast<const uint16_t*>(row)[x];
        continue;
      }
      const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
      o[x] = ColorTo565(((p >> d.format.rShift) & 0xFF) | (((p >> d.format.gShift) & 0xFF) << 8) |
                        (((p >> d.format.bShift) & 0xFF) << 16));
    }
  }
  d.CloseCanvas();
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
    if (d.DesktopBounds(bounds)) {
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

void Display::PictureRect(int& left, int& top, int& right, int& bottom) const {
  const PixelRect& p = impl_->scaler.Placed();
  left = p.left;
  top = p.top;
  right = p.right;
  bottom = p.bottom;
}

bool Display::WindowToPicture(int x, int y, int& px, int& py) const {
  if (impl_->window == nullptr) {
    px = x;
    py = y;
    return x >= 0 && y >= 0 && x < impl_->width && y < impl_->height;
  }
  return impl_->scaler.ToSource(x, y, px, py);
}

void Display::SetTitle(const std::string& cp1251Title) {
  if (impl_->window != nullptr) SDL_SetWindowTitle(impl_->window, ToUtf8(cp1251Title).c_str());
}

void Display::Minimize() {
  if (impl_->window != nullptr) SDL_MinimizeWindow(impl_->window);
}

bool Display::Minimized() const {
  return impl_->window != nullptr && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void Display::ShowNormally() {
  if (impl_->window == nullptr) return;
  SDL_ShowWindow(impl_->window);
  SDL_RestoreWindow(impl_->window);
  SDL_RaiseWindow(impl_->window);
}

void Display::LeaveFullScreen() {
  Impl& d = *impl_;
  if (d.window == nullptr || !d.fullScreen) return;
  SDL_SetWindowFullscreen(d.window, 0);
  SDL_SetWindowBordered(d.window, SDL_TRUE);
  SDL_SetWindowSize(d.window, d.width, d.height);
  SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  d.fullScreen = false;
  d.DropTarget();
  d.needFull = true;
}

void Display::EnterFullScreen() {
  Impl& d = *impl_;
  if (d.window == nullptr || d.fullScreen) return;
  SDL_SetWindowBordered(d.window, SDL_FALSE);
  if (SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowBordered(d.window, SDL_TRUE);
    return;
  }
  d.fullScreen = true;
  d.CoverDesktop();
  d.DropTarget();
  d.needFull = true;
  d.Repaint();
}

void Display::TakeFocus() {
  Impl& d = *impl_;
  if (d.window == nullptr) return;
  SDL_RaiseWindow(d.window);
  SDL_SetWindowInputFocus(d.window);  // without a window manager, raising alone gives no keys
}

void Display::SimulateReset() { impl_->resetSeen = true; }

bool Display::Gone() const { return impl_->window != nullptr && WindowGone(SDL_GetWindowID(impl_->window)); }

bool Display::DestroyFromOutside() {
  return impl_->window != nullptr && DestroyWindowFromOutside(SDL_GetWindowID(impl_->window));
}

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
