// Streams of the class library: TStream with Read/Write/Seek and the ReadBuffer/WriteBuffer
// pair that raises at a short transfer, a file stream opened with the original mode numbers,
// and a memory stream. The archive of the engine derives from TFileStream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace plat {

enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// File-open modes of the original (values as they appear in the program).
enum : uint32_t {
  fmCreate = 0xFFFF,
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
};

class TStream {
 public:
  virtual ~TStream() = default;
  // Bytes actually transferred.
  virtual int64_t Read(void* buf, int64_t n) = 0;
  virtual int64_t Write(const void* buf, int64_t n) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soFromBeginning); }
  // Raise EReadError "Stream read error" / EWriteError "Stream write error" when short.
  void ReadBuffer(void* buf, int64_t n);
  void WriteBuffer(const void* buf, int64_t n);
  // Copies n bytes from src (all of it from the start when n == 0); returns bytes copied.
  int64_t CopyFrom(TStream& src, int64_t n);
};

// A file opened with one of the modes above (the access part is honoured, the sharing part
// is not enforced); the name is looked up case-insensitively. Reads go through a buffer
// (records are read field by field: one system call each would dominate loading); writes
// go straight to the file and drop the buffer. The file's size is remembered too (readers
// ask for the bytes left before nearly every field); a write through any file stream of the
// process makes every stream forget its buffer and size. Failure raises EFOpenError "Cannot open file \"%s\"" (or
// EFCreateError "Cannot create file \"%s\"" for fmCreate). Move-only owner of the file.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, uint32_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buf, int64_t n) override;
  int64_t Write(const void* buf, int64_t n) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  const std::string& FileName() const { return fileName_; }

 private:
  // The file offset matches pos_ before a write.
  bool SyncForWrite();
  // Drops what was read ahead and the size when a file stream wrote since they were taken.
  void ForgetIfWritten();

  int fd_ = -1;
  std::string fileName_;
  int64_t pos_ = 0;           // the stream's position
  int64_t fdPos_ = 0;         // the file descriptor's own offset, -1 when unknown
  std::vector<char> buf_;     // bytes of the file from bufStart_
  int64_t bufStart_ = 0;
  int64_t bufLen_ = 0;
  int64_t size_ = -1;         // the file's size, -1 when unknown
  uint64_t seenWrites_ = 0;   // the process's file-stream write count when buffer and size were taken
};

// Tells the file streams that a file was written in place by other means (their buffers and
// sizes may be out of date).
void NoteFileWritten();

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : data_(data.begin(), data.end()) {}
  int64_t Read(void* buf, int64_t n) override;
  int64_t Write(const void* buf, int64_t n) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void Clear() { data_.clear(); pos_ = 0; }
  const uint8_t* Memory() const { return data_.data(); }
  std::string Data() const { return std::string(data_.begin(), data_.end()); }
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

}  // namespace plat
