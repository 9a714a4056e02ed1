/*
 * Draws the icon pixel by pixel from shape formulas and hands the result to SDL. For each pixel
 * the shapes are laid over each other in a fixed order, tile first, then bricks, ball and paddle,
 * so a later shape hides an earlier one. Each shape yields a coverage from 0 to 1, which softens
 * its edges when the colour is mixed in.
 */
#include "platform/window_icon.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Coverage of a rounded box (half sizes hx, hy, corner radius rad) at pixel (x, y), 0..1.
float BoxCover(float x, float y, float cx, float cy, float hx, float hy, float rad) {
  const float qx = std::fabs(x + 0.5f - cx) - (hx - rad), qy = std::fabs(y + 0.5f - cy) - (hy - rad);
  // Signed distance from the pixel's centre to the rounded edge, negative inside. For the tile,
  // pixel (0, 0) has qx = qy = 5.5, so the distance is about 7.78 - 6 = 1.78 and the coverage 0;
  // pixel (0, 16) gives -0.5 and coverage 1.
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - rad;
  return std::clamp(0.5f - outside, 0.0f, 1.0f);
}

void Over(Rgba& p, Rgba c, float cover) {
  const float a = cover * c.a / 255.0f;
  if (a <= 0) return;
  const float keep = 1 - a;
  p.r = static_cast<uint8_t>(c.r * a + p.r * keep);
  p.g = static_cast<uint8_t>(c.g * a + p.g * keep);
  p.b = static_cast<uint8_t>(c.b * a + p.b * keep);
  p.a = static_cast<uint8_t>(std::min(255.0f, a * 255 + p.a * keep));
}

}  // namespace

std::vector<uint8_t> WindowIconPixels() {
  constexpr int N = kWindowIconSize;
  std::vector<Rgba> px(static_cast<size_t>(N) * N, Rgba{0, 0, 0, 0});
  // Brick centres lie 6.3 apart and each brick is 5.6 wide, which leaves gaps of 0.7.
  const Rgba bricks[] = {{216, 72, 72, 255}, {238, 138, 48, 255}, {232, 204, 60, 255}, {76, 190, 80, 255}};
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      Rgba& p = px[static_cast<size_t>(y) * N + x];
      // The tile: deep blue glass, lighter at the top.
      const uint8_t shade = static_cast<uint8_t>(60 - y);
      Over(p, Rgba{static_cast<uint8_t>(14 + shade / 4), static_cast<uint8_t>(20 + shade / 3), static_cast<uint8_t>(50 + shade), 255},
           BoxCover(static_cast<float>(x), static_cast<float>(y), 16, 16, 16, 16, 6));
      // Four bricks in a row.
      for (int i = 0; i < 4; ++i)
        Over(p, bricks[i], BoxCover(static_cast<float>(x), static_cast<float>(y), 6.5f + i * 6.3f, 8, 2.8f, 2.5f, 0.8f));
      // The ball and the paddle.
      const float d = std::hypot(x + 0.5f - 19.0f, y + 0.5f - 17.5f);
      // Coverage is full up to 2.2 from the centre and fades to nothing at 3.2.
      Over(p, Rgba{232, 238, 250, 255}, std::clamp(3.2f - d, 0.0f, 1.0f));
      Over(p, Rgba{58, 160, 255, 255}, BoxCover(static_cast<float>(x), static_cast<float>(y), 16, 25.5f, 9, 2.2f, 2.2f));
    }
  std::vector<uint8_t> out;
  out.reserve(px.size() * 4);
  for (const Rgba& p : px) out.insert(out.end(), {p.r, p.g, p.b, p.a});
  return out;
}

void ApplyWindowIcon(SDL_Window* window) {
  if (window == nullptr) return;
  std::vector<uint8_t> pixels = WindowIconPixels();
  // The surface borrows the vector's memory, so the vector must outlive it.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWindowIconSize, kWindowIconSize, 32,
                                                         kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);  // SDL copies the pixels
  SDL_FreeSurface(icon);
}

}  // namespace plat
