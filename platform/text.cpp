/*
 * Draws Windows-1251 text onto 16-bit 565 surfaces and owns the fonts this takes. CreateFont looks
 * in a process-wide cache, and for a new key asks fontconfig for a file, opens it with SDL_ttf and
 * stores its metrics; the handles it returns point into that cache and last until ReleaseFonts.
 * DrawText cuts the text into lines, strips prefixes, measures each line into runs, and then
 * either reports the size or paints the runs through Put, which TextOut uses too. Colours,
 * background mode and the selected font come from the DeviceContext at each call.
 */
#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cp1251.h"
#include "platform/display_error.h"

namespace plat {

// A cache entry that owns its TTF_Font. Callers hold it as const, yet drawing still changes the
// hinting of the font it points to. The destructor calls SDL_ttf, so entries must be gone before
// TTF_Quit.
class Font {
public:
  FontKey key;
  TTF_Font* ttf = nullptr;  // serves both modes; the hinting is set per draw
  int ascent = 0;
  int lineHeight = 0;
  int averageWidth = 0;
  double angle = 0;  // degrees, counter-clockwise

  ~Font() {
    if (ttf != nullptr) TTF_CloseFont(ttf);
  }
};

namespace {

// Entries are held by pointer so that a Font keeps its address when the vector grows; handles
// already given out depend on that.
std::vector<std::unique_ptr<Font>>& Cache() {
  static std::vector<std::unique_ptr<Font>> cache;
  return cache;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The faces the content names, and the metric-compatible free faces that stand in for them.
std::string StandIn(const std::string& family) {
  const std::string f = Upper(family);
  if (f.empty() || f == "ARIAL" || f == "MS SANS SERIF" || f == "TAHOMA" || f == "VERDANA" ||
      f == "HELVETICA" || f == "SYSTEM")
    return "Liberation Sans";
  if (f == "TIMES NEW ROMAN" || f == "TIMES") return "Liberation Serif";
  if (f == "COURIER NEW" || f == "COURIER") return "Liberation Mono";
  if (f == "ARIAL NARROW") return "Liberation Sans Narrow";
  return ToUtf8(family);
}

// The two flags tell what the file found really offers, not what was asked for; CreateFont
// imitates the difference.
struct Match {
  std::string file;
  bool bold = false;
  bool italic = false;
};

// fontconfig keeps its configuration until FcFini; give it back at exit so the process
// ends clean (after our fonts, which were opened later and so are closed first).
void EnsureFontconfig() {
  static const bool once = [] {
    Cache();  // made before the exit handler is registered, so it is still there when it runs
    FcInit();
    std::atexit([] {
      ReleaseFonts();
      FcFini();
    });
    return true;
  }();
  (void)once;
}

Match MatchFace(const std::string& family, bool bold, bool italic) {
  EnsureFontconfig();
  Match result;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return result;
  const std::string face = StandIn(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to come before the match: they apply the configured aliases and fill
  // in unset properties. FcFontMatch then returns the nearest font, which can belong to another
  // family.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult status = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &status);
  if (found != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
      result.file = reinterpret_cast<const char*>(file);
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    result.bold = weight >= FC_WEIGHT_DEMIBOLD;
    result.italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  return result;
}

void EnsureTtf() {
  // Initializing only when SDL_ttf is not yet running lets the single TTF_Quit in ReleaseFonts
  // balance it, and a CreateFont after a release starts it again.
  if (TTF_WasInit() == 0 && TTF_Init() != 0)
    throw DisplayError(std::string("Fonts cannot be initialized: ") + TTF_GetError());
}

TTF_Font* OpenAt(const std::string& file, int size) {
  return TTF_OpenFont(file.c_str(), std::clamp(size, 1, 1000));
}

}  // namespace

FontHandle CreateFont(const FontKey& key) {
  // The whole key is compared, so keys that differ in any field, charSet included, get entries of
  // their own even when they lead to the same file.
  for (const auto& f : Cache())
    if (f->key == key) return f.get();
  EnsureTtf();
  const bool bold = key.weight >= 600;
  Match match = MatchFace(key.face, bold, key.italic);
  if (match.file.empty()) match = MatchFace("Arial", bold, key.italic);
  if (match.file.empty()) throw DisplayError("No font found for \"" + ToUtf8(key.face) + "\"");
  // A negative height is the character (em) height, which is the point size at 72 dpi; a
  // positive one is the cell height, reached by scaling from a first try.
  int size = key.height < 0 ? -key.height : (key.height == 0 ? 12 : key.height);
  TTF_Font* font = OpenAt(match.file, size);
  if (font == nullptr) throw DisplayError("Font file \"" + match.file + "\" cannot be opened");
  if (key.height > 0) {
    const int cell = TTF_FontHeight(font);
    if (cell > 0 && cell != key.height) {
      // If height 20 opened at size 20 gives a cell of 23, the new size is 400 / 23 = 17.4,
      // rounded to 17. The first font is closed only once the second has opened, so a failure
      // leaves the uncorrected one in use.
      const int scaled = std::max(1, static_cast<int>(std::lround(double(size) * key.height / cell)));
      TTF_Font* again = OpenAt(match.file, scaled);
      if (again != nullptr) {
        TTF_CloseFont(font);
        font = again;
      }
    }
  }
  int style = TTF_STYLE_NORMAL;
  // Bold and italic are imitated only when the matched file lacks them; otherwise a bold face
  // would be thickened twice.
  if (bold && !match.bold) style |= TTF_STYLE_BOLD;
  if (key.italic && !match.italic) style |= TTF_STYLE_ITALIC;
  if (key.underline) style |= TTF_STYLE_UNDERLINE;
  if (key.strikeOut) style |= TTF_STYLE_STRIKETHROUGH;
  TTF_SetFontStyle(font, style);
  auto entry = std::make_unique<Font>();
  entry->key = key;
  entry->ttf = font;
  entry->ascent = TTF_FontAscent(font);
  entry->lineHeight = TTF_FontHeight(font);
  int w = 0, h = 0;
  TTF_SizeUTF8(font, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", &w, &h);
  // Adding 26, half of 52, rounds to the nearest pixel: a width of 400 gives 426 / 52 = 8. The
  // minimum of 1 keeps the tab width in Measure, which is a divisor there, above zero.
  entry->averageWidth = std::max(1, (w + 26) / 52);
  entry->angle = key.escapement / 10.0;
  Cache().push_back(std::move(entry));
  return Cache().back().get();
}

int FontCount() { return static_cast<int>(Cache().size()); }

void ReleaseFonts() {
  Cache().clear();
  if (TTF_WasInit() != 0) TTF_Quit();
}

std::vector<std::string> InstalledFontFamilies() {
  EnsureFontconfig();
  std::vector<std::string> names;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = pattern != nullptr && wanted != nullptr ? FcFontList(nullptr, pattern, wanted) : nullptr;
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* family = nullptr;
      // A font may name its family in several languages; the first is its own.
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
        names.emplace_back(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(fonts);
  }
  if (wanted != nullptr) FcObjectSetDestroy(wanted);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  // std::unique drops only neighbouring repeats, so the sort has to come first; a family with
  // several styles is listed several times.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool AddFontFile(const std::string& path) {
  EnsureFontconfig();
  int count = 0;
  FcPattern* probe = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
  if (probe == nullptr) return false;
  FcPatternDestroy(probe);
  // Later matches can find the new file, but a key already cached keeps the font it has, since
  // CreateFont checks the cache before matching.
  return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

std::string MatchFontFile(const std::string& family, bool bold, bool italic) {
  return MatchFace(family, bold, italic).file;
}

namespace {

FontHandle DefaultFont() {
  static FontKey key{"Arial", -13};
  // Asks the cache each time rather than keeping the handle, so the default font is opened again
  // after ReleaseFonts instead of dangling.
  return CreateFont(key);
}

FontHandle Use(FontHandle font) { return font != nullptr ? font : DefaultFont(); }

int Width(FontHandle font, const std::string& utf8) {
  if (utf8.empty()) return 0;
  int w = 0, h = 0;
  TTF_SizeUTF8(font->ttf, utf8.c_str(), &w, &h);
  return w;
}

}  // namespace

int32_t FontAscent(FontHandle font) { return Use(font)->ascent; }
int32_t FontLineHeight(FontHandle font) { return Use(font)->lineHeight; }

TPoint TextExtent(FontHandle font, const std::string& text) {
  font = Use(font);
  TPoint p;
  p.X = Width(font, ToUtf8(text));
  p.Y = font->lineHeight;
  return p;
}

// ---------------------------------------------------------------------------------------
// Device context

DeviceContext::DeviceContext(Surface& target, bool antialias) : target_(&target), antialias_(antialias) {}

FontHandle DeviceContext::SelectFont(FontHandle font) {
  FontHandle old = font_;
  font_ = font;
  return old;
}
uint32_t DeviceContext::SetTextColor(uint32_t color) {
  const uint32_t old = textColor_;
  textColor_ = color;
  return old;
}
uint32_t DeviceContext::SetBkColor(uint32_t color) {
  const uint32_t old = bkColor_;
  bkColor_ = color;
  return old;
}
BkMode DeviceContext::SetBkMode(BkMode mode) {
  const BkMode old = bkMode_;
  bkMode_ = mode;
  return old;
}

namespace {

struct Clip {
  int left, top, right, bottom;
};

// Mixes the channels at 8 bits, with 127 added so the division by 255 rounds to nearest: 255 over
// 0 at alpha 128 gives (32640 + 127) / 255 = 128. Alpha 0 gives back the old channel and 255 the
// new one.
uint16_t Blend(uint16_t dst, uint32_t color, uint32_t alpha) {
  const uint32_t d = ColorFrom565(dst);
  auto mix = [&](int shift) {
    const uint32_t a = (color >> shift) & 0xFF, b = (d >> shift) & 0xFF;
    return (a * alpha + b * (255 - alpha) + 127) / 255;
  };
  return ColorTo565(mix(0) | (mix(8) << 8) | (mix(16) << 16));
}

// Puts one rendered run of text at (x, y) (its top-left), rotated by the font's angle about
// that point, within the clip.
void Put(DeviceContext& dc, FontHandle font, const std::string& utf8, int x, int y, const Clip& clip) {
  if (utf8.empty()) return;
  Surface& target = dc.Target();
  const SDL_Color fg{static_cast<Uint8>(dc.TextColor() & 0xFF), static_cast<Uint8>((dc.TextColor() >> 8) & 0xFF),
                     static_cast<Uint8>((dc.TextColor() >> 16) & 0xFF), 255};
  TTF_SetFontHinting(font->ttf, dc.Antialias() ? TTF_HINTING_NORMAL : TTF_HINTING_MONO);
  SDL_Surface* raw = dc.Antialias() ? TTF_RenderUTF8_Blended(font->ttf, utf8.c_str(), fg)
                                    : TTF_RenderUTF8_Solid(font->ttf, utf8.c_str(), fg);
  if (raw == nullptr) return;
  // One format for both renderers lets plot read coverage from the top byte.
  SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (img == nullptr) return;
  const uint16_t solid = ColorTo565(dc.TextColor());
  // Rows are indexed straight from positions tested against these limits, so they must lie inside
  // the surface even when the clip is unbounded.
  const int cl = std::max(clip.left, 0), ct = std::max(clip.top, 0);
  const int cr = std::min(clip.right, target.Width()), cb = std::min(clip.bottom, target.Height());
  auto plot = [&](int px, int py, uint32_t argb) {
    if (px < cl || py < ct || px >= cr || py >= cb) return;
    const uint32_t a = argb >> 24;
    if (a == 0) return;
    uint16_t& d = target.Row(py)[px];
    // Without antialiasing a pixel is written in full from alpha 128 up and otherwise left alone;
    // with it, 255 writes the plain colour and 1 to 254 blend.
    if (!dc.Antialias() || a == 255) {
      if (dc.Antialias() || a >= 128) d = solid;
    } else {
      d = Blend(d, dc.TextColor(), a);
    }
  };
  SDL_LockSurface(img);
  const auto* pixels = static_cast<const uint8_t*>(img->pixels);
  auto at = [&](int sx, int sy) { return reinterpret_cast<const uint32_t*>(pixels + sy * img->pitch)[sx]; };
  if (font->angle == 0) {
    for (int sy = 0; sy < img->h; ++sy)
      for (int sx = 0; sx < img->w; ++sx) plot(x + sx, y + sy, at(sx, sy));
  } else {
    // Screen y grows downwards, so a counter-clockwise turn is (c, s; -s, c) here.
    const double r = font->angle * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    const double corners[4][2] = {{0, 0}, {double(img->w), 0}, {0, double(img->h)}, {double(img->w), double(img->h)}};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const auto& p : corners) {
      const double rx = p[0] * c + p[1] * s, ry = -p[0] * s + p[1] * c;
      minX = std::min(minX, rx); maxX = std::max(maxX, rx);
      minY = std::min(minY, ry); maxY = std::max(maxY, ry);
    }
    // Walks the target pixels and turns each back into the image, since moving image pixels
    // forward would leave holes. At 30 degrees c is 0.866 and s is 0.5, so target offset (10, -5)
    // comes from (11.16, 0.67) and reads image pixel (11, 0).
    for (int dy = int(std::floor(minY)); dy <= int(std::ceil(maxY)); ++dy)
      for (int dx = int(std::floor(minX)); dx <= int(std::ceil(maxX)); ++dx) {
        const double sx = dx * c - dy * s, sy = dx * s + dy * c;
        const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
        if (ix >= 0 && iy >= 0 && ix < img->w && iy < img->h) plot(x + dx, y + dy, at(ix, iy));
      }
  }
  SDL_UnlockSurface(img);
  SDL_FreeSurface(img);
}

// A line split at tabs into runs, each with its x offset from the line's start.
struct Run {
  std::string utf8;
  int x;
};
struct Line {
  std::vector<Run> runs;
  int width = 0;
  int underlineX = -1;  // prefix-underlined character, relative to the line start
  int underlineW = 0;
};

// Removes "&" prefixes: "&&" is a literal "&", "&x" marks x for underlining.
std::string StripPrefix(const std::string& text, size_t& marked) {
  std::string out;
  marked = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      // The index counts in the stripped text: "Save &As" gives "Save As" with 5 marked. A later
      // mark replaces an earlier one.
      if (text[i] != '&') marked = out.size();
    } else if (text[i] == '&') {
      continue;
    }
    out += text[i];
  }
  return out;
}

// Keeps x as the pen position along the line. The flush step closes the run from start to end,
// places the underline if the marked character falls in it, then moves x past it. An expanded tab
// leaves no run, only a gap that still counts in the width.
Line Measure(FontHandle font, const std::string& cp1251, bool expandTabs, size_t marked) {
  Line line;
  const int tab = 8 * font->averageWidth;
  int x = 0;
  size_t start = 0;
  auto flush = [&](size_t end) {
    const std::string piece = cp1251.substr(start, end - start);
    if (marked != std::string::npos && marked >= start && marked < end) {
      line.underlineX = x + Width(font, ToUtf8(piece.substr(0, marked - start)));
      line.underlineW = Width(font, ToUtf8(piece.substr(marked - start, 1)));
    }
    Run run{ToUtf8(piece), x};
    x += Width(font, run.utf8);
    if (!run.utf8.empty()) line.runs.push_back(std::move(run));
  };
  for (size_t i = 0; i < cp1251.size(); ++i) {
    if (expandTabs && cp1251[i] == '\t') {
      flush(i);
      // Goes to the next stop strictly to the right: with stops every 56 pixels, both 56 and 60
      // lead to 112.
      x = (x / tab + 1) * tab;
      start = i + 1;
    }
  }
  flush(cp1251.size());
  line.width = x;
  return line;
}

// Splits a paragraph into lines no wider than `width` at spaces; a word wider than the
// whole line stays on a line of its own.
std::vector<std::string> Wrap(FontHandle font, const std::string& text, int width, bool expandTabs) {
  std::vector<std::string> lines;
  std::string current;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] == ' ') ++j;
    while (j < text.size() && text[j] != ' ') ++j;
    // A piece is the spaces ahead plus the word after them, so joining pieces restores the
    // original spacing: "aa  bb" splits into "aa" and "  bb".
    const std::string word = text.substr(i, j - i);
    const std::string candidate = current + word;
    // The whole candidate is measured again because a tab's width depends on where it falls.
    // Without the test for an empty current line, a word that is too wide would get an empty line
    // in front of it.
    if (!current.empty() && Measure(font, candidate, expandTabs, std::string::npos).width > width) {
      lines.push_back(current);
      // The spaces at the break are dropped, as Windows does.
      size_t k = 0;
      while (k < word.size() && word[k] == ' ') ++k;
      current = word.substr(k);
    } else {
      current = candidate;
    }
    i = j;
  }
  lines.push_back(current);
  return lines;
}

}  // namespace

int32_t DrawText(DeviceContext& dc, const std::string& text, TRect& rect, uint32_t format) {
  FontHandle font = Use(dc.SelectedFont());
  const bool single = (format & DT_SINGLELINE) != 0;
  const bool expandTabs = (format & DT_EXPANDTABS) != 0;
  const bool prefix = (format & DT_NOPREFIX) == 0;
  const int width = rect.Right - rect.Left;

  // Paragraphs at CR, LF and CRLF, then word-wrapped lines.
  std::vector<std::string> lines;
  if (single) {
    std::string flat;
    for (char ch : text)
      if (ch != '\r' && ch != '\n') flat += ch;
    lines.push_back(flat);
  } else {
    std::string paragraph;
    auto endParagraph = [&] {
      if ((format & DT_WORDBREAK) != 0) {
        for (auto& l : Wrap(font, paragraph, width, expandTabs)) lines.push_back(l);
      } else {
        lines.push_back(paragraph);
      }
      paragraph.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        endParagraph();
      } else {
        paragraph += text[i];
      }
    }
    // Runs even when nothing follows the last break, so "a\n" makes two lines and an empty text
    // one.
    endParagraph();
  }

  std::vector<Line> measured;
  int maxWidth = 0;
  for (const std::string& l : lines) {
    size_t marked = std::string::npos;
    const std::string shown = prefix ? StripPrefix(l, marked) : l;
    measured.push_back(Measure(font, shown, expandTabs, marked));
    maxWidth = std::max(maxWidth, measured.back().width);
  }
  const int lineHeight = font->lineHeight;
  const int total = lineHeight * static_cast<int>(measured.size());

  if ((format & DT_CALCRECT) != 0) {
    rect.Right = rect.Left + maxWidth;
    rect.Bottom = rect.Top + total;
    return total;
  }

  int y = rect.Top;
  // Vertical placement applies to single lines only, as in Windows.
  if (single && (format & DT_VCENTER) != 0) y = rect.Top + (rect.Bottom - rect.Top - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM) != 0) y = rect.Bottom - lineHeight;

  Clip clip{rect.Left, rect.Top, rect.Right, rect.Bottom};
  // Half the integer range acts as no limit at all while leaving room for sums; Put still stops at
  // the surface's edges.
  if ((format & DT_NOCLIP) != 0) clip = Clip{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  const uint16_t bk = ColorTo565(dc.BkColor());
  const uint16_t fg = ColorTo565(dc.TextColor());
  Surface& target = dc.Target();
  for (const Line& line : measured) {
    int x = rect.Left;
    // In a width of 100 a line of 60 starts 20 in; a line of 130 starts 15 before the left edge
    // and, unless DT_NOCLIP is set, is trimmed on both sides.
    if ((format & DT_CENTER) != 0) x = rect.Left + (width - line.width) / 2;
    else if ((format & DT_RIGHT) != 0) x = rect.Right - line.width;
    // The background covers the line's full width before its runs are drawn, so tab gaps are
    // filled as well.
    if (dc.GetBkMode() == BkMode::Opaque && line.width > 0)
      target.FillRect(std::max(x, clip.left), std::max(y, clip.top), std::min(x + line.width, clip.right),
                      std::min(y + lineHeight, clip.bottom), bk);
    for (const Run& run : line.runs) Put(dc, font, run.utf8, x + run.x, y, clip);
    if (line.underlineX >= 0) {
      // The baseline is y plus the ascent, and the underline lies one pixel below it: y 10 with
      // ascent 12 gives row 23.
      const int uy = y + font->ascent + 1;
      if (uy >= clip.top && uy < clip.bottom)
        target.FillRect(std::max(x + line.underlineX, clip.left), uy,
                        std::min(x + line.underlineX + line.underlineW, clip.right), uy + 1, fg);
    }
    y += lineHeight;
  }
  return total;
}

bool TextOut(DeviceContext& dc, int32_t x, int32_t y, const std::string& text) {
  if (text.empty()) return false;
  FontHandle font = Use(dc.SelectedFont());
  const std::string utf8 = ToUtf8(text);
  const Clip clip{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  // FillRect can only paint an upright box, so rotated text gets no background.
  if (dc.GetBkMode() == BkMode::Opaque && font->angle == 0)
    dc.Target().FillRect(x, y, x + Width(font, utf8), y + font->lineHeight, ColorTo565(dc.BkColor()));
  Put(dc, font, utf8, x, y, clip);
  return true;
}

}  // namespace plat
