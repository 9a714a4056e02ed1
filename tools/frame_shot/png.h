// A small PNG writer for the frame shots: 24-bit RGB, one IDAT of stored (uncompressed)
// deflate blocks, so no compression library is needed. Sheets are a few megabytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shot {

struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width * Height * 3, rows top to bottom

  RgbImage() = default;
  RgbImage(int W, int H) : Width(W), Height(H), Pixels(static_cast<size_t>(W) * H * 3, 0) {}
  uint8_t* At(int X, int Y) { return Pixels.data() + (static_cast<size_t>(Y) * Width + X) * 3; }
  const uint8_t* At(int X, int Y) const { return Pixels.data() + (static_cast<size_t>(Y) * Width + X) * 3; }
  void Fill(int X0, int Y0, int X1, int Y1, uint8_t R, uint8_t G, uint8_t B);
};

// The PNG file's bytes.
std::vector<uint8_t> EncodePng(const RgbImage& Image);
// False when the file cannot be written.
bool WritePng(const RgbImage& Image, const std::string& Path);

// The box-filtered reduction of (X, Y, W, H) of Src by an integer Factor.
RgbImage Reduce(const RgbImage& Src, int X, int Y, int W, int H, int Factor);
// Draws the decimal number with a 3x5 digit font scaled by Scale, top-left at (X, Y).
void DrawNumber(RgbImage& Dst, int X, int Y, int Number, int Scale, uint8_t R, uint8_t G, uint8_t B);
// The width in pixels DrawNumber takes.
int NumberWidth(int Number, int Scale);

}  // namespace shot
