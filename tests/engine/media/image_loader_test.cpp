/*
 * Feeds pictures made in memory to TGPBitmap and checks the kind it recognises, the pixels, the
 * failure flag and where the source is left. Good BMP and JPEG data is built by the helpers, and
 * the failure tests spoil a copy of it one field at a time, so that one cause is tried per case.
 * Three outcomes are kept apart: a decoded picture, a recognised but broken one with LoadFailed
 * set, and an unsupported one that is empty without having failed. A file that cannot be opened
 * throws instead.
 */
#include "engine/media/image_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/display.h"
#include "platform/jpeg.h"
#include "platform/stream.h"
#include "support/bmp_writer.h"

namespace {

// Colours keep red in the low byte, so squares with an even x + y are red and the others green:
// (0, 0) gives 0x0000FF and (1, 0) gives 0x00FF00.
uint32_t Checker(int x, int y) { return ((x + y) % 2 == 0) ? 0x0000FF : 0x00FF00; }

std::vector<uint8_t> Jpeg(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = 200;  // a flat reddish picture survives compression nearly unchanged
      p[1] = 40;
      p[2] = 40;
    }
  std::vector<uint8_t> out;
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
  // failed encode the test goes on with whatever is in out.
  EXPECT_TRUE(plat::EncodeJpeg(rgb.data(), w, h, 95, out));
  return out;
}

// The length is a parameter of its own, and signed, so that a test can announce more bytes than
// follow or a negative count.
std::vector<uint8_t> Prefixed(const std::vector<uint8_t>& jpeg, int32_t length) {
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &length, 4);
  out.insert(out.end(), jpeg.begin(), jpeg.end());
  return out;
}

// The process id in the name keeps test processes running side by side apart. The stream is a
// temporary that closes at the end of its statement, so the file is complete when the path is
// returned. Removing it is left to the caller.
std::string TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("zv_image_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

struct BmpCase {
  const char* name;
  testbmp::BmpLayout layout;
  bool exact;  // false: compare as RGB565 (16-bit sources lose low bits)
};

class BmpVariants : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpVariants, DecodesEveryPixelInPlace) {
  const BmpCase& c = GetParam();
  const std::vector<uint32_t> pal = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
  testbmp::BmpLayout layout = c.layout;
  layout.palette = pal;
  const bool indexed = layout.bits <= 8;
  // The same function feeds the BMP writer and the check, so it returns palette indices for depths
  // up to 8 bits and colours above that. With 1 bit only indices 0 and 1 exist, hence the smaller
  // modulus.
  auto value = [&](int x, int y) -> uint32_t {
    // Checker leaves the blue byte zero, and x << 17 puts 2 * x there, so columns of equal parity
    // differ too. At (3, 0) the result is 0x00FF00 ^ 0x060000 = 0x06FF00.
    if (!indexed) return Checker(x, y) ^ (static_cast<uint32_t>(x) << 17);
    return static_cast<uint32_t>((x + 2 * y) % (layout.bits == 1 ? 2 : 4));
  };
  const std::vector<uint8_t> bytes = testbmp::Make(layout, value);
  TGPBitmap bmp;
  bmp.LoadFromMemory(bytes.data(), bytes.size());
  ASSERT_FALSE(bmp.LoadFailed) << bmp.Error();
  EXPECT_EQ(bmp.Kind, TImageKind::ikBMP);
  // The sizes are asserted because the loops below read pixels by the size of the layout, not by
  // that of the bitmap.
  ASSERT_EQ(bmp.Width(), layout.width);
  ASSERT_EQ(bmp.Height(), layout.height);
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x) {
      const uint32_t want = indexed ? pal[value(x, y)] : value(x, y);
      // The mask 0xF7DE clears the lowest bit of each 565 channel (0x0800, 0x0020 and 0x0001), so
      // a last-bit rounding difference in a 16-bit source does not count as an error.
      if (c.exact)
        EXPECT_EQ(bmp.Pixel(x, y), want) << c.name << " at " << x << "," << y;
      else
        EXPECT_EQ(plat::ColorTo565(bmp.Pixel(x, y)) & 0xF7DE, plat::ColorTo565(want) & 0xF7DE)
            << c.name << " at " << x << "," << y;
    }
}

// The default width of 13 makes most depths need row padding, since BMP rows are filled up to a
// multiple of four bytes: 13 pixels of 24 bits take 39 bytes and are stored as 40.
testbmp::BmpLayout S(int bits, bool topDown = false, int w = 13, int h = 5) {
  testbmp::BmpLayout s;
  s.bits = bits;
  s.topDown = topDown;
  s.width = w;
  s.height = h;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Loader, BmpVariants,
    ::testing::Values(BmpCase{"1-bit", S(1), true}, BmpCase{"4-bit", S(4), true},
                      BmpCase{"8-bit", S(8), true}, BmpCase{"24-bit", S(24), true},
                      BmpCase{"32-bit", S(32), true}, BmpCase{"16-bit 555", S(16), false},
                      BmpCase{"16-bit 565", [] { auto s = S(16); s.bitFields565 = true; return s; }(), false},
                      BmpCase{"24-bit top-down", S(24, true), true},
                      BmpCase{"8-bit top-down", S(8, true), true},
                      BmpCase{"core header", [] { auto s = S(8); s.coreHeader = true; return s; }(), true}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter name, and the names
      // must differ: "24-bit top-down" becomes "24_bit_top_down". The cast is needed because
      // isalnum is undefined for negative char values.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ImageLoader, RunLengthCodedBmpDecodes) {
  // 4 x 2, 8-bit RLE: bottom row "run of four 1s", top row literal 2,3,2 then a run of one 1.
  testbmp::BmpLayout layout = S(8, false, 4, 2);
  layout.palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  std::vector<uint8_t> bytes = testbmp::Make(layout, [](int, int) { return 0u; });
  // Pairs are count and index: 4,1 is the run and 0,0 ends the row. Then 0,3 announces three
  // literal indices 2,3,2, followed by a zero that pads them to an even length. 1,1 is the last
  // pixel and 0,1 ends the bitmap.
  const std::vector<uint8_t> rle = {4, 1, 0, 0, 0, 3, 2, 3, 2, 0, 1, 1, 0, 1};
  // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes give 1078.
  // Cutting there drops the plain pixel rows, so that the coded ones take their place.
  const size_t off = 14 + 40 + 256 * 4;
  bytes.resize(off);
  bytes.insert(bytes.end(), rle.begin(), rle.end());
  // Offset 30 holds the compression, where 1 means 8-bit run-length coding, and offset 34 the byte
  // size of the pixel data.
  testbmp::Put32(bytes, 30, 1);
  testbmp::Put32(bytes, 34, static_cast<uint32_t>(rle.size()));
  TGPBitmap bmp;
  bmp.LoadFromMemory(bytes.data(), bytes.size());
  ASSERT_FALSE(bmp.LoadFailed) << bmp.Error();
  // Rows are listed from the top as Pixel counts them, while the file stores the bottom row first.
  const uint32_t want[2][4] = {{0x00FF00, 0xFF0000, 0x00FF00, 0x0000FF},
                               {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bmp.Pixel(x, y), want[y][x]) << x << "," << y;
}

TEST(ImageLoader, BadBmpsFailWithAReasonAndNeverCrash) {
  const std::vector<uint8_t> good = testbmp::Make(S(24, false, 40, 30), Checker);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // The offsets are those of the BMP headers: 10 pixel data offset, 14 header size, 18 width, 22
  // height, 28 bit count, 30 compression. 0xFFFFFFF0 as a width reads as -16 when signed.
  const Case cases[] = {
      {"truncated pixels", [](auto& b) { b.erase(b.end() - 100, b.end()); }},
      {"truncated header", [](auto& b) { b.resize(20); }},
      {"huge size, little data", [](auto& b) { testbmp::Put32(b, 18, 16000); testbmp::Put32(b, 22, 16000); }},
      {"size past the limit", [](auto& b) { testbmp::Put32(b, 18, 100000); }},
      {"zero width", [](auto& b) { testbmp::Put32(b, 18, 0); }},
      {"negative width", [](auto& b) { testbmp::Put32(b, 18, 0xFFFFFFF0u); }},
      {"pixel offset past the end", [](auto& b) { testbmp::Put32(b, 10, 0x7FFFFFF0u); }},
      {"bad bit count", [](auto& b) { testbmp::Put16(b, 28, 7); }},
      {"unknown compression", [](auto& b) { testbmp::Put32(b, 30, 9); }},
      {"header size absurd", [](auto& b) { testbmp::Put32(b, 14, 0xFFFFFFF0u); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    TGPBitmap bmp;
    bmp.LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_TRUE(bmp.LoadFailed) << c.name;
    // The leading signature is left intact in every case, so the kind is still known although
    // decoding fails.
    EXPECT_EQ(bmp.Kind, TImageKind::ikBMP) << c.name;
    EXPECT_FALSE(bmp.Error().empty()) << c.name;
    EXPECT_TRUE(bmp.Empty()) << c.name;
  }
}

TEST(ImageLoader, BmpInsideALargerStreamLeavesThePositionAfterIt) {
  std::vector<uint8_t> bytes = {'x', 'y'};
  const std::vector<uint8_t> bmp = testbmp::Make(S(24, false, 5, 5), Checker);
  bytes.insert(bytes.end(), bmp.begin(), bmp.end());
  bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
  TMemoryImageSource source(bytes.data(), bytes.size());
  // Offsets within a BMP count from its own first byte, so a start at 2 tells them apart from
  // positions in the stream.
  source.SetPosition(2);
  TGPBitmap b;
  b.LoadFromSource(source);
  ASSERT_FALSE(b.LoadFailed) << b.Error();
  EXPECT_EQ(source.Position(), static_cast<int64_t>(2 + bmp.size()));
}

TEST(ImageLoader, GifIsRecognisedAndLeftEmpty) {
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  TGPBitmap b;
  b.LoadFromMemory(gif.data(), gif.size());
  EXPECT_EQ(b.Kind, TImageKind::ikGIF);
  // LoadFailed being false does not mean that there is a picture; Empty has to be asked as well.
  EXPECT_FALSE(b.LoadFailed);
  EXPECT_TRUE(b.Empty());
}

TEST(ImageLoader, LengthPrefixedJpegLoadsFromAStream) {
  const std::vector<uint8_t> jpeg = Jpeg(16, 8);
  std::vector<uint8_t> bytes = Prefixed(jpeg, static_cast<int32_t>(jpeg.size()));
  bytes.push_back(0x55);  // the next entry of an archive
  TMemoryImageSource source(bytes.data(), bytes.size());
  TGPBitmap b;
  b.LoadFromSource(source);
  ASSERT_FALSE(b.LoadFailed) << b.Error();
  EXPECT_EQ(b.Kind, TImageKind::ikJPEG);
  ASSERT_EQ(b.Width(), 16);
  ASSERT_EQ(b.Height(), 8);
  const uint32_t p = b.Pixel(7, 3);
  // JPEG is lossy, so each channel may be off by up to 8.
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 200, 8);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 40, 8);
  EXPECT_EQ(source.Position(), static_cast<int64_t>(4 + jpeg.size()));
}

TEST(ImageLoader, PlainJpegFileLoadsButAPrefixedOneSavedAsAFileDoesNot) {
  const std::vector<uint8_t> jpeg = Jpeg(10, 6);
  const std::string plain = TempFile("plain.jpg", jpeg);
  const std::string prefixed = TempFile("prefixed.jpg", Prefixed(jpeg, static_cast<int32_t>(jpeg.size())));
  TGPBitmap a;
  a.LoadFromFile(plain);
  EXPECT_EQ(a.Kind, TImageKind::ikJPEG);
  EXPECT_FALSE(a.LoadFailed) << a.Error();
  EXPECT_EQ(a.Width(), 10);
  // PrefixSize is 4 even here, where the file has no prefix, so it is no sign that one was found.
  EXPECT_EQ(a.PrefixSize, 4);
  TGPBitmap b;
  b.LoadFromFile(prefixed);
  EXPECT_EQ(b.Kind, TImageKind::ikOther);
  EXPECT_FALSE(b.LoadFailed);
  EXPECT_TRUE(b.Empty());
  std::filesystem::remove(plain);
  std::filesystem::remove(prefixed);
  // The file was removed just above, and a file that is not there throws instead of setting
  // LoadFailed.
  EXPECT_THROW(b.LoadFromFile(plain), plat::EFOpenError);
}

TEST(ImageLoader, BadJpegsFailWithoutCrashing) {
  const std::vector<uint8_t> jpeg = Jpeg(16, 16);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cutBody(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 3));
  // The first 20 bytes are the start marker (2) and the usual JFIF segment (18), so the data is
  // still taken for a JPEG before the filler begins.
  std::vector<uint8_t> garbage(jpeg.begin(), jpeg.begin() + 20);
  garbage.resize(400, 0xAB);
  std::vector<uint8_t> hugeFrame = jpeg;
  // The SOF0 marker's height and width: make them enormous.
  for (size_t i = 0; i + 8 < hugeFrame.size(); ++i)
    if (hugeFrame[i] == 0xFF && hugeFrame[i + 1] == 0xC0) {
      // After the two marker bytes come the length (2) and precision (1), so height is at i + 5
      // and width at i + 7. Both become 65535.
      hugeFrame[i + 5] = hugeFrame[i + 6] = hugeFrame[i + 7] = hugeFrame[i + 8] = 0xFF;
      break;
    }
  const Case cases[] = {
      {"length longer than the data", Prefixed(jpeg, static_cast<int32_t>(jpeg.size() + 10))},
      {"negative length", Prefixed(jpeg, -5)},
      {"body cut short", Prefixed(cutBody, static_cast<int32_t>(cutBody.size()))},
      {"garbage after the header", Prefixed(garbage, static_cast<int32_t>(garbage.size()))},
      {"enormous frame", Prefixed(hugeFrame, static_cast<int32_t>(hugeFrame.size()))},
  };
  for (const Case& c : cases) {
    TGPBitmap b;
    b.LoadFromMemory(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(b.Kind, TImageKind::ikJPEG) << c.name;
    // A cut body still decodes (libjpeg pads it) or fails; it must never crash or be huge.
    if (std::string(c.name) != "body cut short") {
      EXPECT_TRUE(b.LoadFailed) << c.name;
    }
    // The product is taken in 64 bits because 65535 * 65535 does not fit into 32. A failed, empty
    // bitmap gives a product within the bound too.
    EXPECT_LE(int64_t{b.Width()} * b.Height(), 16 * 16) << c.name;
  }
}

TEST(ImageLoader, ExifJpegIsNotRecognised) {
  std::vector<uint8_t> jpeg = Jpeg(8, 8);
  // The identifier follows the start marker, the segment marker and the segment length, two bytes
  // each, hence offset 6. The check makes sure that the overwrite hits it.
  ASSERT_EQ(std::memcmp(&jpeg[6], "JFIF", 4), 0);
  std::memcpy(&jpeg[6], "Exif", 4);
  const std::vector<uint8_t> bytes = Prefixed(jpeg, static_cast<int32_t>(jpeg.size()));
  TGPBitmap b;
  b.LoadFromMemory(bytes.data(), bytes.size());
  EXPECT_EQ(b.Kind, TImageKind::ikOther);
  EXPECT_FALSE(b.LoadFailed);
  EXPECT_TRUE(b.Empty());
}

TEST(ImageLoader, SavedBmpReadsBackTheSamePixels) {
  TGPBitmap a;
  const std::vector<uint8_t> src = testbmp::Make(S(24, false, 7, 3), Checker);
  a.LoadFromMemory(src.data(), src.size());
  const std::vector<uint8_t> saved = a.SaveToBmp();
  TGPBitmap b;
  b.LoadFromMemory(saved.data(), saved.size());
  ASSERT_FALSE(b.LoadFailed);
  // A source row of 7 pixels has 21 bytes and is padded to 24; the padding must not turn up among
  // the pixels read back.
  EXPECT_EQ(b.Pixels(), a.Pixels());
}

}  // namespace
