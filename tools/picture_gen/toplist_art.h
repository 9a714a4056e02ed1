// Pictures of the local top-list page: the difficulty plate (the run's name of the level of
// play on a bevelled plate), a box-filtered reduction for pictures drawn larger than shown,
// and a PNG encoder (RGBA, stored deflate blocks), since a browser shows the page's pictures.
// Owns nothing. Units: image, pixel_font.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/picture_gen/image.h"
#include "tools/picture_gen/pictures.h"

namespace art {

// Recipe "plate": art.text (8-bit, drawn in capitals), art.color (the accent), art.pips
// (how many level marks, 0 = none).
Image RenderPlate(const Params& p, const SheetLayout& l);

// The picture reduced by an integer factor (each pixel the average of factor x factor,
// weighted by coverage so that transparent fringes do not darken the edges).
Image Reduce(const Image& src, int factor);

// The PNG file's bytes: 8-bit RGBA, no interlace.
std::vector<uint8_t> EncodePng(const Image& img);

}  // namespace art
