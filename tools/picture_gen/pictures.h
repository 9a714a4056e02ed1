// Picture recipes: every picture of the default game drawn in code. A recipe is named by
// the "art" key of a picture source line and takes its other keys as parameters; the sheet
// is cut into frames of PatternWidth x PatternHeight, numbered line by line with LinesWidth
// frames per line, as the slide descriptions expect. Owns nothing. Units: image, pixel_font.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include "tools/picture_gen/image.h"

namespace art {

class Params {
 public:
  Params() = default;
  explicit Params(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  bool Has(const std::string& key) const { return values_.count(key) != 0; }
  std::string Text(const std::string& key, const std::string& fallback = "") const;
  int Int(const std::string& key, int fallback) const;
  float Float(const std::string& key, float fallback) const;
  Color Colour(const std::string& key, const Color& fallback) const;
  void Set(const std::string& key, const std::string& value) { values_[key] = value; }

 private:
  std::map<std::string, std::string> values_;
};

struct SheetLayout {
  int frame_width = 0;   // PatternWidth
  int frame_height = 0;  // PatternHeight
  int columns = 1;       // LinesWidth
  int rows = 1;          // LinesHeight
};

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws the picture of a recipe. Raises PictureError for an unknown recipe.
Image RenderPicture(const std::string& recipe, const Params& params, const SheetLayout& layout);

// Names of every recipe, for the tools' listing.
const char* const* RecipeNames();

}  // namespace art
