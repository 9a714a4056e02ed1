// PixelFont: the content tools' own 5x7 bitmap font (capitals, digits, punctuation), drawn
// scaled and outlined into images; used for capsule letters, bitmap fonts and labels.
// Owns nothing. Units: image.
#pragma once

#include <string>

#include "tools/picture_gen/image.h"

namespace art {

// Width in cells of one glyph (5) plus spacing (1).
constexpr int kGlyphAdvance = 6;
constexpr int kGlyphHeight = 7;

// True when the font has a glyph for the character (letters are folded to capitals).
bool HasGlyph(char ch);
// Whether the cell (col, row) of the glyph is set.
bool GlyphCell(char ch, int col, int row);

// Draws text with its top-left corner at (x, y), each font cell `scale` pixels wide,
// with rounded soft cells, an optional dark outline and a vertical two-colour fill.
void DrawText(Image& img, float x, float y, const std::string& text, float scale,
              const Color& top, const Color& bottom, float outline, const Color& outline_color);
float TextWidth(const std::string& text, float scale);

}  // namespace art
