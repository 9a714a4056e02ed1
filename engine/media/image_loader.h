// TGPBitmap: the single picture loader. It looks at the first bytes of its source, decides
// whether it is a Windows BMP or a JPEG (inside archives JPEG data carries a 4-byte length
// in front), and decodes it into itself, remembering a failure instead of raising.
//
// Decoded pixels are kept as TColor values (0x00BBGGRR), rows top to bottom. BMP: 1, 4, 8,
// 16, 24 and 32 bits per pixel, bottom-up and top-down, uncompressed, RLE4/RLE8 and bit
// fields. JPEG: baseline and progressive, decoded by the platform's libjpeg at full colour.
// Every size and offset is checked against the bytes that are there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat { class TStream; class Surface; }

// Where the loader reads from: a stream with a position (an archive at an entry, a file).
class TImageSource {
public:
  virtual ~TImageSource() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;  // bytes actually read
  virtual int64_t Position() = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() = 0;
};

class TMemoryImageSource : public TImageSource {
public:
  TMemoryImageSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Position() override { return position_; }
  void SetPosition(int64_t position) override;
  int64_t Size() override { return static_cast<int64_t>(size_); }

private:
  const uint8_t* data_;
  size_t size_;
  int64_t position_ = 0;
};

enum class TImageKind : uint8_t { ikBMP = 0, ikJPEG = 1, ikGIF = 2, ikOther = 3 };

class TGPBitmap {
public:
  TGPBitmap() = default;

  // Decodes from the source's position; never raises. Sets Kind and LoadFailed; the source
  // is left just after the picture's bytes (or where it was, when nothing was decoded).
  void LoadFromSource(TImageSource& source);
  void LoadFromStream(plat::TStream& stream);
  void LoadFromMemory(const uint8_t* data, size_t size);
  // Reads the file as a loose picture (a JPEG without length prefix). A file that cannot
  // be opened raises the platform's EFOpenError.
  void LoadFromFile(const std::string& fileName);

  // Takes a surface's pixels (for previews and screenshots).
  void AssignSurface(const plat::Surface& surface);
  // A 24-bit bottom-up BMP of the pixels.
  std::vector<uint8_t> SaveToBmp() const;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  uint32_t Pixel(int32_t x, int32_t y) const {
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  // Why the last load failed (empty when it did not).
  const std::string& Error() const { return error_; }

  TImageKind Kind = TImageKind::ikOther;
  bool LoadFailed = false;
  int32_t PrefixSize = 4;

private:
  void DecodeBmp(TImageSource& source);
  void DecodeJpeg(TImageSource& source, bool prefixed);
  void SetPixels(int32_t width, int32_t height, std::vector<uint32_t> pixels);

  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
  std::string error_;
};
