// The display layer: system-memory RGB565 surfaces, our own clipped blitter and fills, and
// the one window (or desktop full screen) the finished frame is shown in.
//
// A `Surface` owns its pixel memory: 16-bit RGB565 pixels, rows `Pitch()` bytes apart.
// Colours given as `TColor` values are 0x00BBGGRR, as the engine stores them.
// `Display` owns the SDL window and writes into the window's own surface: `Present` converts
// the parts of a frame that changed since the last one and sends only those. Full screen is
// the desktop mode with the picture scaled by the largest factor that fits (sharp: nearest
// up to the next whole factor, then one linear step down) and letterboxed; windowed is a
// window of the picture's size. A reset of the window's drawing (the only way our surfaces
// can be "lost") is reported by `Present`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Pixel value of a 0x00BBGGRR colour, and the colour a pixel value shows (low bits
// repeated into the dropped ones, so white stays white).
uint16_t ColorTo565(uint32_t color);
uint32_t ColorFrom565(uint16_t pixel);

class DrawLog;
struct DrawOp;
struct PixelRect;

// Memory for pixels: a large picture (a frame, a full-screen background) goes on huge pages
// where the system offers them. Drawing a frame touches a few rows in many places, and after
// a frame's sleep every 4 KB page reached costs a walk of the page tables; a huge page holds
// the whole picture.
void* AllocatePixels(size_t bytes);
void FreePixels(void* memory, size_t bytes);
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreePixels(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const { return true; }
};

class Surface {
public:
  Surface();
  // Raises DisplayError for a negative or absurd size.
  Surface(int width, int height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  // A moved-from surface is empty and counts as a different surface from then on.
  Surface(Surface&& other) noexcept;
  Surface& operator=(Surface&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Pitch() const { return pitchPixels_ * 2; }   // bytes from one row to the next
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Writable access counts as a change (see KeySpans) that no draw log can follow.
  uint16_t* Row(int y) {
    PrepareWrite();
    ++generation_;
    untracked_ = true;
    return RowForDrawing(y);
  }
  const uint16_t* Row(int y) const {
    Settle();
    return pixels_.data() + static_cast<size_t>(y) * pitchPixels_;
  }
  uint16_t Pixel(int x, int y) const { return Row(y)[x]; }
  void SetPixel(int x, int y, uint16_t value) { Row(y)[x] = value; }

  // A presented surface may put its copies and fills off until it is next presented, and
  // then carry out only those reaching tiles whose ops differ from the last presented
  // frame's: the rest already hold those pixels. Any look at its pixels (or a change to a
  // surface it copies from) carries out everything first, so no caller can tell.
  void Settle() const {
    if (pending_) RunPending(nullptr);
  }
  bool Pending() const { return pending_; }
  // Carries out what was put off, only within the given rectangles (for the present path:
  // the rest is known to be unchanged by it).
  void SettleWithin(const std::vector<PixelRect>& rects) const;

  void Fill(uint16_t value);
  // Fills the part of (left, top, right, bottom) that lies on the surface.
  void FillRect(int left, int top, int right, int bottom, uint16_t value);

  // The runs of pixels other than `key`, row by row, for keyed copies of a picture that is
  // drawn again and again unchanged: made on the second keyed copy after a change, so a
  // surface redrawn every time it is copied never pays for them. Null until then, and for
  // pictures whose runs are too short to gain from it.
  struct KeySpans {
    uint16_t key = 0;
    uint64_t generation = 0;
    std::vector<uint32_t> rowStart;  // index into runs of each row's first run; one more at the end
    std::vector<std::pair<uint16_t, uint16_t>> runs;  // (first column, length)
    bool worthwhile = false;  // long runs; short ones copy faster pixel by pixel
  };
  const KeySpans* SpansFor(uint16_t key) const;

  // Which surface and which state of its pixels: equal pairs mean equal pixels. Ids are
  // never reused within a run.
  uint64_t Id() const { return id_; }
  uint64_t Generation() const { return generation_; }

  // The present path's record of what was drawn on this surface since it was last shown
  // (see present.h); made by the first present, null before.
  DrawLog* Log() const { return log_.get(); }
  DrawLog& MakeLog() const;
  // A write that bypassed the draw log (Row, SetPixel) happened since the flag was cleared.
  bool Untracked() const { return untracked_; }
  void ClearUntracked() const { untracked_ = false; }

private:
  friend void Blit(Surface&, int, int, const Surface&, int, int, int, int, bool, uint16_t);
  uint16_t* RowForDrawing(int y) { return pixels_.data() + static_cast<size_t>(y) * pitchPixels_; }
  // A copy or fill onto this surface, for the draw log: the destination rectangle (already
  // clipped), the source's identity and state (0 and the value for a fill) and its corner.
  // True when it was put off (`source` is then read later; null for a fill).
  bool NoteDraw(uint64_t sourceId, uint64_t sourceGeneration, int sx, int sy, int dx, int dy,
                int w, int h, uint32_t mode, const Surface* source);
  // Before this surface's pixels change: what was put off runs, here and wherever it reads
  // this surface.
  void PrepareWrite() {
    if (readEpoch_ == deferEpoch_) SettleAll();
    Settle();
  }
  void RunPending(const std::vector<PixelRect>* within) const;
  // The copy itself, on rectangles already clipped to both surfaces.
  static void CopyRect(Surface& dst, int tx, int ty, const Surface& src, int sx, int sy, int w, int h,
                       bool keyed, uint16_t key);
  // Before the surface goes or moves: nothing put off may still read it or write it.
  void Leave() const;
  // One logged op carried out within `part` (a part of its destination rectangle).
  void RunOp(const DrawOp& op, const Surface* source, const PixelRect& part);
  // Runs what every surface has put off.
  static void SettleAll();
  // Counts up whenever no surface has anything put off: a surface whose readEpoch_ equals
  // it may be read by an op not yet carried out. Drawing happens on one thread.
  static uint64_t deferEpoch_;

  int width_ = 0;
  int height_ = 0;
  int pitchPixels_ = 0;
  std::vector<uint16_t, PixelAllocator<uint16_t>> pixels_;
  uint64_t id_ = 0;
  uint64_t generation_ = 0;
  mutable bool untracked_ = false;
  mutable bool pending_ = false;
  mutable uint64_t readEpoch_ = 0;
  mutable std::unique_ptr<KeySpans> spans_;
  mutable uint64_t keyedGeneration_ = ~uint64_t{0};  // the generation of the last keyed copy
  mutable uint16_t keyedKey_ = 0;
  mutable std::unique_ptr<DrawLog> log_;
};

// Largest surface side we accept; far above any picture the game has, small enough that
// width * height * 2 cannot overflow.
constexpr int kMaxSurfaceSide = 16384;

// Copies the rectangle (sx, sy, sw, sh) of `src` to (dx, dy) on `dst`. The rectangle is
// clipped against the source and the destination; with `keyed`, source pixels equal to
// `key` (exact 16-bit compare) are skipped. Copying within one surface is allowed.
void Blit(Surface& dst, int dx, int dy, const Surface& src, int sx, int sy, int sw, int sh,
          bool keyed, uint16_t key);

// A 16-bit BMP (RGB565 bit fields, bottom-up) of the surface.
std::vector<uint8_t> EncodeBmp(const Surface& surface);
// Writes EncodeBmp to a file; false when the file cannot be written.
bool SaveBmp(const Surface& surface, const std::string& path);

struct DisplayMode {
  int width = 800;
  int height = 600;
  bool fullScreen = false;
  std::string title;  // Windows-1251
};

// True when ZV_WINDOWED=1 asks for a window whatever the program's own switch says.
bool WindowedRequested();
// True when the video driver can show a desktop full-screen window at least the given size.
bool FullScreenPossible(int width, int height);

enum class PresentResult { Ok, Lost, NotOpen };

class Display {
public:
  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  Display(Display&&) noexcept;
  Display& operator=(Display&&) noexcept;

  // Opens the window; raises DisplayError with SDL's reason when it cannot.
  void Open(const DisplayMode& mode);
  void Close();
  bool IsOpen() const;
  bool FullScreen() const;
  int Width() const;
  int Height() const;
  uint32_t WindowId() const;

  // Shows `frame`. After a reset nothing is shown and Lost is returned once, so the caller
  // can refill its surfaces; the next frame then goes out whole.
  PresentResult Present(const Surface& frame);
  // The same, comparing against and updating the caller's copy of the last presented frame
  // (`shown` is resized to the frame when it differs; afterwards it equals `frame`).
  PresentResult Present(const Surface& frame, Surface& shown);
  // Sends the last presented frame again, whole.
  void Repaint();
  // What the window shows, at the window's size, letterbox included, as RGB565. Empty
  // surface when nothing was presented.
  Surface ReadPresented();

  // Where the picture is on the screen: (left, top, right, bottom) in screen pixels.
  void ViewRect(int& left, int& top, int& right, int& bottom) const;

  // Where the picture sits inside the window, in window pixels.
  void PictureRect(int& left, int& top, int& right, int& bottom) const;
  // A window pixel to the picture's pixel; false (and the nearest edge pixel) outside it.
  bool WindowToPicture(int x, int y, int& px, int& py) const;

  void SetTitle(const std::string& cp1251Title);
  // Minimises the window (a power suspend, the system command).
  void Minimize();
  bool Minimized() const;
  // Restores a minimised window and brings it to the front (a second copy was started).
  void ShowNormally();
  // Back to a normal window (before a message box or on shutdown).
  void LeaveFullScreen();
  // Desktop full screen again after LeaveFullScreen (a dialog has closed).
  void EnterFullScreen();
  // Raises the window and asks for the focus (after a dialog over it has gone).
  void TakeFocus();
  // Behaves as if the renderer had been reset (tests and the restore path).
  void SimulateReset();
  // Has another client of the window system destroy the window, as a window manager or a
  // tool from outside would (tests). False where the window system offers no such thing.
  bool DestroyFromOutside();
  // True when the window system no longer has this window (destroyed from outside).
  bool Gone() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// A blocking error box (Windows-1251 texts). Leaves full screen first when a display is
// given, so the box is not hidden behind the game.
void ShowFatalError(Display* display, const std::string& title, const std::string& message);

}  // namespace plat
