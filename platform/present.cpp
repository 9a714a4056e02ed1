#include "platform/present.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

// ---------------------------------------------------------------------------------------
// What changed

namespace {

int TilesAcross(int w) { return (w + kTileWidth - 1) / kTileWidth; }
int TilesDown(int h) { return (h + kTileHeight - 1) / kTileHeight; }

// Whether tile (tx, ty) differs between the two surfaces.
bool TileDiffers(const Surface& frame, const Surface& shown, int tx, int ty) {
  const int x0 = tx * kTileWidth, n = std::min(kTileWidth, frame.Width() - x0);
  const int y0 = ty * kTileHeight, y1 = std::min(frame.Height(), y0 + kTileHeight);
  for (int y = y0; y < y1; ++y)
    if (std::memcmp(frame.Row(y) + x0, shown.Row(y) + x0, static_cast<size_t>(n) * 2) != 0) return true;
  return false;
}

// The changed tiles (one byte a tile, row by row) joined into rectangles: runs of tiles in a
// band, grown downwards while the band below has a run of the same columns.
void JoinTiles(const std::vector<uint8_t>& dirty, int w, int h, std::vector<PixelRect>& out) {
  out.clear();
  const int tilesX = TilesAcross(w), tilesY = TilesDown(h);
  // Rectangles of the band above, still open for growing downwards.
  size_t openFrom = 0;
  for (int band = 0; band < tilesY; ++band) {
    const int top = band * kTileHeight, bottom = std::min(h, top + kTileHeight);
    const uint8_t* row = dirty.data() + static_cast<size_t>(band) * tilesX;
    const size_t bandFrom = out.size();
    for (int t = 0; t < tilesX;) {
      if (!row[t]) {
        ++t;
        continue;
      }
      int e = t;
      while (e < tilesX && row[e]) ++e;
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

// The smallest rectangle within `r` holding every pixel where the surfaces differ; empty when
// they agree in all of it. A ball in a tile changes a tenth of it: the rest need not be
// converted or sent.
PixelRect Tighten(const Surface& a, const Surface& b, PixelRect r) {
  const size_t bytes = static_cast<size_t>(r.Width()) * 2;
  while (r.top < r.bottom && std::memcmp(a.Row(r.top) + r.left, b.Row(r.top) + r.left, bytes) == 0) ++r.top;
  while (r.bottom > r.top && std::memcmp(a.Row(r.bottom - 1) + r.left, b.Row(r.bottom - 1) + r.left, bytes) == 0)
    --r.bottom;
  if (r.top >= r.bottom) return PixelRect{};
  int left = r.right, right = r.left;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint16_t* pa = a.Row(y);
    const uint16_t* pb = b.Row(y);
    int x = r.left;
    while (x < left && pa[x] == pb[x]) ++x;
    left = std::min(left, x);
    int e = r.right;
    while (e > right && pa[e - 1] == pb[e - 1]) --e;
    right = std::max(right, e);
  }
  return PixelRect{left, r.top, right, r.bottom};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The draw log

void DrawLog::Frame::Clear() {
  ops.clear();
  entries.clear();
  std::fill(newest.begin(), newest.end(), kNone);
}

void DrawLog::Reset(int width, int height) {
  width_ = width;
  height_ = height;
  tilesX_ = TilesAcross(width);
  tilesY_ = TilesDown(height);
  for (Frame* f : {&now_, &last_}) {
    f->newest.assign(static_cast<size_t>(tilesX_) * tilesY_, kNone);
    f->Clear();
  }
  sources_.clear();
  overflow_ = false;
  synced_ = false;
  deferring_ = false;
}

bool DrawLog::Defer(const Op& op, const Surface* source, int width, int height) {
  if (!deferring_ || width != width_ || height != height_ || overflow_ || op.w <= 0 || op.h <= 0) return false;
  const size_t tiles = static_cast<size_t>((op.dx + op.w - 1) / kTileWidth - op.dx / kTileWidth + 1) *
                       static_cast<size_t>((op.dy + op.h - 1) / kTileHeight - op.dy / kTileHeight + 1);
  if (now_.ops.size() >= kMaxOps || now_.entries.size() + tiles > kMaxEntries) return false;
  Note(op, width, height);
  sources_.push_back(source);
  return true;
}

void DrawLog::StopDeferring() {
  deferring_ = false;
  sources_.clear();
}

void DrawLog::Note(const Op& op, int width, int height) {
  if (width != width_ || height != height_) Reset(width, height);
  if (overflow_ || op.w <= 0 || op.h <= 0) return;
  if (now_.ops.size() >= kMaxOps || now_.entries.size() >= kMaxEntries) {
    overflow_ = true;
    now_.Clear();
    return;
  }
  const auto index = static_cast<uint32_t>(now_.ops.size());
  now_.ops.push_back(op);
  const bool opaque = (op.mode & 0xFF) != kKeyed;
  const int x1 = op.dx + op.w, y1 = op.dy + op.h;
  const int tx0 = op.dx / kTileWidth, tx1 = (x1 - 1) / kTileWidth;
  const int ty0 = op.dy / kTileHeight, ty1 = (y1 - 1) / kTileHeight;
  for (int ty = ty0; ty <= ty1; ++ty) {
    const int top = ty * kTileHeight, bottom = std::min(height, top + kTileHeight);
    const bool coversRows = opaque && op.dy <= top && y1 >= bottom;
    uint32_t* newest = now_.newest.data() + static_cast<size_t>(ty) * tilesX_;
    for (int tx = tx0; tx <= tx1; ++tx) {
      // What an opaque op covers whole no longer depends on anything drawn before it.
      const bool covers = coversRows && op.dx <= tx * kTileWidth && x1 >= std::min(width, (tx + 1) * kTileWidth);
      now_.entries.push_back(Entry{index, covers ? kNone : newest[tx]});
      newest[tx] = static_cast<uint32_t>(now_.entries.size() - 1);
    }
  }
}

bool DrawLog::Shows(const Surface& shown) const {
  return synced_ && shown.Width() == width_ && shown.Height() == height_ && shown.Id() == shownId_ &&
         shown.Generation() == shownGeneration_;
}

bool DrawLog::OpsDiffer(const Surface& frame, std::vector<uint8_t>& dirty) const {
  if (!synced_ || overflow_ || frame.Untracked() || frame.Width() != width_ || frame.Height() != height_)
    return false;
  dirty.assign(now_.newest.size(), 0);
  for (size_t t = 0; t < now_.newest.size(); ++t) {
    uint32_t a = now_.newest[t], b = last_.newest[t];
    while (a != kNone && b != kNone) {
      const Entry& ea = now_.entries[a];
      const Entry& eb = last_.entries[b];
      if (!(now_.ops[ea.op] == last_.ops[eb.op])) break;
      a = ea.previous;
      b = eb.previous;
    }
    dirty[t] = a != kNone || b != kNone;
  }
  return true;
}

void DrawLog::Presented(const Surface& frame, const Surface& shown) {
  if (frame.Width() != width_ || frame.Height() != height_) Reset(frame.Width(), frame.Height());
  std::swap(now_, last_);
  now_.Clear();
  sources_.clear();
  // A frame whose ops were dropped, or written past the log, leaves tiles whose lists do not
  // say what they hold: they must not be taken for the last presented frame's.
  synced_ = !overflow_ && !frame.Untracked();
  overflow_ = false;
  // The frame holds what the ops say: the next frame's may be put off.
  deferring_ = synced_;
  shownId_ = shown.Id();
  shownGeneration_ = shown.Generation();
  frame.ClearUntracked();
}

// ---------------------------------------------------------------------------------------
// What changed

void FindChangedRects(const Surface& frame, const Surface& shown, std::vector<PixelRect>& out) {
  out.clear();
  const int w = frame.Width(), h = frame.Height();
  if (w == 0 || h == 0 || shown.Width() != w || shown.Height() != h) return;
  const int tilesX = TilesAcross(w), tilesY = TilesDown(h);
  std::vector<uint8_t> dirty(static_cast<size_t>(tilesX) * tilesY, 0);
  for (int y = 0; y < h; ++y) {
    const uint16_t* a = frame.Row(y);
    const uint16_t* b = shown.Row(y);
    // Most rows of a frame are unchanged: one compare of the whole row settles them.
    if (std::memcmp(a, b, static_cast<size_t>(w) * 2) == 0) continue;
    uint8_t* band = dirty.data() + static_cast<size_t>(y / kTileHeight) * tilesX;
    for (int t = 0; t < tilesX; ++t) {
      if (band[t]) continue;
      const int x0 = t * kTileWidth, n = std::min(kTileWidth, w - x0);
      if (std::memcmp(a + x0, b + x0, static_cast<size_t>(n) * 2) != 0) band[t] = 1;
    }
  }
  JoinTiles(dirty, w, h, out);
}

void CopyRects(const Surface& frame, Surface& shown, const std::vector<PixelRect>& rects) {
  for (const PixelRect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(shown.Row(y) + r.left, frame.Row(y) + r.left, static_cast<size_t>(r.Width()) * 2);
}

void UpdateShown(const Surface& frame, Surface& shown, std::vector<PixelRect>& changed) {
  DrawLog& log = frame.MakeLog();
  thread_local std::vector<uint8_t> dirty;
  bool known = false;
  if (frame.Pending() && log.OpsDiffer(frame, dirty)) {
    // The frame's ops were put off: only those reaching tiles whose ops changed are carried
    // out, the other tiles still hold what they showed.
    JoinTiles(dirty, frame.Width(), frame.Height(), changed);
    frame.SettleWithin(changed);
    known = log.Shows(shown);
  } else {
    frame.Settle();
    known = log.MayDiffer(frame, shown, dirty);
  }
  if (known) {
    const int tilesX = TilesAcross(frame.Width()), tilesY = TilesDown(frame.Height());
    for (int ty = 0; ty < tilesY; ++ty)
      for (int tx = 0; tx < tilesX; ++tx) {
        uint8_t& d = dirty[static_cast<size_t>(ty) * tilesX + tx];
        if (d) d = TileDiffers(frame, shown, tx, ty) ? 1 : 0;
      }
    JoinTiles(dirty, frame.Width(), frame.Height(), changed);
  } else {
    FindChangedRects(frame, shown, changed);
  }
  size_t kept = 0;
  for (const PixelRect& r : changed)
    if (const PixelRect t = Tighten(frame, shown, r); !t.Empty()) changed[kept++] = t;
  changed.resize(kept);
  CopyRects(frame, shown, changed);
  log.Presented(frame, shown);
}

void CopyWhole(const Surface& frame, Surface& shown) {
  if (shown.Width() != frame.Width() || shown.Height() != frame.Height()) shown = Surface(frame.Width(), frame.Height());
  CopyRects(frame, shown, {PixelRect{0, 0, frame.Width(), frame.Height()}});
  frame.MakeLog().Presented(frame, shown);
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

const uint32_t* FrameScaler::Lut(const TargetFormat& f) const {
  // A 16-bit target blends in this layout too and is packed back at the end.
  const TargetFormat layout = f.bytesPerPixel == 4 ? f : TargetFormat{4, 16, 8, 0, 0};
  if (lut_.empty() || !(lutFormat_ == layout)) {
    lut_.resize(65536);
    for (uint32_t p = 0; p < 65536; ++p) lut_[p] = Expand565(static_cast<uint16_t>(p), layout);
    lutFormat_ = layout;
  }
  return lut_.data();
}

namespace {

// Blends two pixels of 8-bit channels (any byte order) with weight w/256 for b.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t ia = 256 - w;
  const uint32_t lo = (((a & 0x00FF00FFu) * ia + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const uint32_t hi = (((a >> 8) & 0x00FF00FFu) * ia + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
  return lo | hi;
}

// A row of 565 pixels expanded as Expand565 does, computed rather than looked up: a few
// thousand pixels a frame would each miss the cache in a 256 KB table, and this vectorises.
inline void ExpandRow(const uint16_t* s, uint32_t* d, int n, int rs, int gs, int bs, uint32_t fixed) {
  for (int x = 0; x < n; ++x) {
    const uint32_t p = s[x];
    const uint32_t r = ((p >> 8) & 0xF8) | (p >> 13);
    const uint32_t g = ((p >> 3) & 0xFC) | ((p >> 9) & 0x03);
    const uint32_t b = ((p << 3) & 0xF8) | ((p >> 2) & 0x07);
    d[x] = (r << rs) | (g << gs) | (b << bs) | fixed;
  }
}

inline uint16_t To565(uint32_t p) {  // from the 16/8/0 layout
  return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

}  // namespace

void FrameScaler::Convert(const Surface& frame, const PixelRect& target, uint8_t* pixels,
                          int pitch, const TargetFormat& f) const {
  const PixelRect t{std::max(target.left, placed_.left), std::max(target.top, placed_.top),
                    std::min(target.right, placed_.right), std::min(target.bottom, placed_.bottom)};
  if (t.Empty() || frame.Width() != srcW_ || frame.Height() != srcH_) return;
  const int bpp = f.bytesPerPixel;
  const int n = t.Width();
  if (identity_ && bpp == 2) {
    for (int y = t.top; y < t.bottom; ++y)
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(t.left) * 2,
                  frame.Row(y - placed_.top) + (t.left - placed_.left), static_cast<size_t>(n) * 2);
    return;
  }
  if (identity_) {
    for (int y = t.top; y < t.bottom; ++y) {
      const uint16_t* s = frame.Row(y - placed_.top) + (t.left - placed_.left);
      auto* d = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch) + t.left;
      if (f.rShift == 16 && f.gShift == 8 && f.bShift == 0)
        ExpandRow(s, d, n, 16, 8, 0, f.fixedBits);  // the usual layout, with constant shifts
      else
        ExpandRow(s, d, n, f.rShift, f.gShift, f.bShift, f.fixedBits);
    }
    return;
  }
  const uint32_t* lut = Lut(f);
  // One row of 32-bit pixels, packed to 16 bits afterwards for a 16-bit target.
  std::vector<uint32_t> row(bpp == 2 ? static_cast<size_t>(n) : 0);
  const Tap* xt = xTaps_.data() + (t.left - placed_.left);
  const Tap* previous = nullptr;
  uint8_t* previousRow = nullptr;
  for (int y = t.top; y < t.bottom; ++y) {
    const Tap& ty = yTaps_[static_cast<size_t>(y - placed_.top)];
    uint8_t* line = pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(t.left) * bpp;
    if (previous != nullptr && previous->first == ty.first && previous->second == ty.second &&
        previous->weight == ty.weight) {
      // Enlarged rows repeat: copy the one just made.
      std::memcpy(line, previousRow, static_cast<size_t>(n) * bpp);
      continue;
    }
    uint32_t* d = bpp == 4 ? reinterpret_cast<uint32_t*>(line) : row.data();
    const uint16_t* r0 = frame.Row(ty.first);
    const uint16_t* r1 = frame.Row(ty.second);
    const uint32_t wy = static_cast<uint32_t>(ty.weight);
    if (wy == 0) {
      for (int x = 0; x < n; ++x) {
        const Tap& tx = xt[x];
        const uint32_t a = lut[r0[tx.first]];
        d[x] = tx.weight == 0 ? a : Blend(a, lut[r0[tx.second]], static_cast<uint32_t>(tx.weight));
      }
    } else {
      for (int x = 0; x < n; ++x) {
        const Tap& tx = xt[x];
        const uint32_t w = static_cast<uint32_t>(tx.weight);
        const uint32_t top = Blend(lut[r0[tx.first]], lut[r0[tx.second]], w);
        const uint32_t bottom = Blend(lut[r1[tx.first]], lut[r1[tx.second]], w);
        d[x] = Blend(top, bottom, wy);
      }
    }
    if (bpp == 2) {
      auto* o = reinterpret_cast<uint16_t*>(line);
      for (int x = 0; x < n; ++x) o[x] = To565(row[static_cast<size_t>(x)]);
    }
    previous = &ty;
    previousRow = line;
  }
}

}  // namespace plat
