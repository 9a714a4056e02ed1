/*
 * Writes a BMP file into a byte vector: file header, info header, optional colour masks, palette
 * and pixel rows. Make computes all offsets first, allocates the file as zeros and then fills it
 * in by absolute position. Fields, palette bytes and row padding that it does not write therefore
 * stay zero.
 */
#include "bmp_writer.h"

namespace testbmp {

// Writes in place and does not grow the vector: at + 1 must already exist. Higher bits of the
// value are dropped.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Make(const BmpLayout& s, const std::function<uint32_t(int, int)>& value) {
  const int infoSize = s.coreHeader ? 12 : 40;
  const int entry = s.coreHeader ? 3 : 4;
  const int colors = s.bits <= 8 ? (1 << s.bits) : 0;
  const int masks = s.bitFields565 ? 12 : 0;
  // With 8 bits and the 40-byte header this is 14 + 40 + 256 * 4 = 1078; the core header gives 14
  // + 12 + 256 * 3 = 794.
  const size_t offBits = 14 + infoSize + masks + colors * entry;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
  const size_t rowBytes = ((s.width * s.bits + 31) / 32) * 4;
  std::vector<uint8_t> out(offBits + rowBytes * s.height, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(offBits));
  Put32(out, 14, infoSize);
  if (s.coreHeader) {
    Put16(out, 18, s.width);
    Put16(out, 20, s.height);
    Put16(out, 22, 1);
    Put16(out, 24, s.bits);
  } else {
    Put32(out, 18, s.width);
    // A negative height marks rows stored from the top down.
    Put32(out, 22, static_cast<uint32_t>(s.topDown ? -s.height : s.height));
    Put16(out, 26, 1);
    Put16(out, 28, s.bits);
    // 3 is BI_BITFIELDS, which announces the three masks written below.
    Put32(out, 30, s.bitFields565 ? 3 : 0);
  }
  size_t at = 14 + infoSize;
  if (s.bitFields565) {
    Put32(out, at, 0xF800);
    Put32(out, at + 4, 0x07E0);
    Put32(out, at + 8, 0x001F);
    at += 12;
  }
  for (int i = 0; i < colors; ++i) {
    // The palette is written at full size; entries the layout does not give become black. Red is
    // the low byte of the value but comes third in the file.
    const uint32_t c = i < static_cast<int>(s.palette.size()) ? s.palette[i] : 0;
    out[at + i * entry] = static_cast<uint8_t>(c >> 16);
    out[at + i * entry + 1] = static_cast<uint8_t>(c >> 8);
    out[at + i * entry + 2] = static_cast<uint8_t>(c);
  }
  for (int y = 0; y < s.height; ++y) {
    // Bottom-up files store the last row first: with height 3, y = 0 goes to row 2.
    const int fileRow = s.topDown ? y : s.height - 1 - y;
    uint8_t* row = out.data() + offBits + fileRow * rowBytes;
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = value(x, y);
      const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
      switch (s.bits) {
        // The leftmost pixel takes the highest bit: x = 9 lands in byte 1, shifted by 6. ORing
        // relies on the zeroed buffer.
        case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 == 0 ? 4 : 0)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 16: {
          // Full red becomes 0xF800 with the 565 masks and 0x7C00 in the default 555 layout.
          const uint32_t p = s.bitFields565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                            : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
          row[2 * x] = static_cast<uint8_t>(p);
          row[2 * x + 1] = static_cast<uint8_t>(p >> 8);
          break;
        }
        case 24:
          row[3 * x] = static_cast<uint8_t>(b);
          row[3 * x + 1] = static_cast<uint8_t>(g);
          row[3 * x + 2] = static_cast<uint8_t>(r);
          break;
        default:
          row[4 * x] = static_cast<uint8_t>(b);
          row[4 * x + 1] = static_cast<uint8_t>(g);
          row[4 * x + 2] = static_cast<uint8_t>(r);
          break;
      }
    }
  }
  return out;
}

}  // namespace testbmp
