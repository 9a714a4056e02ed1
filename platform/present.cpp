#include "platform/present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

// ---------------------------------------------------------------------------------------
// What changed

void FindChangedRects(const Surface& frame, const Surface& shown, std::vector<PixelRect>& out) {
  out.clear();
  const int w = frame.Width(), h = frame.Height();
  if (w == 0 || h == 0 || shown.Width() != w || shown.Height() != h) return;
  const int tilesX = (w + kTileWidth - 1) / kTileWidth;
  std::vector<uint8_t> dirty(static_cast<size_t>(tilesX));
  // Rectangles of the band above, still open for growing downwards.
  size_t openFrom = 0;
  for (int top = 0; top < h; top += kTileHeight) {
    const int bottom = std::min(h, top + kTileHeight);
    std::fill(dirty.begin(), dirty.end(), 0);
    bool any = false;
    for (int y = top; y < bottom; ++y) {
      const uint16_t* a = frame.Row(y);
      const uint16_t* b = shown.Row(y);
      // Most rows of a frame are unchanged: one compare of the whole row settles them.
      if (std::memcmp(a, b, static_cast<size_t>(w) * 2) == 0) continue;
      for (int t = 0; t < tilesX; ++t) {
        if (dirty[t]) continue;
        const int x0 = t * kTileWidth, n = std::min(kTileWidth, w - x0);
        if (std::memcmp(a + x0, b + x0, static_cast<size_t>(n) * 2) != 0) dirty[t] = any = 1;
      }
    }
    const size_t bandFrom = out.size();
    if (any) {
      for (int t = 0; t < tilesX;) {
        if (!dirty[t]) {
          ++t;
          continue;
        }
        int e = t;
        while (e < tilesX && dirty[e]) ++e;
        const PixelRect run{t * kTileWidth, top, std::min(w, e * kTileWidth), bottom};
        // The same columns changed in the band above: grow that rectangle instead.
        bool grown = false;
        for (size_t i = openFrom; i < bandFrom; ++i) {
          PixelRect& r = out[i];
          if (r.left == run.left && r.right == run.right && r.bottom == top) {
            r.bottom = bottom;
            grown = true;
            break;
          }
        }
        if (!grown) out.push_back(run);
        t = e;
      }
    }
    // Only rectangles that reach this band's bottom can grow further.
    size_t keep = out.size();
    for (size_t i = openFrom; i < out.size(); ++i)
      if (out[i].bottom == bottom) {
        keep = i;
        break;
      }
    openFrom = keep;
  }
}

void CopyRects(const Surface& frame, Surface& shown, const std::vector<PixelRect>& rects) {
  for (const PixelRect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(shown.Row(y) + r.left, frame.Row(y) + r.left, static_cast<size_t>(r.Width()) * 2);
}

void UpdateShown(const Surface& frame, Surface& shown, std::vector<PixelRect>& changed) {
  FindChangedRects(frame, shown, changed);
  CopyRects(frame, shown, changed);
}

// ---------------------------------------------------------------------------------------
// Scaling

void FrameScaler::BuildTaps(int src, int placed, int factor, std::vector<Tap>& taps,
                            std::vector<int>& from, std::vector<int>& to) {
  taps.assign(static_cast<size_t>(placed), Tap{0, 0, 0});
  from.assign(static_cast<size_t>(src), placed);
  to.assign(static_cast<size_t>(src), 0);
  const int64_t big = int64_t{src} * factor;  // the nearest-neighbour picture's size
  for (int x = 0; x < placed; ++x) {
    // Centre of target pixel x in the enlarged picture, in 1/256 pixels.
    const int64_t u = ((2 * int64_t{x} + 1) * big * 256) / (2 * int64_t{placed}) - 128;
    int64_t i0 = u >= 0 ? u / 256 : -1;
    int weight = u >= 0 ? static_cast<int>(u % 256) : 0;
    if (i0 < 0) i0 = 0;
    int64_t i1 = std::min(i0 + 1, big - 1);
    const int a = static_cast<int>(i0 / factor), b = static_cast<int>(i1 / factor);
    Tap t{a, b, a == b ? 0 : weight};
    if (t.weight == 0) t.second = t.first;
    taps[x] = t;
    for (int c : {t.first, t.second}) {
      from[c] = std::min(from[c], x);
      to[c] = std::max(to[c], x + 1);
    }
  }
}

void FrameScaler::Setup(int srcW, int srcH, int dstW, int dstH) {
  srcW_ = srcW;
  srcH_ = srcH;
  dstW_ = dstW;
  dstH_ = dstH;
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) {
    placed_ = PixelRect{};
    identity_ = true;
    xTaps_.clear();
    yTaps_.clear();
    return;
  }
  // The largest factor that fits, compared exactly: dstW/srcW against dstH/srcH.
  const bool widthBinds = int64_t{dstW} * srcH <= int64_t{dstH} * srcW;
  int placedW, placedH;
  if (widthBinds) {
    placedW = dstW;
    placedH = static_cast<int>((int64_t{srcH} * dstW + srcW / 2) / srcW);
  } else {
    placedH = dstH;
    placedW = static_cast<int>((int64_t{srcW} * dstH + srcH / 2) / srcH);
  }
  placedW = std::clamp(placedW, 1, dstW);
  placedH = std::clamp(placedH, 1, dstH);
  const int left = (dstW - placedW) / 2, top = (dstH - placedH) / 2;
  placed_ = PixelRect{left, top, left + placedW, top + placedH};
  identity_ = placedW == srcW && placedH == srcH;
  // The next whole factor at or above the scale (1 when shrinking).
  const int factor = std::max({1, (placedW + srcW - 1) / srcW, (placedH + srcH - 1) / srcH});
  BuildTaps(srcW, placedW, factor, xTaps_, xFrom_, xTo_);
  BuildTaps(srcH, placedH, factor, yTaps_, yFrom_, yTo_);
}

PixelRect FrameScaler::TargetRect(const PixelRect& s) const {
  const int l = std::max(s.left, 0), t = std::max(s.top, 0);
  const int r = std::min(s.right, srcW_), b = std::min(s.bottom, srcH_);
  if (l >= r || t >= b) return PixelRect{};
  if (identity_) return PixelRect{l + placed_.left, t + placed_.top, r + placed_.left, b + placed_.top};
  // Taps are monotonic: the first column's first target pixel to the last column's last.
  int x0 = placed_.Width(), x1 = 0, y0 = placed_.Height(), y1 = 0;
  for (int c = l; c < r; ++c) {
    x0 = std::min(x0, xFrom_[c]);
    x1 = std::max(x1, xTo_[c]);
  }
  for (int c = t; c < b; ++c) {
    y0 = std::min(y0, yFrom_[c]);
    y1 = std::max(y1, yTo_[c]);
  }
  if (x0 >= x1 || y0 >= y1) return PixelRect{};
  return PixelRect{x0 + placed_.left, y0 + placed_.top, x1 + placed_.left, y1 + placed_.top};
}

bool FrameScaler::ToSource(int x, int y, int& sx, int& sy) const {
  if (x < placed_.left || y < placed_.top || x >= placed_.right || y >= placed_.bottom) {
    sx = std::clamp(static_cast<int>(int64_t{x - placed_.left} * srcW_ / std::max(1, placed_.Width())), 0, std::max(0, srcW_ - 1));
    sy = std::clamp(static_cast<int>(int64_t{y - placed_.top} * srcH_ / std::max(1, placed_.Height())), 0, std::max(0, srcH_ - 1));
    return false;
  }
  sx = static_cast<int>(int64_t{x - placed_.left} * srcW_ / placed_.Width());
  sy = static_cast<int>(int64_t{y - placed_.top} * srcH_ / placed_.Height());
  return true;
}

namespace {

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, const TargetFormat& f) {
  return (r << f.rShift) | (g << f.gShift) | (b << f.bShift) | f.fixedBits;
}

inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

struct Rgb {
  uint32_t r, g, b;
};

inline Rgb Channels(uint16_t p) {
  const uint32_t r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

// Straight conversion of one row segment (no scaling).
void ConvertRow(const uint16_t* s, int n, uint8_t* d, const TargetFormat& f) {
  if (f.bytesPerPixel == 2) {
    std::memcpy(d, s, static_cast<size_t>(n) * 2);
    return;
  }
  auto* out = reinterpret_cast<uint32_t*>(d);
  for (int x = 0; x < n; ++x) out[x] = Expand565(s[x], f);
}

}  // namespace

void FrameScaler::Convert(const Surface& frame, const PixelRect& target, uint8_t* pixels,
                          int pitch, const TargetFormat& f) const {
  const PixelRect t{std::max(target.left, placed_.left), std::max(target.top, placed_.top),
                    std::min(target.right, placed_.right), std::min(target.bottom, placed_.bottom)};
  if (t.Empty() || frame.Width() != srcW_ || frame.Height() != srcH_) return;
  const int bpp = f.bytesPerPixel;
  if (identity_) {
    for (int y = t.top; y < t.bottom; ++y)
      ConvertRow(frame.Row(y - placed_.top) + (t.left - placed_.left), t.Width(),
                 pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(t.left) * bpp, f);
    return;
  }
  for (int y = t.top; y < t.bottom; ++y) {
    const Tap& ty = yTaps_[static_cast<size_t>(y - placed_.top)];
    const uint16_t* r0 = frame.Row(ty.first);
    const uint16_t* r1 = frame.Row(ty.second);
    uint8_t* d = pixels + static_cast<ptrdiff_t>(y) * pitch;
    const int wy = ty.weight;
    for (int x = t.left; x < t.right; ++x) {
      const Tap& tx = xTaps_[static_cast<size_t>(x - placed_.left)];
      uint32_t r, g, b;
      if (tx.weight == 0 && wy == 0) {
        const Rgb c = Channels(r0[tx.first]);
        r = c.r, g = c.g, b = c.b;
      } else {
        // Blend across the seam: horizontally in both rows, then between the rows.
        const int wx = tx.weight;
        const Rgb a = Channels(r0[tx.first]), bb = Channels(r0[tx.second]);
        const Rgb c = Channels(r1[tx.first]), e = Channels(r1[tx.second]);
        const uint32_t ix = 256 - wx, iy = 256 - wy;
        const uint32_t tr = a.r * ix + bb.r * wx, tg = a.g * ix + bb.g * wx, tb = a.b * ix + bb.b * wx;
        const uint32_t br = c.r * ix + e.r * wx, bg = c.g * ix + e.g * wx, bbl = c.b * ix + e.b * wx;
        r = (tr * iy + br * wy + 32768) >> 16;
        g = (tg * iy + bg * wy + 32768) >> 16;
        b = (tb * iy + bbl * wy + 32768) >> 16;
      }
      if (bpp == 2) {
        reinterpret_cast<uint16_t*>(d)[x] = Pack565(r, g, b);
      } else {
        reinterpret_cast<uint32_t*>(d)[x] = Pack(r, g, b, f);
      }
    }
  }
}

}  // namespace plat
