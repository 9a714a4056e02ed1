// The text layer: fonts cached by key on FreeType (through SDL2_ttf), fontconfig to find a
// face by family name and to add a font file to the process, and a device context that
// draws text onto a `Surface` the way the widgets expect of GDI (DrawText with word break,
// tab expansion, left/right/centre, vertical centring, clipping; TextOut).
//
// Text arrives as Windows-1251 bytes and is converted here. Colours are 0x00BBGGRR.
// Heights follow the GDI rule: negative = character height in pixels, positive = cell
// height (ascent + descent), 0 = a default height. Fonts live until `ReleaseFonts` (program
// end); a `FontHandle` is never freed by its users.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/rect.h"

namespace plat {

struct FontKey {
  std::string face;          // family name, Windows-1251 ("Arial", "Times New Roman", ...)
  int32_t height = 0;        // pixels, GDI sign rule
  int32_t weight = 400;      // 700 and above is bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int32_t escapement = 0;    // rotation in tenths of a degree, counter-clockwise
  uint8_t charSet = 0;
  bool operator==(const FontKey&) const = default;
};

class Font;
using FontHandle = const Font*;

// The cached font for a key, made on first use. A face that cannot be found falls back to
// Liberation Sans; raises DisplayError only when no usable font file exists at all.
FontHandle CreateFont(const FontKey& key);
// Number of distinct fonts made so far (fonts are shared by equal keys).
int FontCount();
// Frees every cached font; handles given out before become invalid.
void ReleaseFonts();

// The family names of the installed fonts (fontconfig, with the files this process added),
// sorted, each once.
std::vector<std::string> InstalledFontFamilies();
// Adds a font file to this process's font set (fontconfig); false when it is not a font.
bool AddFontFile(const std::string& path);
// The font file fontconfig chooses for a family (Arial and Times map to the Liberation
// faces); empty when nothing matches.
std::string MatchFontFile(const std::string& family, bool bold, bool italic);

// Pixel metrics of a font.
int32_t FontAscent(FontHandle font);
int32_t FontLineHeight(FontHandle font);
// Width and height in pixels of one line of text (no tab expansion, no prefixes).
TPoint TextExtent(FontHandle font, const std::string& text);

// DrawText format flags (the values the widgets pass).
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_EXPANDTABS = 0x0040;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;

enum class BkMode { Transparent, Opaque };

// A drawing context on a surface: selected font, text and background colours, background
// mode. `antialias` false draws every glyph pixel fully or not at all, so colour-keyed
// surfaces never get blended edge pixels in a colour near the key.
class DeviceContext {
public:
  DeviceContext(Surface& target, bool antialias);
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  Surface& Target() { return *target_; }
  bool Antialias() const { return antialias_; }
  FontHandle SelectFont(FontHandle font);  // returns the one selected before
  FontHandle SelectedFont() const { return font_; }
  uint32_t SetTextColor(uint32_t color);
  uint32_t TextColor() const { return textColor_; }
  uint32_t SetBkColor(uint32_t color);
  uint32_t BkColor() const { return bkColor_; }
  BkMode SetBkMode(BkMode mode);
  BkMode GetBkMode() const { return bkMode_; }

private:
  Surface* target_;
  bool antialias_;
  FontHandle font_ = nullptr;
  uint32_t textColor_ = 0;
  uint32_t bkColor_ = 0xFFFFFF;
  BkMode bkMode_ = BkMode::Opaque;
};

// Draws text into `rect` with the format flags; returns the height of the text drawn.
// Lines break at CR, LF and CRLF; with DT_WORDBREAK, also between words where a line would
// pass the rectangle's right edge. DT_EXPANDTABS expands tabs to eight average character
// widths. Unless DT_NOPREFIX, "&x" draws x underlined and "&&" draws "&". Unless DT_NOCLIP,
// nothing outside `rect` is touched. DT_CALCRECT only measures: `rect` gets the text's
// width and height. Without a selected font the default font is used.
int32_t DrawText(DeviceContext& dc, const std::string& text, TRect& rect, uint32_t format);
// One line of text with its top-left corner at (x, y); false for an empty text.
bool TextOut(DeviceContext& dc, int32_t x, int32_t y, const std::string& text);

}  // namespace plat
