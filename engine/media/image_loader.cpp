/*
 * Turns BMP or JPEG bytes into a top-down array of colour values and can write that array back as
 * a BMP. LoadFromSource recognises the format from its signature, rewinds, and passes the source
 * to DecodeBmp or DecodeJpeg; files, streams and memory blocks share this path through
 * TImageSource. The decoders throw on bad data, and LoadFromSource turns that into LoadFailed and
 * an error text. They call SetPixels as their last step, so a failed load leaves the previous
 * picture's pixels in place.
 */
#include "engine/media/image_loader.h"

#include <algorithm>
#include <cstring>

#include "platform/display.h"
#include "platform/exception.h"
#include "platform/jpeg.h"
#include "platform/stream.h"

// ---------------------------------------------------------------------------------------
// Sources

int64_t TMemoryImageSource::Read(void* buffer, int64_t count) {
  // A read at the end gives 0 and one near it gives fewer bytes than asked, so callers compare the
  // result with their count.
  if (count <= 0 || position_ >= static_cast<int64_t>(size_)) return 0;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(size_) - position_);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

void TMemoryImageSource::SetPosition(int64_t position) {
  // A seek past the end lands on the end: the JFIF probe at offset 10 of a 5-byte block then reads
  // 0 bytes instead of touching foreign memory.
  position_ = std::clamp<int64_t>(position, 0, static_cast<int64_t>(size_));
}

namespace {

// Largest picture we decode, in pixels: far above the game's pictures, and small enough
// that a hostile header cannot make us take much memory.
constexpr int64_t kMaxPixels = int64_t{16} * 1024 * 1024;

class DecodeError : public plat::Exception {
public:
  using plat::Exception::Exception;
  const char* ClassName() const override { return "DecodeError"; }
};

int64_t Remaining(TImageSource& source) {
  return std::max<int64_t>(0, source.Size() - source.Position());
}

// The count is compared with the bytes left before the buffer is allocated, so a huge length in a
// header raises an error instead of claiming memory. The second check catches a source that
// delivers less than its size promised.
std::vector<uint8_t> ReadExactly(TImageSource& source, int64_t count, const char* what) {
  if (count < 0 || count > Remaining(source))
    throw DecodeError(std::string("Picture data cut short (") + what + ")");
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (count > 0 && source.Read(bytes.data(), count) != count)
    throw DecodeError(std::string("Picture data cut short (") + what + ")");
  return bytes;
}

// Values are put together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of the pointer matters.
uint32_t Get16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t Get32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

uint32_t ColorOf(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// One channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds where the mask's run of ones starts and how long it is: 0x03E0 gives shift 5 and 5 bits.
  // An empty mask returns early, because the search for its lowest set bit would never end; Get
  // then yields 0.
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    while (bits + shift < 32 && ((m >> (shift + bits)) & 1) != 0) ++bits;
  }
  uint32_t Get(uint32_t pixel) const {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Adding max / 2 rounds to the nearest value: 16 in a 5-bit channel gives (16 * 255 + 15) / 31
    // = 132, and 31 gives 255. The product is 64-bit because a wide mask would overflow 32 bits.
    return static_cast<uint32_t>((uint64_t{v} * 255 + max / 2) / max);
  }
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Expands run-length coded rows (RLE8 or RLE4) into palette indices, rows in file order.
void DecodeRle(const std::vector<uint8_t>& data, bool four, int32_t width, int32_t height,
               std::vector<uint8_t>& indices) {
  size_t i = 0;
  int64_t x = 0, y = 0;
  auto put = [&](uint8_t index) {
    // Pixels beyond the right edge are dropped while x still advances, so an overlong run never
    // spills into the next row.
    if (x < width && y < height) indices[static_cast<size_t>(y) * width + x] = index;
    ++x;
  };
  // Codes come in pairs of bytes, so a single byte left over ends the picture without an error.
  while (i + 1 < data.size() && y < height) {
    const uint8_t count = data[i];
    const uint8_t value = data[i + 1];
    i += 2;
    // A repeated run. In RLE4 the two halves of the value alternate, high half first: count 5 with
    // value 0x3A paints 3, 10, 3, 10, 3.
    if (count > 0) {
      for (int k = 0; k < count; ++k)
        put(four ? static_cast<uint8_t>((k & 1) == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // delta
      if (i + 1 >= data.size()) return;
      // A delta moves right and down without painting; the skipped pixels keep the index 0 the
      // caller filled in.
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // literal run, padded to a whole 16-bit word
      // Five RLE4 pixels take 3 bytes of data and 4 with padding; five RLE8 pixels take 5 and 6.
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (i + bytes > data.size()) throw DecodeError("Run-length data cut short");
      for (int k = 0; k < value; ++k) {
        const uint8_t b = data[i + (four ? k / 2 : k)];
        put(four ? static_cast<uint8_t>((k & 1) == 0 ? b >> 4 : b & 15) : b);
      }
      // The padding byte may be absent at the very end of the data; the index then passes the end
      // and the loop condition stops the decoding.
      i += (bytes + 1) & ~size_t{1};
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TGPBitmap

void TGPBitmap::SetPixels(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
  // The vector must hold exactly width * height values, because Pixel computes its index from
  // width_ without a check.
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
}

void TGPBitmap::LoadFromSource(TImageSource& source) {
  LoadFailed = false;
  error_.clear();
  const int64_t start = source.Position();
  uint8_t magic[3] = {0, 0, 0};
  const int64_t got = source.Read(magic, 3);
  // Two bytes settle a BMP, while GIF needs all three to have been read.
  if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
    Kind = TImageKind::ikBMP;
  } else if (got == 3 && std::memcmp(magic, "GIF", 3) == 0) {
    Kind = TImageKind::ikGIF;
  } else {
    Kind = TImageKind::ikOther;
    if (PrefixSize >= 0) {
      // In a JFIF file the tag stands 6 bytes into the JPEG data, so with a 4-byte prefix it is
      // looked for at offset 10. A negative PrefixSize turns this test off, and data without the
      // tag stays ikOther.
      source.SetPosition(start + PrefixSize + 6);
      char id[4] = {0, 0, 0, 0};
      if (source.Read(id, 4) == 4 && std::memcmp(id, "JFIF", 4) == 0) Kind = TImageKind::ikJPEG;
    }
  }
  // The decoders read their headers again from the first byte, so the probing must be undone.
  source.SetPosition(start);
  try {
    switch (Kind) {
      case TImageKind::ikBMP:
        DecodeBmp(source);
        break;
      case TImageKind::ikJPEG:
        // For another prefix size Kind still says JPEG, but nothing is decoded and LoadFailed
        // stays false.
        if (PrefixSize == 0 || PrefixSize == 4) DecodeJpeg(source, PrefixSize == 4);
        break;
      // GIF and unknown data are not treated as failures: Kind reports them and the earlier pixels
      // stay.
      default:
        break;
    }
  } catch (const std::exception& e) {
    LoadFailed = true;
    error_ = e.what();
    // A decoder may have stopped anywhere, so the caller gets the source back where the picture
    // began.
    source.SetPosition(start);
  }
}

void TGPBitmap::LoadFromMemory(const uint8_t* data, size_t size) {
  TMemoryImageSource source(data, size);
  LoadFromSource(source);
}

namespace {

class StreamSource : public TImageSource {
public:
  // Borrows the stream, which must outlive this adapter; LoadFromStream needs it for a single
  // call.
  explicit StreamSource(plat::TStream& stream) : stream_(stream) {}
  int64_t Read(void* buffer, int64_t count) override { return stream_.Read(buffer, count); }
  int64_t Position() override { return stream_.Position(); }
  void SetPosition(int64_t position) override { stream_.SetPosition(position); }
  int64_t Size() override { return stream_.Size(); }

private:
  plat::TStream& stream_;
};

}  // namespace

void TGPBitmap::LoadFromStream(plat::TStream& stream) {
  StreamSource source(stream);
  LoadFromSource(source);
}

void TGPBitmap::LoadFromFile(const std::string& fileName) {
  plat::TFileStream file(fileName, plat::fmOpenRead | plat::fmShareDenyWrite);
  // A loose file has no length prefix. PrefixSize is changed only after the file is open, so a
  // failed open leaves it as it was.
  const int32_t saved = PrefixSize;
  PrefixSize = 0;
  LoadFromStream(file);
  PrefixSize = saved;
}

void TGPBitmap::DecodeBmp(TImageSource& source) {
  // The offsets stored in a BMP count from its own first byte, which inside an archive is not the
  // start of the source.
  const int64_t start = source.Position();
  // These 18 bytes are the 14-byte file header plus the size field that begins the info header.
  const std::vector<uint8_t> head = ReadExactly(source, 18, "file header");
  const uint32_t offBits = Get32(&head[10]);
  const uint32_t infoSize = Get32(&head[14]);
  // Size 12 is the old core header. The minimum of 40 for the others guarantees that the fixed
  // fields read below, up to byte 35, are present.
  if (infoSize != 12 && (infoSize < 40 || infoSize > 1024))
    throw DecodeError("Unknown BMP header size " + std::to_string(infoSize));
  const std::vector<uint8_t> info = ReadExactly(source, infoSize - 4, "info header");
  const uint8_t* h = info.data() - 4;  // offsets below count from the info header's start

  int64_t width, height;
  uint32_t bitCount, compression = kRgb, colorsUsed = 0;
  bool core = infoSize == 12;
  if (core) {
    // The core header has 16-bit sizes and no fields for compression or palette count, so those
    // keep their defaults: uncompressed, full palette.
    width = Get16(&h[4]);
    height = static_cast<int16_t>(Get16(&h[6]));
    bitCount = Get16(&h[10]);
  } else {
    width = GetI32(&h[4]);
    height = GetI32(&h[8]);
    bitCount = Get16(&h[14]);
    compression = Get32(&h[16]);
    colorsUsed = Get32(&h[32]);
  }
  const bool topDown = height < 0;
  // Width and height are 64-bit, so negating the lowest 32-bit height cannot overflow, nor can the
  // product below.
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > plat::kMaxSurfaceSide || height > plat::kMaxSurfaceSide ||
      width * height > kMaxPixels)
    throw DecodeError("BMP size out of range (" + std::to_string(width) + "x" +
                      std::to_string(height) + ")");
  switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw DecodeError("Unsupported BMP bit count " + std::to_string(bitCount));
  }
  const bool rle = compression == kRle8 || compression == kRle4;
  if ((compression == kRle8 && bitCount != 8) || (compression == kRle4 && bitCount != 4) ||
      ((compression == kBitFields || compression == kAlphaBitFields) && bitCount != 16 && bitCount != 32) ||
      (compression != kRgb && !rle && compression != kBitFields && compression != kAlphaBitFields))
    throw DecodeError("Unsupported BMP compression " + std::to_string(compression));
  if (rle && topDown) throw DecodeError("Top-down BMP cannot be run-length coded");

  // Bit masks: after a 40-byte header they follow it, in longer headers they are inside.
  uint32_t masks[3] = {0, 0, 0};
  if (compression == kBitFields || compression == kAlphaBitFields) {
    // From 52 bytes on, the header contains bytes 40 to 51, where the three masks lie.
    if (infoSize >= 52) {
      masks[0] = Get32(&h[40]); masks[1] = Get32(&h[44]); masks[2] = Get32(&h[48]);
    } else {
      // The fourth mask, for alpha, is read to move the source past it and then ignored, since the
      // pixels keep no alpha.
      const std::vector<uint8_t> m = ReadExactly(source, compression == kAlphaBitFields ? 16 : 12, "bit masks");
      masks[0] = Get32(&m[0]); masks[1] = Get32(&m[4]); masks[2] = Get32(&m[8]);
    }
  } else if (bitCount == 16) {
    // Without masks, 16-bit pixels have 5 bits each for red, green and blue, with the top bit
    // unused.
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  }

  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    const uint32_t maxColors = 1u << bitCount;
    // Zero means a full palette, and a count above what the depth can address is cut down to it.
    const uint32_t count = (colorsUsed == 0 || colorsUsed > maxColors) ? maxColors : colorsUsed;
    const int entry = core ? 3 : 4;
    // Some writers give fewer entries than they use; read what lies before the pixels.
    int64_t available = count;
    if (offBits != 0) {
      // If the palette starts at byte 54 and the pixels at 62, there is room for two 4-byte
      // entries, whatever the header claims.
      const int64_t room = (start + offBits - source.Position()) / entry;
      available = std::clamp<int64_t>(room, 0, count);
    }
    const std::vector<uint8_t> p = ReadExactly(source, available * entry, "palette");
    // The table has the full size for the depth even when fewer entries were read, so no pixel
    // index can run past it; the missing colours are black.
    palette.assign(maxColors, 0);
    for (int64_t i = 0; i < available; ++i)
      palette[i] = ColorOf(p[i * entry + 2], p[i * entry + 1], p[i * entry]);
  }

  // Pixel data: at the stored offset when it is plausible, else right after the palette.
  if (offBits != 0) {
    // Pixels may start after a gap, but not inside the headers or palette already read, nor beyond
    // the end.
    if (start + int64_t{offBits} < source.Position() || start + int64_t{offBits} > source.Size())
      throw DecodeError("BMP pixel offset out of range");
    source.SetPosition(start + offBits);
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
  const int64_t rowBytes = ((width * bitCount + 31) / 32) * 4;
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  // Maps a row of the file to a row of the picture: in a bottom-up file of height 3, file row 0 is
  // picture row 2.
  auto rowOf = [&](int64_t fileRow) { return topDown ? fileRow : height - 1 - fileRow; };

  if (rle) {
    // Byte 20 is within the header here, because a core header is never run-length coded.
    const uint32_t sizeImage = Get32(&h[20]);
    // A stored size of zero means everything that is left; a size larger than that is cut to it.
    const int64_t count = sizeImage != 0 ? std::min<int64_t>(sizeImage, Remaining(source)) : Remaining(source);
    const std::vector<uint8_t> data = ReadExactly(source, count, "run-length data");
    // Pixels the run-length data never reaches keep index 0 and so show the first palette colour.
    std::vector<uint8_t> indices(static_cast<size_t>(width * height), 0);
    DecodeRle(data, compression == kRle4, static_cast<int32_t>(width), static_cast<int32_t>(height), indices);
    for (int64_t y = 0; y < height; ++y) {
      uint32_t* out = &pixels[static_cast<size_t>(rowOf(y) * width)];
      for (int64_t x = 0; x < width; ++x) out[x] = palette[indices[static_cast<size_t>(y * width + x)]];
    }
  } else {
    // Checking the total first rejects a short file before any row is decoded.
    if (rowBytes * height > Remaining(source)) throw DecodeError("Picture data cut short (pixels)");
    // A row at a time: the whole picture's bytes at once would be one more large block of
    // fresh memory to fault in.
    std::vector<uint8_t> rowData(static_cast<size_t>(rowBytes));
    const Channel r(masks[0]), g(masks[1]), b(masks[2]);
    for (int64_t y = 0; y < height; ++y) {
      if (source.Read(rowData.data(), rowBytes) != rowBytes) throw DecodeError("Picture data cut short (pixels)");
      const uint8_t* row = rowData.data();
      uint32_t* out = &pixels[static_cast<size_t>(rowOf(y) * width)];
      // One loop per depth: the pictures of a screen are decoded while the player waits.
      switch (bitCount) {
        case 1:
          // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
          for (int64_t x = 0; x < width; ++x) out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
          break;
        case 4:
          for (int64_t x = 0; x < width; ++x) out[x] = palette[(x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 15];
          break;
        case 8:
          for (int64_t x = 0; x < width; ++x) out[x] = palette[row[x]];
          break;
        case 24:
          // The file stores blue, green, red, so the bytes are taken in reverse.
          for (int64_t x = 0; x < width; ++x) out[x] = ColorOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        case 16:
          for (int64_t x = 0; x < width; ++x) {
            const uint32_t v = Get16(&row[2 * x]);
            out[x] = ColorOf(r.Get(v), g.Get(v), b.Get(v));
          }
          break;
        default:
          for (int64_t x = 0; x < width; ++x) {
            const uint32_t v = Get32(&row[4 * x]);
            out[x] = ColorOf(r.Get(v), g.Get(v), b.Get(v));
          }
          break;
      }
    }
  }
  SetPixels(static_cast<int32_t>(width), static_cast<int32_t>(height), std::move(pixels));
}

void TGPBitmap::DecodeJpeg(TImageSource& source, bool prefixed) {
  int64_t length = Remaining(source);
  if (prefixed) {
    const std::vector<uint8_t> prefix = ReadExactly(source, 4, "JPEG length");
    // The length is read as signed, so a value with the top bit set comes out negative and is
    // refused below.
    length = GetI32(prefix.data());
    if (length <= 0 || length > Remaining(source))
      throw DecodeError("JPEG length " + std::to_string(length) + " does not fit the data");
  }
  // With a prefix exactly the stated bytes are consumed, which leaves the source right behind the
  // picture; without one the rest of the source is taken.
  const std::vector<uint8_t> data = ReadExactly(source, length, "JPEG data");
  plat::JpegImage image;
  std::string error;
  if (!plat::DecodeJpeg(data.data(), data.size(), image, error)) throw DecodeError(error);
  if (image.width > plat::kMaxSurfaceSide || image.height > plat::kMaxSurfaceSide)
    throw DecodeError("JPEG size out of range");
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  // The decoder delivers three bytes per pixel, red first, so the order is the opposite of a
  // BMP's.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = ColorOf(image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]);
  SetPixels(image.width, image.height, std::move(pixels));
}

// Each 16-bit 5-6-5 surface pixel is widened to a full colour value, so the result no longer
// depends on the surface.
void TGPBitmap::AssignSurface(const plat::Surface& surface) {
  std::vector<uint32_t> pixels(static_cast<size_t>(surface.Width()) * surface.Height());
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x)
      pixels[static_cast<size_t>(y) * surface.Width() + x] = plat::ColorFrom565(surface.Pixel(x, y));
  SetPixels(surface.Width(), surface.Height(), std::move(pixels));
}

std::vector<uint8_t> TGPBitmap::SaveToBmp() const {
  // Rounds the row up to a multiple of 4: width 5 gives 15 bytes, stored as 16. An empty picture
  // yields just the 54-byte header.
  const uint32_t rowBytes = (static_cast<uint32_t>(width_) * 3 + 3) & ~3u;
  const uint32_t headerSize = 54;
  const uint32_t imageSize = rowBytes * static_cast<uint32_t>(height_);
  std::vector<uint8_t> out(headerSize + imageSize, 0);
  // Writes the lowest byte first, as BMP fields require, whatever the host's byte order.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, headerSize + imageSize);
  put32(10, headerSize);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width_));
  put32(22, static_cast<uint32_t>(height_));
  // One plane and 24 bits per pixel; both are 16-bit fields whose high bytes stay zero from the
  // initial fill.
  out[26] = 1;
  out[28] = 24;
  put32(34, imageSize);
  for (int32_t y = 0; y < height_; ++y) {
    // The top row is written last, because a positive height in the header means bottom-up. The
    // padding bytes keep their initial zero.
    uint8_t* d = out.data() + headerSize + static_cast<size_t>(height_ - 1 - y) * rowBytes;
    for (int32_t x = 0; x < width_; ++x) {
      const uint32_t c = Pixel(x, y);
      d[3 * x] = static_cast<uint8_t>(c >> 16);
      d[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      d[3 * x + 2] = static_cast<uint8_t>(c);
    }
  }
  return out;
}
