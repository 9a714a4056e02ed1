// TGPFont: the font description of the text widgets. It hands out font handles of the
// platform text layer from one cache shared by the whole program, so that every widget of
// the same look shares one font. Handles live until the program ends (`ReleaseFontCache`);
// a font never frees a handle itself.
//
// Units: `Size` in points (pixels = Size * 96 / 72 when a DC is set), `Rotated` in degrees,
// colours are TColor values 0x00BBGGRR. The face name is stored upper-cased, at most 32
// characters (Windows-1251).
#pragma once

#include <cstdint>
#include <string>

#include "engine/media/surface.h"
#include "platform/text.h"

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits

enum TCopiesDirection : uint8_t { cdDown = 0, cdUp = 1 };

// Compared as a whole: two fonts share a handle exactly when their keys are equal.
struct TGPFontKey {
  char Name[33] = {};  // upper-cased, zero-padded
  TFontStyles Style = 0;
  int32_t Size = 0;
  int32_t Width = 0;
  int32_t Height = 0;  // stands in for the pixel height when no DC is set
  uint8_t Pitch = 0;
  uint8_t CharSet = 0;
  bool operator==(const TGPFontKey&) const = default;
};

// Pixels per logical inch of every device context here.
constexpr int32_t kLogPixelsY = 96;

class TGPFont {
public:
  TGPFont();

  void SetName(const std::string& name);
  const std::string& GetName() const { return name_; }
  void SetSize(int32_t size);
  int32_t GetSize() const { return size_; }
  void SetStyle(TFontStyles style);
  TFontStyles GetStyle() const { return style_; }
  void SetCharSet(uint8_t charSet);
  uint8_t GetCharSet() const { return charSet_; }

  plat::FontHandle GetHandle();
  static plat::FontHandle CreateHandle(const TGPFontKey& key, HDC dc, float rotated);
  const TGPFontKey& Key() const { return key_; }

  uint8_t Copies = 1;
  TCopiesDirection CopiesDirection = cdDown;
  float DX = 0;
  float DY = 0;
  float Rotated = 0;
  float DSize = 0;
  uint32_t ColorFront = 0x00FF00;       // lime
  uint32_t ColorBackground = 0xFF0000;  // blue
  float Direction = 0;
  // The widget puts its device context here before asking for the handle (not owned).
  HDC DC = nullptr;

private:
  void Forget();

  std::string name_;
  int32_t size_ = 14;
  TFontStyles style_ = 0;
  uint8_t charSet_ = 0;
  TGPFontKey key_;
  plat::FontHandle fontHandle_ = nullptr;
};

// Number of entries in the program-wide cache.
int32_t FontCacheCount();
// Program end: forgets every cached handle and frees the fonts.
void ReleaseFontCache();
