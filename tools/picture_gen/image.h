// Image: an RGBA picture in floating point that the content generators draw into, with
// anti-aliased shapes (signed-distance coverage), gradients, glow and a 24-bit BMP encoder.
// Owns its pixel buffer. Units: none (the generators build on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

Color Rgb(int r, int g, int b, float a = 1.0f);
Color Hex(uint32_t rgb, float a = 1.0f);
Color Mix(const Color& x, const Color& y, float t);
Color Lighten(const Color& c, float t);  // towards white
Color Darken(const Color& c, float t);   // towards black
Color WithAlpha(const Color& c, float a);

class Image {
 public:
  Image() = default;
  Image(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Color& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const Color& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // Blends c over the pixel with the given coverage (0..1); ignores points outside.
  void Blend(int x, int y, const Color& c, float coverage = 1.0f);
  void Clear(const Color& c);

  // Copies another image (alpha-blended) with its top-left corner at (x, y).
  void Paste(const Image& src, int x, int y);

  // Encodes as a Windows BMP at 24 bits per pixel. Transparent pixels become the colour key
  // black; opaque pixels are kept away from black so that the 16-bit key compare keeps them.
  std::vector<uint8_t> EncodeBmp() const;
  // For light effects (explosions, sparks, auras): the colour is taken as light over black,
  // so soft glows keep their fade and only the darkest fringe becomes the colour key.
  std::vector<uint8_t> EncodeGlowBmp() const;
  // The same at 8 bits per pixel with a fixed 6x7x6 colour cube palette (opaque pictures).
  std::vector<uint8_t> EncodeBmp8() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color> pixels_;
};

// Shape fillers: a shader gives the colour for a point, coverage comes from the distance.
using Shader = Color (*)(float x, float y, const void* ctx);

// Signed distance of a rounded box centred at (cx, cy) with half sizes (hx, hy).
float RoundBoxDistance(float px, float py, float cx, float cy, float hx, float hy, float radius);

// Fills a rounded rectangle (x0, y0)-(x1, y1) with a vertical gradient from top to bottom.
void FillRoundRect(Image& img, float x0, float y0, float x1, float y1, float radius,
                   const Color& top, const Color& bottom);
// Strokes the outline of a rounded rectangle with the given width.
void StrokeRoundRect(Image& img, float x0, float y0, float x1, float y1, float radius,
                     float width, const Color& c);
// Fills a circle with a radial shading lit from the upper left (a glossy sphere).
void FillSphere(Image& img, float cx, float cy, float radius, const Color& base);
void FillCircle(Image& img, float cx, float cy, float radius, const Color& c);
void FillEllipse(Image& img, float cx, float cy, float rx, float ry, const Color& c);
void StrokeCircle(Image& img, float cx, float cy, float radius, float width, const Color& c);
// An anti-aliased line segment of the given width.
void DrawLine(Image& img, float x0, float y0, float x1, float y1, float width, const Color& c);
// A soft round glow: full colour at the centre fading to nothing at the radius.
void Glow(Image& img, float cx, float cy, float radius, const Color& c);
// A filled polygon (even-odd, anti-aliased by 4x4 supersampling).
void FillPolygon(Image& img, const std::vector<std::pair<float, float>>& pts, const Color& c);

// Deterministic value noise in 0..1 for texture.
float Noise(int x, int y, uint32_t seed);
float SmoothNoise(float x, float y, uint32_t seed);

}  // namespace art
