// Builds BMP files of every variant the loader reads, for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testbmp {

struct BmpLayout {
  int width = 4;
  int height = 3;
  int bits = 24;             // 1, 4, 8, 16, 24, 32
  bool topDown = false;
  bool bitFields565 = false;  // 16 bits with RGB565 masks after the header
  bool coreHeader = false;    // the 12-byte OS/2 header (palette of 3-byte entries)
  std::vector<uint32_t> palette;  // TColor values, for bits <= 8
};

// `value(x, y)` gives a palette index for bits <= 8, else a TColor (0x00BBGGRR).
std::vector<uint8_t> Make(const BmpLayout& layout, const std::function<uint32_t(int, int)>& value);

// Little-endian helpers for hand-made files.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v);
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v);

}  // namespace testbmp
