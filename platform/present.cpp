#include "platform/present.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

// ---------------------------------------------------------------------------------------
// What changed

namespace {

int TilesAcross(int w) { return (w + kTileWidth - 1) / kTileWidth; }
int TilesDown(int h) { return (h + kTileHeight - 1) / kTileHeight; }

// The first and one past the last of the n pixels where two rows differ; false when they
// agree. Eight bytes at a time: most of a changed tile's rows differ in a few pixels.
bool RowDiffers(const uint16_t* a, const uint16_t* b, int n, int& first, int& last) {
  if (std::memcmp(a, b, static_cast<size_t>(n) * 2) == 0) return false;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  if (i >= n) return false;
  first = i;
  int e = n;
  for (; e - 4 >= i; e -= 4) {
    uint64_t x, y;
    std::memcpy(&x, a + e - 4, 8);
    std::memcpy(&y, b + e - 4, 8);
    if (x != y) break;
  }
  while (a[e - 1] == b[e - 1]) --e;
  last = e;
  return true;
}

// The smallest rectangle within `r` holding every pixel where the surfaces differ; empty when
// they agree in all of it. A ball in a tile changes a tenth of it: the rest need not be
// converted or sent.
PixelRect Tighten(const Surface& a, const Surface& b, const PixelRect& r) {
  PixelRect box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y) {
    int first = 0, last = 0;
    if (!RowDiffers(a.Row(y) + r.left, b.Row(y) + r.left, r.Width(), first, last)) continue;
    box.left = std::min(box.left, r.left + first);
    box.right = std::max(box.right, r.left + last);
    box.top = std::min(box.top, y);
    box.bottom = y + 1;
  }
  return box.Empty() ? PixelRect{} : box;
}

PixelRect TileRect(int tx, int ty, int w, int h) {
  return PixelRect{tx * kTileWidth, ty * kTileHeight, std::min(w, (tx + 1) * kTileWidth), std::min(h, (ty + 1) * kTileHeight)};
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

}  // namespace

// ---------------------------------------------------------------------------------------
// The draw log

namespace {

// A 64-bit mixer whose every output bit depends on every input bit.
inline uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Everything that makes an op's pixels.
uint64_t Digest(const DrawOp& op) {
  auto pair = [](int32_t a, int32_t b) { return uint64_t{static_cast<uint32_t>(a)} << 32 | static_cast<uint32_t>(b); };
  uint64_t h = Mix(op.sourceId ^ 0x6A09E667F3BCC909ull);
  h = Mix(h ^ op.sourceGeneration);
  h = Mix(h ^ pair(op.sx, op.sy));
  h = Mix(h ^ pair(op.dx, op.dy));
  h = Mix(h ^ pair(op.w, op.h));
  return Mix(h ^ op.mode);
}

// A tile no op reached since the frame began, and one an op covered whole.
constexpr uint64_t kUntouched = 0;
constexpr uint64_t kCovered = 0x243F6A8885A308D3ull;

// The digest of a tile after one more op: depends on the order of the ops.
inline uint64_t Then(uint64_t tile, uint64_t op) { return Mix(tile + 0x9E3779B97F4A7C15ull) ^ op; }

}  // namespace

void DrawLog::Reset(int width, int height) {
  width_ = width;
  height_ = height;
  tilesX_ = TilesAcross(width);
  tilesY_ = TilesDown(height);
  now_.assign(static_cast<size_t>(tilesX_) * tilesY_, kUntouched);
  last_ = now_;
  ops_.clear();
  sources_.clear();
  synced_ = false;
  deferring_ = false;
}

bool DrawLog::Defer(const Op& op, const Surface* source, int width, int height) {
  if (!deferring_ || width != width_ || height != height_ || op.w <= 0 || op.h <= 0 || ops_.size() >= kMaxOps)
    return false;
  Note(op, width, height);
  ops_.push_back(op);
  sources_.push_back(source);
  return true;
}

void DrawLog::StopDeferring() {
  deferring_ = false;
  ops_.clear();
  sources_.clear();
}

void DrawLog::Note(const Op& op, int width, int height) {
  if (width != width_ || height != height_) Reset(width, height);
  if (op.w <= 0 || op.h <= 0) return;
  const uint64_t digest = Digest(op);
  const uint64_t covered = Then(kCovered, digest);
  const bool opaque = (op.mode & 0xFF) != kKeyed;
  const int x1 = op.dx + op.w, y1 = op.dy + op.h;
  const int tx0 = op.dx / kTileWidth, tx1 = (x1 - 1) / kTileWidth;
  const int ty0 = op.dy / kTileHeight, ty1 = (y1 - 1) / kTileHeight;
  for (int ty = ty0; ty <= ty1; ++ty) {
    const int top = ty * kTileHeight, bottom = std::min(height, top + kTileHeight);
    const bool coversRows = opaque && op.dy <= top && y1 >= bottom;
    uint64_t* tiles = now_.data() + static_cast<size_t>(ty) * tilesX_;
    for (int tx = tx0; tx <= tx1; ++tx) {
      // What an opaque op covers whole no longer depends on anything drawn before it.
      const bool covers = coversRows && op.dx <= tx * kTileWidth && x1 >= std::min(width, (tx + 1) * kTileWidth);
      tiles[tx] = covers ? covered : Then(tiles[tx], digest);
    }
  }
}

bool DrawLog::Shows(const Surface& shown) const {
  return synced_ && shown.Width() == width_ && shown.Height() == height_ && shown.Id() == shownId_ &&
         shown.Generation() == shownGeneration_;
}

bool DrawLog::OpsDiffer(const Surface& frame, std::vector<uint8_t>& out) const {
  if (!synced_ || frame.Untracked() || frame.Width() != width_ || frame.Height() != height_) return false;
  out.resize(now_.size());
  for (size_t t = 0; t < now_.size(); ++t) out[t] = now_[t] != last_[t];
  return true;
}

void DrawLog::Presented(const Surface& frame, const Surface& shown) {
  if (frame.Width() != width_ || frame.Height() != height_) Reset(frame.Width(), frame.Height());
  std::swap(now_, last_);
  std::fill(now_.begin(), now_.end(), kUntouched);
  ops_.clear();
  sources_.clear();
  // A frame written past the log leaves tiles whose digests do not say what they hold: they
  // must not be taken for the last presented frame's.
  synced_ = !frame.Untracked();
  // The frame holds what the ops say: the next frame's may be put off.
  deferring_ = synced_;
  shownId_ = shown.Id();
  shownGeneration_ = shown.Generation();
  frame.ClearUntracked();
}

// ---------------------------------------------------------------------------------------
// What changed

namespace {

// Marks the tiles where the surfaces (of the same size) differ.
void MarkChangedTiles(const Surface& frame, const Surface& shown, std::vector<uint8_t>& dirty) {
  const int w = frame.Width(), h = frame.Height();
  const int tilesX = TilesAcross(w);
  dirty.assign(static_cast<size_t>(tilesX) * TilesDown(h), 0);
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
}

}  // namespace

void FindChangedRects(const Surface& frame, const Surface& shown, std::vector<PixelRect>& out) {
  out.clear();
  const int w = frame.Width(), h = frame.Height();
  if (w == 0 || h == 0 || shown.Width() != w || shown.Height() != h) return;
  std::vector<uint8_t> dirty;
  MarkChangedTiles(frame, shown, dirty);
  JoinTiles(dirty, w, h, out);
}

void CopyRects(const Surface& frame, Surface& shown, const std::vector<PixelRect>& rects) {
  for (const PixelRect& r : rects)
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(shown.Row(y) + r.left, frame.Row(y) + r.left, static_cast<size_t>(r.Width()) * 2);
}

void UpdateShown(const Surface& frame, Surface& shown, std::vector<PixelRect>& changed) {
  DrawLog& log = frame.MakeLog();
  std::vector<uint8_t>& dirty = log.dirty;
  const int w = frame.Width(), h = frame.Height(), tilesX = TilesAcross(w), tilesY = TilesDown(h);
  bool known = false;
  if (frame.Pending() && log.OpsDiffer(frame, dirty)) {
    // The frame's ops were put off: only those reaching tiles whose ops changed are carried
    // out, the other tiles still hold what they showed.
    JoinTiles(dirty, w, h, changed);
    frame.SettleWithin(changed);
    known = log.Shows(shown);
  } else {
    frame.Settle();
    known = log.MayDiffer(frame, shown, dirty);
  }
  if (!known) {
    if (shown.Width() != w || shown.Height() != h) {
      changed.clear();
      log.Presented(frame, shown);
      return;
    }
    MarkChangedTiles(frame, shown, dirty);
  }
  // Each tile that may have changed, cut down to the pixels that did.
  std::vector<PixelRect>& boxes = log.boxes;
  boxes.resize(dirty.size());
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      const size_t t = static_cast<size_t>(ty) * tilesX + tx;
      if (!dirty[t]) continue;
      boxes[t] = Tighten(frame, shown, TileRect(tx, ty, w, h));
      dirty[t] = !boxes[t].Empty();
    }
  JoinTiles(dirty, w, h, changed);
  // Each rectangle as small as the changes in its tiles.
  for (PixelRect& r : changed) {
    PixelRect box{r.right, r.bottom, r.left, r.top};
    for (int ty = r.top / kTileHeight; ty * kTileHeight < r.bottom; ++ty)
      for (int tx = r.left / kTileWidth; tx * kTileWidth < r.right; ++tx) {
        const PixelRect& b = boxes[static_cast<size_t>(ty) * tilesX + tx];
        box = PixelRect{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                        std::max(box.bottom, b.bottom)};
      }
    r = box;
  }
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
    xHalfWeights_.clear();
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
  xHalfWeights_.resize(2 * xTaps_.size());
  for (size_t x = 0; x < xTaps_.size(); ++x)
    xHalfWeights_[2 * x] = xHalfWeights_[2 * x + 1] = static_cast<uint16_t>(xTaps_[x].weight);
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

// A 32-bit pixel of 8-bit channels (any byte order) is handled as its two 16-bit halves
// (low half first), each holding two channels. Blending a half with weight w/256 for b keeps
// each channel's sum below 65536, so 16-bit arithmetic gives exactly what blending the
// channels one by one does, and it vectorises.
inline uint16_t BlendHalf(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t ia = 256 - w;
  const auto lo = static_cast<uint16_t>((a & 0xFF) * ia + (b & 0xFF) * w);
  const auto hi = static_cast<uint16_t>((a >> 8) * ia + (b >> 8) * w);
  return static_cast<uint16_t>((lo >> 8) | (hi & 0xFF00));
}

// Expands the first pixels of a row as Expand565 does, 4 bytes each (little-endian) from
// `d` on, eight at a time; returns how many it did, the rest being the caller's. Compilers
// vectorise the plain loop poorly here (its 32-bit shifts of 16-bit values cost more than
// the loads): in 16-bit lanes all three channels of eight pixels take a few instructions.
inline int ExpandVector(const uint16_t* s, void* d, int n, int rs, int gs, int bs, uint32_t fixed) {
#if defined(__SSE2__)
  const __m128i f8 = _mm_set1_epi16(0xF8), fc = _mm_set1_epi16(0xFC);
  const __m128i three = _mm_set1_epi16(3), seven = _mm_set1_epi16(7);
  const __m128i fixedBits = _mm_set1_epi32(static_cast<int>(fixed));
  const __m128i zero = _mm_setzero_si128();
  const bool usual = rs == 16 && gs == 8 && bs == 0;
  const __m128i rCount = _mm_cvtsi32_si128(rs), gCount = _mm_cvtsi32_si128(gs), bCount = _mm_cvtsi32_si128(bs);
  auto* out = static_cast<__m128i*>(d);
  int x = 0;
  for (; x + 8 <= n; x += 8, out += 2) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i r = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 8), f8), _mm_srli_epi16(p, 13));
    const __m128i g = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 3), fc), _mm_and_si128(_mm_srli_epi16(p, 9), three));
    const __m128i b = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), f8), _mm_and_si128(_mm_srli_epi16(p, 2), seven));
    __m128i lo, hi;
    if (usual) {
      // Green and blue make the low half of each pixel, red the high one.
      const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
      lo = _mm_unpacklo_epi16(gb, r);
      hi = _mm_unpackhi_epi16(gb, r);
    } else {
      lo = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(_mm_unpacklo_epi16(r, zero), rCount),
                                     _mm_sll_epi32(_mm_unpacklo_epi16(g, zero), gCount)),
                        _mm_sll_epi32(_mm_unpacklo_epi16(b, zero), bCount));
      hi = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(_mm_unpackhi_epi16(r, zero), rCount),
                                     _mm_sll_epi32(_mm_unpackhi_epi16(g, zero), gCount)),
                        _mm_sll_epi32(_mm_unpackhi_epi16(b, zero), bCount));
    }
    _mm_storeu_si128(out, _mm_or_si128(lo, fixedBits));
    _mm_storeu_si128(out + 1, _mm_or_si128(hi, fixedBits));
  }
  return x;
#else
  (void)s, (void)d, (void)n, (void)rs, (void)gs, (void)bs, (void)fixed;
  return 0;
#endif
}

// A row of 565 pixels expanded as Expand565 does, into halves.
inline void ExpandHalves(const uint16_t* __restrict s, uint16_t* __restrict d, int n, int rs, int gs, int bs, uint32_t fixed) {
  for (int x = ExpandVector(s, d, n, rs, gs, bs, fixed); x < n; ++x) {
    const uint32_t p = s[x];
    const uint32_t r = ((p >> 8) & 0xF8) | (p >> 13);
    const uint32_t g = ((p >> 3) & 0xFC) | ((p >> 9) & 0x03);
    const uint32_t b = ((p << 3) & 0xF8) | ((p >> 2) & 0x07);
    const uint32_t v = (r << rs) | (g << gs) | (b << bs) | fixed;
    d[2 * x] = static_cast<uint16_t>(v);
    d[2 * x + 1] = static_cast<uint16_t>(v >> 16);
  }
}

// A row of 565 pixels expanded as Expand565 does, computed rather than looked up: a few
// thousand pixels a frame would each miss the cache in a 256 KB table.
inline void ExpandRow(const uint16_t* s, uint32_t* d, int n, int rs, int gs, int bs, uint32_t fixed) {
  for (int x = ExpandVector(s, d, n, rs, gs, bs, fixed); x < n; ++x) {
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
  ConvertTo(frame, target,
            pixels + static_cast<ptrdiff_t>(target.top) * pitch + static_cast<ptrdiff_t>(target.left) * f.bytesPerPixel,
            pitch, f);
}

void FrameScaler::ConvertTo(const Surface& frame, const PixelRect& target, uint8_t* corner,
                            int pitch, const TargetFormat& f) const {
  const PixelRect t{std::max(target.left, placed_.left), std::max(target.top, placed_.top),
                    std::min(target.right, placed_.right), std::min(target.bottom, placed_.bottom)};
  if (t.Empty() || frame.Width() != srcW_ || frame.Height() != srcH_) return;
  const int bpp = f.bytesPerPixel;
  const int n = t.Width();
  // Where target row y of the clipped rectangle starts.
  auto lineAt = [&](int y) {
    return corner + static_cast<ptrdiff_t>(y - target.top) * pitch + static_cast<ptrdiff_t>(t.left - target.left) * bpp;
  };
  if (identity_ && bpp == 2) {
    for (int y = t.top; y < t.bottom; ++y)
      std::memcpy(lineAt(y), frame.Row(y - placed_.top) + (t.left - placed_.left), static_cast<size_t>(n) * 2);
    return;
  }
  if (identity_) {
    for (int y = t.top; y < t.bottom; ++y) {
      const uint16_t* s = frame.Row(y - placed_.top) + (t.left - placed_.left);
      auto* d = reinterpret_cast<uint32_t*>(lineAt(y));
      if (f.rShift == 16 && f.gShift == 8 && f.bShift == 0)
        ExpandRow(s, d, n, 16, 8, 0, f.fixedBits);  // the usual layout, with constant shifts
      else
        ExpandRow(s, d, n, f.rShift, f.gShift, f.bShift, f.fixedBits);
    }
    return;
  }
  // A 16-bit target is made in the 16/8/0 layout and packed back at the end.
  static_assert(std::endian::native == std::endian::little, "halves are stored low first");
  const bool packed = bpp == 2;
  const int rs = packed ? 16 : f.rShift, gs = packed ? 8 : f.gShift, bs = packed ? 0 : f.bShift;
  const uint32_t fixed = packed ? 0 : f.fixedBits;
  // Scaling is separable: each source row the rectangle needs is expanded and scaled across
  // once, and each target row is one of those or a blend of two. Taps only move forwards,
  // so two scaled rows are all that is ever wanted at once.
  const Tap* xt = xTaps_.data() + (t.left - placed_.left);
  const uint16_t* xw = xHalfWeights_.data() + 2 * static_cast<ptrdiff_t>(t.left - placed_.left);
  const int c0 = xt[0].first, span = xt[n - 1].second + 1 - c0;
  const int halves = 2 * n;
  const size_t un = static_cast<size_t>(n), uh = static_cast<size_t>(halves);
  // The rows are set apart by a little more than their size: rows a multiple of 4 KB apart
  // (1024 pixels) would make each load wait on an unrelated store to the same page offset.
  const size_t stride = uh + 40;
  work_.resize(2 * static_cast<size_t>(span) + 40 + 5 * stride);
  uint16_t* const expanded = work_.data();
  uint16_t* const slot[2] = {expanded + 2 * span + 40, expanded + 2 * span + 40 + stride};
  uint16_t* const blended = slot[1] + stride;
  uint16_t* const first = blended + stride;
  uint16_t* const second = first + stride;
  int held[2] = {-1, -1};
  auto scaled = [&](int sy, int keep) -> const uint16_t* {
    if (held[0] == sy) return slot[0];
    if (held[1] == sy) return slot[1];
    const int k = held[0] == keep ? 1 : 0;
    ExpandHalves(frame.Row(sy) + c0, expanded, span, rs, gs, bs, fixed);
    {
      const uint16_t* __restrict e = expanded;
      uint16_t* __restrict a = first;
      uint16_t* __restrict b = second;
      for (int x = 0; x < n; ++x) {
        // A tap that blends nothing has both indices equal, and blending gives the pixel back.
        const int i = 2 * (xt[x].first - c0), j = 2 * (xt[x].second - c0);
        std::memcpy(a + 2 * x, e + i, 4);
        std::memcpy(b + 2 * x, e + j, 4);
      }
    }
    const uint16_t* __restrict a = first;
    const uint16_t* __restrict b = second;
    const uint16_t* __restrict w = xw;
    uint16_t* __restrict out = slot[k];
    for (int i = 0; i < halves; ++i) out[i] = BlendHalf(a[i], b[i], w[i]);
    held[k] = sy;
    return out;
  };
  const Tap* previous = nullptr;
  uint8_t* previousRow = nullptr;
  for (int y = t.top; y < t.bottom; ++y) {
    const Tap& ty = yTaps_[static_cast<size_t>(y - placed_.top)];
    uint8_t* line = lineAt(y);
    if (previous != nullptr && previous->first == ty.first && previous->second == ty.second &&
        previous->weight == ty.weight) {
      // Enlarged rows repeat: copy the one just made.
      std::memcpy(line, previousRow, un * bpp);
      continue;
    }
    const uint16_t* row = scaled(ty.first, ty.second);
    if (ty.weight != 0) {
      const uint16_t* __restrict r0 = row;
      const uint16_t* __restrict r1 = scaled(ty.second, ty.first);
      uint16_t* __restrict d = blended;
      const uint32_t wy = static_cast<uint32_t>(ty.weight);
      for (int i = 0; i < halves; ++i) d[i] = BlendHalf(r0[i], r1[i], wy);
      row = blended;
    }
    if (packed) {
      auto* o = reinterpret_cast<uint16_t*>(line);
      for (int x = 0; x < n; ++x) o[x] = To565(uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 16);
    } else {
      std::memcpy(line, row, un * 4);
    }
    previous = &ty;
    previousRow = line;
  }
}

}  // namespace plat
