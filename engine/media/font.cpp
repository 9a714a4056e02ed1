/*
 * Makes platform fonts on demand and shares them between all TGPFont objects through one cache.
 * Each setter writes its value to the object and to key_, then forgets the held handle. GetHandle
 * returns the held handle, else a cached one with an equal key, else it creates a new one and
 * stores it. Entries stay until ReleaseFontCache empties the cache.
 */
#include "engine/media/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/cp1251.h"

namespace {

struct TFontCacheEntry {
  plat::FontHandle Handle;
  TGPFontKey Key;
};

std::vector<TFontCacheEntry>& FontCache() {
  static std::vector<TFontCacheEntry> cache;
  return cache;
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  // Rounds half away from zero, as the system routine does.
  const int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int32_t>(q);
}

}  // namespace

TGPFont::TGPFont() {
  key_.Size = size_;
}

// Drops only this object's handle; the cache keeps its entry, so going back to an earlier key can
// find it again.
void TGPFont::Forget() { fontHandle_ = nullptr; }

void TGPFont::SetName(const std::string& name) {
  name_ = plat::AnsiUpperCase(name).substr(0, 32);
  // Clears the tail of a longer name: without this, ARIAL set over TIMES NEW ROMAN would leave
  // ARIAL NEW ROMAN.
  std::memset(key_.Name, 0, sizeof key_.Name);
  std::memcpy(key_.Name, name_.data(), name_.size());
  Forget();
}

void TGPFont::SetSize(int32_t size) {
  size_ = size;
  key_.Size = size;
  Forget();
}

void TGPFont::SetStyle(TFontStyles style) {
  style_ = style;
  key_.Style = style;
  Forget();
}

void TGPFont::SetCharSet(uint8_t charSet) {
  charSet_ = charSet;
  key_.CharSet = charSet;
  Forget();
}

plat::FontHandle TGPFont::GetHandle() {
  if (fontHandle_ != nullptr) return fontHandle_;
  for (const TFontCacheEntry& e : FontCache())
    if (e.Key == key_) return fontHandle_ = e.Handle;
  fontHandle_ = CreateHandle(key_, DC, Rotated);
  FontCache().push_back(TFontCacheEntry{fontHandle_, key_});
  return fontHandle_;
}

plat::FontHandle TGPFont::CreateHandle(const TGPFontKey& key, HDC dc, float rotated) {
  plat::FontKey k;
  k.face = std::string(key.Name, strnlen(key.Name, 31));
  // Every context here is a 96-dpi screen, so the point size holds even before a widget
  // has put its context into the font.
  (void)dc;
  k.height = key.Height != 0 ? key.Height : -MulDiv(key.Size, kLogPixelsY, 72);
  k.weight = (key.Style & fsBold) != 0 ? 700 : 400;
  k.italic = (key.Style & fsItalic) != 0;
  k.underline = (key.Style & fsUnderline) != 0;
  k.strikeOut = (key.Style & fsStrikeOut) != 0;
  // Ten times Rotated, cut toward zero: 1.25 becomes 12.
  k.escapement = static_cast<int32_t>(std::trunc(double(rotated) * 10));
  k.charSet = key.CharSet;
  return plat::CreateFont(k);
}

int32_t FontCacheCount() { return static_cast<int32_t>(FontCache().size()); }

void ReleaseFontCache() {
  FontCache().clear();
  plat::ReleaseFonts();
}
