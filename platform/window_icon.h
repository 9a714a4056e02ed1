// The program window's icon: a small picture drawn in code (a ball over a paddle under a row
// of bricks, on a dark rounded tile), so that the window and the task bar show the game.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace plat {

constexpr int kWindowIconSize = 32;

// kWindowIconSize x kWindowIconSize pixels, rows from the top, 4 bytes each (R, G, B, A);
// transparent outside the tile's rounded corners.
std::vector<uint8_t> WindowIconPixels();

// Gives the window that icon; a window the system cannot decorate keeps none.
void ApplyWindowIcon(SDL_Window* window);

}  // namespace plat
