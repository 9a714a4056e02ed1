// The software half of presenting a frame: finding what changed since the last frame,
// converting RGB565 pixels to the window's format, and scaling the picture to a screen.
//
// Every frame is drawn in full on the back surface; only the tiles that differ from the copy
// of the last presented frame are converted and sent to the window. Scaling is "sharp":
// nearest-neighbour up to the next whole factor, then one linear step down to the fitted
// size, so every source pixel keeps an even width and only the seams between pixels blend.
// No SDL here, so the whole path can be measured and tested without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace plat {

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return left >= right || top >= bottom; }
  bool operator==(const PixelRect&) const = default;
};

// Tiles compared between two frames: a changed pixel marks its whole tile.
constexpr int kTileWidth = 64;
constexpr int kTileHeight = 16;

// What was drawn on a surface since it was last presented: for each tile, a digest of the
// copies and fills that reached it since the last that covered it whole with opaque pixels.
// Each of them sets pixels to values taken from its source alone, whatever was under them,
// so a tile reached by the same ops (same sources in the same state, same places, same
// order) as in the last presented frame holds the same pixels as then: it need not be
// compared. A write that bypasses the log (Row, SetPixel, text) makes the next present
// compare all.
struct DrawOp {
  uint64_t sourceId = 0, sourceGeneration = 0;  // for fills: 0 and the value
  int32_t sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
  uint32_t mode = 0;  // a DrawLog::Mode
  bool operator==(const DrawOp&) const = default;
};

class DrawLog {
public:
  enum Mode : uint32_t { kFill = 0, kCopy = 1, kKeyed = 2 };  // kKeyed | key << 8
  using Op = DrawOp;
  // A frame drawn without a present in between (a minimised window) stops putting its ops
  // off past this many; the rest run at once.
  static constexpr size_t kMaxOps = 8192;

  // An op onto a surface of width x height, its rectangle clipped to the surface.
  void Note(const Op& op, int width, int height);
  // While deferring: notes an op that is carried out later, reading `source` (null for a
  // fill); false, and nothing noted, when the log has no room left for it.
  bool Defer(const Op& op, const Surface* source, int width, int height);
  // From a present whose frame the log could follow whole until something looks at the
  // surface's pixels: ops are noted and put off (the surface still holds the last presented
  // frame, which the last frame's ops describe).
  bool Deferring() const { return deferring_; }
  // The ops put off so far, in order, and what each reads.
  const std::vector<Op>& Ops() const { return ops_; }
  const std::vector<const Surface*>& Sources() const { return sources_; }
  // What was put off has been carried out: the rest of the frame's ops run at once.
  void StopDeferring();
  // Marks in `dirty` (one byte a tile, row by row) the tiles of `frame` reached by other ops
  // than in the last presented frame; false when the log cannot tell (nothing presented
  // through it yet, a write it did not see, another size).
  bool OpsDiffer(const Surface& frame, std::vector<uint8_t>& dirty) const;
  // Whether `shown` is still the copy the last present left.
  bool Shows(const Surface& shown) const;
  // Marks in `dirty` the tiles of `frame` that may differ from `shown`; false when the log
  // cannot tell (OpsDiffer or Shows false), and then everything must be compared.
  bool MayDiffer(const Surface& frame, const Surface& shown, std::vector<uint8_t>& dirty) const {
    return Shows(shown) && OpsDiffer(frame, dirty);
  }
  // `shown` now equals `frame`: the ops so far are the last presented frame's.
  void Presented(const Surface& frame, const Surface& shown);

  // Room the present path reuses from frame to frame.
  std::vector<uint8_t> dirty;
  std::vector<PixelRect> boxes;

private:
  void Reset(int width, int height);
  int width_ = 0, height_ = 0, tilesX_ = 0, tilesY_ = 0;
  std::vector<uint64_t> now_, last_;     // per tile, row by row
  std::vector<Op> ops_;                  // put off, in order
  std::vector<const Surface*> sources_;  // what each reads
  bool synced_ = false;
  bool deferring_ = false;
  uint64_t shownId_ = 0, shownGeneration_ = 0;
};

// The rectangles (unions of changed tiles, clipped to the frame) where `frame` differs from
// `shown`; both must have the same size. Rectangles never overlap.
void FindChangedRects(const Surface& frame, const Surface& shown, std::vector<PixelRect>& out);
// Copies the rectangles of `frame` onto `shown`.
void CopyRects(const Surface& frame, Surface& shown, const std::vector<PixelRect>& rects);
// Both at once: afterwards `shown` equals `frame`; returns the rectangles that changed, each
// cut down to the pixels that changed in it. Only the tiles the frame's draw log cannot vouch
// for are compared (all of them the first time).
void UpdateShown(const Surface& frame, Surface& shown, std::vector<PixelRect>& changed);
// `shown` becomes a whole copy of `frame` (the first frame, after a reset).
void CopyWhole(const Surface& frame, Surface& shown);

// A window pixel format we can write directly: 32 bits with 8-bit channels at the given
// shifts (plus constant bits, an opaque alpha), or 16-bit RGB565.
struct TargetFormat {
  int bytesPerPixel = 4;
  int rShift = 16, gShift = 8, bShift = 0;
  uint32_t fixedBits = 0;
  bool operator==(const TargetFormat&) const = default;
};

// 565 expanded to 8 bits per channel with the low bits repeated, so white stays white.
inline uint32_t Expand565(uint16_t p, const TargetFormat& f) {
  const uint32_t r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
  return (((r5 << 3) | (r5 >> 2)) << f.rShift) | (((g6 << 2) | (g6 >> 4)) << f.gShift) |
         (((b5 << 3) | (b5 >> 2)) << f.bShift) | f.fixedBits;
}

// Where a picture of srcW x srcH goes on a target of dstW x dstH, and how each target pixel
// is made from it. The factor is the largest that fits (the picture is centred, the rest is
// the letterbox).
class FrameScaler {
public:
  void Setup(int srcW, int srcH, int dstW, int dstH);
  int SourceWidth() const { return srcW_; }
  int SourceHeight() const { return srcH_; }
  int TargetWidth() const { return dstW_; }
  int TargetHeight() const { return dstH_; }
  // The picture's place on the target.
  const PixelRect& Placed() const { return placed_; }
  bool Identity() const { return identity_; }
  // The target pixels that depend on a source rectangle.
  PixelRect TargetRect(const PixelRect& source) const;
  // Target point to picture point (for the pointer); false outside the picture.
  bool ToSource(int x, int y, int& sx, int& sy) const;
  // Writes the target pixels of `target` (a rectangle from TargetRect) from `frame` into
  // `pixels` (the target's memory, `pitch` bytes a row).
  void Convert(const Surface& frame, const PixelRect& target, uint8_t* pixels, int pitch,
               const TargetFormat& format) const;
  // The same into memory holding the rectangle alone: `corner` is where its top left pixel
  // goes, rows `pitch` bytes apart.
  void ConvertTo(const Surface& frame, const PixelRect& target, uint8_t* corner, int pitch,
                 const TargetFormat& format) const;

private:
  struct Tap {
    int first;     // source index of the nearer pixel
    int second;    // the other one (same as first when nothing is blended)
    int weight;    // of `second`, 0..255
  };
  static void BuildTaps(int src, int placed, int factor, std::vector<Tap>& taps,
                        std::vector<int>& from, std::vector<int>& to);

  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  bool identity_ = true;
  PixelRect placed_;
  std::vector<Tap> xTaps_, yTaps_;        // one per placed column / row
  std::vector<int> xFrom_, xTo_, yFrom_, yTo_;  // placed range each source column / row reaches
  std::vector<uint16_t> xHalfWeights_;          // each column's weight, twice (see Convert)
  // Room for Convert's expanded and scaled rows, kept from call to call.
  mutable std::vector<uint16_t> work_;
};

}  // namespace plat
