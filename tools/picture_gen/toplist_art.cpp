/*
 * Draws a plate, shrinks images and packs an image into PNG bytes held in memory. The three public
 * functions keep no state between them and pass images on by value, so a picture can be drawn
 * large, reduced and then encoded. Colours stay floats with separate alpha until the encoder
 * rounds them to bytes. The private helpers serve the encoder, which builds the pixel rows, wraps
 * them in a zlib stream and frames that in checksummed chunks.
 */
#include "tools/picture_gen/toplist_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "tools/picture_gen/pixel_font.h"

namespace art {

// Draws a single frame; the layout's columns and rows are not read. Shapes are painted from back
// to front, so their order matters.
Image RenderPlate(const Params& p, const SheetLayout& l) {
  Image f(l.frame_width, l.frame_height);
  const float w = static_cast<float>(f.Width()), h = static_cast<float>(f.Height());
  const Color accent = p.Colour("color", Hex(0x3A70D0));
  // The menu buttons' bevel: a dark rim, the accent from light to dark, a gloss on top.
  FillRoundRect(f, 0.5f, 0.5f, w - 0.5f, h - 0.5f, h / 3, Rgb(14, 16, 30), Rgb(14, 16, 30));
  // The inset of 2 against the rim's 0.5 leaves 1.5 pixels of the dark rim showing.
  FillRoundRect(f, 2, 2, w - 2, h - 2, h / 3 - 1, Lighten(accent, 0.3f), Darken(accent, 0.45f));
  FillRoundRect(f, 4, 3, w - 4, h / 2, h / 4, Rgb(255, 255, 255, 0.26f), Rgb(255, 255, 255, 0.04f));
  StrokeRoundRect(f, 2, 2, w - 2, h - 2, h / 3 - 1, 1.0f, Rgb(255, 230, 140, 0.55f));

  const int pips = std::clamp(p.Int("pips", 0), 0, 5);
  const std::string text = p.Text("text");
  // The largest whole scale of the pixel font that leaves room for the marks.
  const float pipRoom = pips > 0 ? 10.0f : 0.0f;
  // Steps down from 3 until width and height both fit. With h = 28, scale 3 needs 21 of the 18
  // pixels allowed, so 2 is tried and needs 14. Scale 1 is taken even if the text is too wide.
  float scale = 3;
  while (scale > 1 && (TextWidth(text, scale) > w - 10 - pipRoom || kGlyphHeight * scale > h - 10)) scale -= 1;
  const float tw = TextWidth(text, scale);
  // Centres the text in the space right of the marks, on a whole pixel: w = 200, tw = 100 and
  // marks present give 10 + 45 = 55.
  const float tx = std::floor(pipRoom + (w - pipRoom - tw) / 2);
  const float ty = std::floor((h - kGlyphHeight * scale) / 2);
  DrawText(f, tx, ty, text, scale, Rgb(255, 246, 200), Rgb(240, 190, 70), 1.0f, Rgb(20, 14, 8, 0.9f));
  // Level marks: small gold studs down the left end, one per step of difficulty.
  for (int k = 0; k < pips; ++k) {
    // Spreads the studs evenly about the middle: three sit at -7, 0 and +7, two at -3.5 and +3.5.
    const float cy = h / 2 + (static_cast<float>(k) - (pips - 1) / 2.0f) * 7.0f;
    FillSphere(f, 9, cy, 2.6f, Hex(0xF0C840));
  }
  return f;
}

// A factor of 1 or less returns the picture unchanged. Sizes round down, so 101 columns at factor
// 2 give 50 and the last column is dropped.
Image Reduce(const Image& src, int factor) {
  if (factor <= 1) return src;
  Image out(src.Width() / factor, src.Height() / factor);
  const float n = static_cast<float>(factor * factor);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) {
          const Color& c = src.At(x * factor + i, y * factor + j);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      Color& o = out.At(x, y);
      // Colour is divided by the summed alpha, alpha by the pixel count: one opaque red pixel
      // among three clear ones gives full red at alpha 0.25. The test avoids dividing by zero.
      o = a > 0 ? Color{r / a, g / a, b / a, a / n} : Color{0, 0, 0, 0};
    }
  return out;
}

namespace {

// Table-driven CRC-32, low bit first. The inversion on entry and exit lets an earlier result be
// passed as crc to continue over more data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC also covers the four type letters; start is
// therefore taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBE32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBE32(out, Crc32(out.data() + start, out.size() - start));
}

uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::vector<uint8_t> EncodePng(const Image& img) {
  const uint32_t w = static_cast<uint32_t>(img.Width()), h = static_cast<uint32_t>(img.Height());
  std::vector<uint8_t> raw;
  raw.reserve((w * 4 + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (uint32_t x = 0; x < w; ++x) {
      const Color& c = img.At(static_cast<int>(x), static_cast<int>(y));
      const bool clear = c.a <= 0.0f;
      raw.push_back(clear ? 0 : Channel(c.r));
      raw.push_back(clear ? 0 : Channel(c.g));
      raw.push_back(clear ? 0 : Channel(c.b));
      raw.push_back(Channel(c.a));
    }
  }
  // A zlib stream of stored blocks: the pictures are small, no compressor is needed.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // A stored block's length has 16 bits, so 100000 bytes become blocks of 65535 and 34465. Testing
  // at the end still writes one final block when raw is empty.
  do {
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + len == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(len));
    z.push_back(static_cast<uint8_t>(len >> 8));
    z.push_back(static_cast<uint8_t>(~len));
    z.push_back(static_cast<uint8_t>(~len >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
    pos += len;
  } while (pos < raw.size());
  // Adler-32 of the unpacked bytes, as zlib requires; it is stored high byte first, unlike the
  // block lengths above.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, w);
  PutBE32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace art
