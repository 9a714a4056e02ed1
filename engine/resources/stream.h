// Byte streams of the engine: the abstract TStream with its little-endian helpers, a file
// stream on the platform's files and a growable memory stream.
//
// Every stored format of the engine (archives, record streams, level streams, component
// streams) is read and written through TStream. Reads never throw on a short file: Read
// returns the number of bytes it got and callers decide; ReadExact raises EReadError.
// Positions and sizes are 64-bit byte offsets; the formats themselves hold 32-bit offsets.
//
// Open modes are the numeric file-open modes the formats' callers pass:
//   65535 create (truncate or make a new file, read-write), 0/16/32/48/64 read-only (the
//   sharing bits above the low two are accepted and ignored), 1 write, 2/18/.. read-write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

// Stream failures that leave a reader; message texts follow the class library's.
class EStreamError : public plat::Exception {
 public:
  using plat::Exception::Exception;
  const char* ClassName() const noexcept override { return "EStreamError"; }
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EFOpenError"; }
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EReadError"; }
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const noexcept override { return "EWriteError"; }
};

// File-open modes in use.
constexpr uint16_t fmCreate = 65535;
constexpr uint16_t fmOpenRead = 0;
constexpr uint16_t fmOpenWrite = 1;
constexpr uint16_t fmOpenReadWrite = 2;
constexpr uint16_t fmShareExclusive = 16;
constexpr uint16_t fmShareDenyNone = 64;

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes; returns how many were written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual int64_t Position() const = 0;
  // Positions anywhere from 0 on (beyond the end is allowed, as for files).
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() const = 0;

  int64_t Remaining() const;
  bool AtEnd() const { return Position() >= Size(); }

  // Raise EReadError / EWriteError when fewer bytes move than asked.
  void ReadExact(void* buffer, size_t count);
  void WriteExact(const void* buffer, size_t count);

  // Little-endian helpers. The Read* forms raise EReadError at the end of the stream.
  int32_t ReadInt32();
  uint32_t ReadUInt32();
  int16_t ReadInt16();
  uint16_t ReadUInt16();
  uint8_t ReadByte();
  double ReadDouble();
  void WriteInt32(int32_t v);
  void WriteUInt32(uint32_t v);
  void WriteInt16(int16_t v);
  void WriteUInt16(uint16_t v);
  void WriteByte(uint8_t v);
  void WriteDouble(double v);
  void WriteBytes(std::string_view bytes) { WriteExact(bytes.data(), bytes.size()); }
  // An int32 length followed by that many bytes, no terminator.
  void WriteLongString(std::string_view s);
};

// A file on disk. The name is used as given (callers resolve letter case through
// plat files first). Move-only owner of the handle.
class TFileStream : public TStream {
 public:
  // Raises EFOpenError "Cannot open file \"<name>\"" when the file cannot be opened.
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override;
  int64_t Size() const override;

  const std::string& FileName() const { return fileName_; }
  uint16_t Mode() const { return mode_; }

 private:
  std::FILE* file_ = nullptr;
  std::string fileName_;
  uint16_t mode_;
  int64_t position_ = 0;
  bool lastWasWrite_ = false;
};

// A stream over bytes in memory; grows on writes past the end.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }

  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }

 private:
  std::string data_;
  int64_t position_ = 0;
};

// True when mode allows writing (create, write, read-write).
bool ModeWrites(uint16_t mode);
