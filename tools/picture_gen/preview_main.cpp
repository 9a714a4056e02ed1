// Writes a contact sheet of sample pictures as a BMP (first argument: output file).
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "tools/picture_gen/image.h"
#include "tools/picture_gen/pictures.h"

namespace {

// Holds the three arguments of one RenderPicture call, filled by braces in field order. The
// numbers of the layout are frame width, frame height, columns and rows, so {48, 24, 3, 1} asks
// for three 48 x 24 frames side by side.
struct Sample {
  const char* art;
  std::map<std::string, std::string> params;
  art::SheetLayout layout;
};

}  // namespace

// Works in two passes: the samples are drawn and given places first, then pasted, because the
// sheet's height is known only once the last row is full. Without an output name it prints the
// usage and returns 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zv_picture_preview OUT.bmp\n");
    return 2;
  }
  // The order here is the order on the sheet, left to right and row by row, so a new entry shifts
  // those after it. Keys left out of the params fall to the recipe, as with the cursor, which
  // passes none.
  const Sample samples[] = {
      {"brick", {{"color", "#D84848"}}, {48, 24, 3, 1}},
      {"brick", {{"color", "#3C8CE0"}, {"style", "plain"}}, {48, 24, 2, 1}},
      {"brick", {{"color", "#8890A0"}, {"style", "metal"}}, {48, 24, 1, 1}},
      {"brick", {{"color", "#E8B830"}, {"style", "gold"}}, {48, 24, 5, 1}},
      {"brick", {{"color", "#70D0F0"}, {"style", "glass"}}, {48, 24, 1, 1}},
      {"brick", {{"color", "#A050E0"}, {"style", "crystal"}}, {48, 24, 1, 1}},
      {"brick", {{"color", "#A09080"}, {"style", "stone"}}, {48, 24, 4, 1}},
      {"brick", {{"color", "#F06030"}, {"style", "bomb"}}, {48, 24, 1, 1}},
      {"wall", {{"color", "#606878"}}, {48, 24, 1, 1}},
      {"ball", {{"color", "#D0DCF0"}}, {20, 20, 3, 1}},
      {"ball", {{"color", "#FF8030"}, {"style", "fire"}}, {20, 20, 3, 1}},
      {"ball", {{"color", "#40E080"}, {"style", "pierce"}}, {20, 20, 3, 1}},
      {"ball", {{"color", "#FF4050"}, {"style", "fast"}}, {20, 20, 3, 1}},
      {"ball", {{"color", "#B070FF"}, {"style", "portal"}}, {24, 24, 4, 1}},
      {"paddle", {{"color", "#3AA0FF"}}, {128, 20, 6, 1}},
      {"paddle", {{"color", "#3AA0FF"}, {"style", "death"}}, {128, 20, 1, 4}},
      {"capsule", {{"color", "#30B060"}, {"label", "E"}}, {40, 16, 8, 1}},
      {"capsule", {{"color", "#D04040"}, {"label", "-"}}, {40, 16, 4, 1}},
      {"capsule", {{"color", "#3070E0"}, {"label", "M"}}, {40, 16, 4, 1}},
      {"capsule", {{"color", "#E0B020"}, {"label", "$"}}, {40, 16, 4, 1}},
      {"explosion", {{"color", "#FF9030"}}, {48, 48, 8, 1}},
      {"splinter", {{"color", "#D84848"}}, {12, 12, 8, 1}},
      {"shot", {{"color", "#FF4060"}}, {8, 16, 2, 1}},
      {"shot", {{"color", "#60C0FF"}, {"style", "plasma"}}, {12, 12, 2, 1}},
      {"shot", {{"color", "#FF4060"}, {"style", "missile"}}, {8, 20, 2, 1}},
      {"aura", {{"color", "#FFD040"}, {"style", "catch"}}, {136, 28, 4, 1}},
      {"aura", {{"color", "#60FF90"}, {"style", "lift"}}, {136, 28, 4, 1}},
      {"aura", {{"color", "#60B0FF"}, {"style", "slow"}}, {136, 28, 4, 1}},
      {"emblem", {{"kind", "medal"}}, {64, 64, 1, 1}},
      {"emblem", {{"kind", "question"}, {"color", "#C08020"}}, {64, 64, 1, 1}},
      {"emblem", {{"kind", "alert"}, {"color", "#607080"}}, {64, 64, 1, 1}},
      {"emblem", {{"kind", "go"}, {"color", "#3070E0"}}, {64, 64, 1, 1}},
      {"emblem", {{"kind", "rank"}, {"color", "#6040C0"}}, {64, 64, 1, 1}},
      {"emblem", {{"kind", "life"}, {"color", "#30A050"}}, {64, 64, 1, 1}},
      {"floor", {{"color", "#40A0FF"}}, {64, 12, 4, 1}},
      {"creature", {{"color", "#B050E0"}}, {32, 32, 6, 1}},
      {"creature", {{"color", "#E07020"}, {"style", "spinner"}}, {32, 32, 6, 1}},
      {"creature", {{"color", "#50B0E0"}, {"style", "saucer"}}, {40, 28, 4, 1}},
      {"creature", {{"color", "#C04040"}, {"style", "slab"}}, {48, 24, 2, 1}},
      {"icon", {{"color", "#3070E0"}, {"labels", "L|U|N|A|R|I|S"}}, {22, 22, 7, 1}},
      {"icon", {{"shape", "bar"}}, {180, 16, 2, 1}},
      {"button", {{"label", "NEW GAME"}}, {200, 40, 1, 4}},
      {"cursor", {}, {24, 24, 4, 1}},
      {"fontsheet", {{"chars", "0123456789"}}, {14, 20, 1, 1}},
  };
  const int width = 800;
  // x and y are the top-left corner of the next picture, starting 4 pixels in; line is the height
  // of the tallest picture in the current row so far.
  int x = 4, y = 4, line = 0;
  std::vector<std::pair<art::Image, std::pair<int, int>>> placed;
  for (const Sample& s : samples) {
    art::Image img = art::RenderPicture(s.art, art::Params(s.params), s.layout);
    // A picture that would cross the right edge opens a new row: at x = 700 a width of 144 gives
    // 844, over 800, so it wraps, while one that ends exactly at 800 stays.
    if (x + img.Width() > width) {
      x = 4;
      // The finished row's tallest picture sets the step down, so line must be added before it is
      // reset for the new row.
      y += line + 6;
      line = 0;
    }
    placed.push_back({img, {x, y}});
    x += img.Width() + 6;
    line = std::max(line, img.Height());
  }
  // y is still the top of the last row, so its height is added here: y = 300 and line = 40 give
  // 344 with the 4 pixel margin.
  art::Image sheet(width, y + line + 4);
  // The ground has to be laid before the pasting; clearing later would wipe the pictures.
  sheet.Clear(art::Rgb(40, 44, 52));
  for (auto& [img, pos] : placed) sheet.Paste(img, pos.first, pos.second);
  // The background and panel at a smaller scale would lose detail; write them separately.
  auto bytes = sheet.EncodeBmp();
  // Binary mode keeps bytes that look like line ends unchanged. The stream is a temporary, so the
  // file is closed when this statement ends.
  std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  // Further arguments ask for large pictures, written as <argument>.bmp. Any word other than "bg"
  // and "panel" draws the menu screen, so "menu" gives menu.bmp.
  for (int i = 2; i < argc; ++i) {
    std::string what = argv[i];
    art::Image img;
    if (what == "bg")
      img = art::RenderPicture("background", art::Params(std::map<std::string, std::string>{{"style", "nebula"}}), {576, 600, 1, 1});
    else if (what == "panel")
      img = art::RenderPicture("sidepanel", art::Params(), {224, 600, 1, 1});
    else
      img = art::RenderPicture("menuscreen",
                               art::Params({{"title", "ZARVELUNE"}, {"subtitle", "III"},
                                            {"bricks", "1"}, {"style", "nebula"}}),
                               {800, 600, 1, 1});
    auto b = img.EncodeBmp();
    std::ofstream(what + ".bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  return 0;
}
