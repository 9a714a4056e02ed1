// JPEG decoding through libjpeg: a complete JPEG in memory to 8-bit RGB triplets, rows top
// to bottom. Never raises and never crashes on bad data; a failure gives libjpeg's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct JpegImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

// Pictures larger than this many pixels are refused before any memory is taken.
constexpr int64_t kMaxJpegPixels = int64_t{16} * 1024 * 1024;

bool DecodeJpeg(const uint8_t* data, size_t size, JpegImage& out, std::string& error);
// Encodes RGB triplets as a baseline JFIF JPEG (tools and tests); false on failure.
bool EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height, int quality,
                std::vector<uint8_t>& out);

}  // namespace plat
