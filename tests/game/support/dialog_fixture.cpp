/*
 * Makes the byte strings and archives that dialog tests feed to the code under test: pictures,
 * regions and layout records, built in memory without any asset files. Skin and ButtonSheet only
 * choose colours and leave the encoding to Bmp24. The binary fields are mostly placed by Put32
 * into strings that were sized beforehand. MakeArchive then stores such strings under their names
 * and opens the result, and Later runs an action from a timer once a message loop is running.
 */
#include "tests/game/support/dialog_fixture.h"

#include "engine/resources/binary_io.h"
#include "platform/jpeg.h"

namespace dlgtest {

namespace {

// Writes the low byte first over bytes that must already exist: 310 (0x136) becomes 36 01 00 00.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Bmp24(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  // BMP rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and gets 32, a
  // width of 4 keeps its 12.
  const int row = (w * 3 + 3) & ~3;
  std::string s(54 + static_cast<size_t>(row * h), '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  // Pixels start after the 14-byte file header and the 40-byte info header. The fields not set
  // here stay zero from the string's construction.
  Put32(s, 10, 54);
  Put32(s, 14, 40);
  Put32(s, 18, static_cast<uint32_t>(w));
  Put32(s, 22, static_cast<uint32_t>(h));
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      // The bottom row is stored first, as the positive height announces: with h = 2, y = 0 lands
      // in the second stored row.
      const size_t at = 54 + static_cast<size_t>((h - 1 - y) * row + x * 3);
      // BMP wants blue, green, red, and blue is the high byte of the colour: 0x00FF8040 is stored
      // as FF 80 40.
      s[at] = static_cast<char>((c >> 16) & 0xFF);
      s[at + 1] = static_cast<char>((c >> 8) & 0xFF);
      s[at + 2] = static_cast<char>(c & 0xFF);
    }
  return s;
}

std::string JpegWithRegion(int w, int h, uint32_t colour, const std::vector<plat::RegionRect>& rects) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3));
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // The encoder's buffer starts with red, the reverse of the order in Bmp24.
    rgb[i] = static_cast<uint8_t>(colour & 0xFF);
    rgb[i + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    rgb[i + 2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
  }
  std::vector<uint8_t> jpeg;
  plat::EncodeJpeg(rgb.data(), w, h, 90, jpeg);
  std::string s(4, '\0');
  Put32(s, 0, static_cast<uint32_t>(jpeg.size()));
  s.append(jpeg.begin(), jpeg.end());
  // The region data: a 32-byte header {size, type 1, count, byte size, bounds}, then rectangles.
  std::string data(32 + rects.size() * 16, '\0');
  Put32(data, 0, 32);
  Put32(data, 4, 1);
  Put32(data, 8, static_cast<uint32_t>(rects.size()));
  // The bounds, bytes 16 to 31, stay zero.
  Put32(data, 12, static_cast<uint32_t>(rects.size() * 16));
  for (size_t i = 0; i < rects.size(); ++i) {
    Put32(data, 32 + i * 16, static_cast<uint32_t>(rects[i].left));
    Put32(data, 36 + i * 16, static_cast<uint32_t>(rects[i].top));
    Put32(data, 40 + i * 16, static_cast<uint32_t>(rects[i].right));
    Put32(data, 44 + i * 16, static_cast<uint32_t>(rects[i].bottom));
  }
  // The size goes in front as two bytes, low byte first, so it must stay below 65536, which allows
  // 4093 rectangles. Two rectangles make 64 bytes, stored as 40 00.
  s += static_cast<char>(data.size() & 0xFF);
  s += static_cast<char>((data.size() >> 8) & 0xFF);
  return s + data;
}

std::string Layout(const std::vector<LayoutEntry>& entries) {
  // Room for 13 slots of 16 bytes, so a tag must be from 0 to 12; tag 2 starts at byte 32. When a
  // tag comes twice, the later entry wins.
  std::string s(208, '\0');
  for (const LayoutEntry& e : entries) {
    const size_t at = static_cast<size_t>(e.tag) * 16;
    Put32(s, at, static_cast<uint32_t>(e.left));
    Put32(s, at + 4, static_cast<uint32_t>(e.top));
    Put32(s, at + 8, static_cast<uint32_t>(e.width));
    Put32(s, at + 12, static_cast<uint32_t>(e.height));
  }
  return s;
}

std::string Skin(int w, int h, uint32_t colour) {
  return Bmp24(w, h, [&](int x, int y) {
    // At w = 100 the corner columns are 0 to 9 and 90 to 99.
    const bool corner = (x < 10 || x >= w - 10) && (y < 10 || y >= h - 10);
    return corner ? 0u : colour;
  });
}

// The frames are stacked downwards, and y / h picks the frame: with h = 20, row 45 is row 5 of
// frame 2.
std::string ButtonSheet(int w, int h, const uint32_t colours[4]) {
  // Each frame's top-left pixel is black: the colour a transparent button does not draw.
  return Bmp24(w, h * 4, [&](int x, int y) { return x == 0 && y % h == 0 ? 0u : colours[y / h]; });
}

std::unique_ptr<TGPResource> MakeArchive(const std::string& path, const std::vector<Entry>& entries) {
  TGPResourceBuilder b;
  // Every group exists before the first entry is added. A group shared by two entries is passed to
  // AddGroup twice.
  for (const Entry& e : entries) b.AddGroup(e.group);
  for (const Entry& e : entries) b.AddEntry(e.group, e.name, e.bytes);
  b.Write(path);
  return std::make_unique<TGPResource>(path, 64);
}

Later::Later(int32_t ms, std::function<void()> action) {
  timer.Interval = ms;
  // The handler keeps a pointer to this object, so the object must stay in place and alive until
  // the timer has fired.
  timer.OnTimer = [this, action = std::move(action)] {
    // Stopped before the action, which may run a message loop of its own; a timer still running
    // could fire again inside it.
    timer.SetEnabled(false);
    action();
  };
  timer.SetEnabled(true);
}

}  // namespace dlgtest
