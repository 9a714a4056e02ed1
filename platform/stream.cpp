/*
 * Implements the shared stream helpers on top of the virtual Read, Write and Seek, then a file
 * stream and a memory stream. The file stream keeps its own position: reads use pread at that
 * position and fill a 64 KB buffer, and the descriptor's offset is moved only when a write needs
 * it. A process-wide write counter links the file streams, and each compares it with the value it
 * last saw before trusting its buffer or size. The memory stream applies the same position rules
 * to a byte vector.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/files.h"

namespace plat {

// The size is found by seeking to the end, so the old position is saved first and restored
// afterwards.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, soFromCurrent);
  const int64_t end = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return end;
}

void TStream::ReadBuffer(void* buf, int64_t n) {
  // A zero length succeeds without calling Read. On a short read the bytes that did arrive are
  // already in buf and the position has moved past them.
  if (n != 0 && Read(buf, n) != n) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buf, int64_t n) {
  if (n != 0 && Write(buf, n) != n) throw EWriteError("Stream write error");
}

// A nonzero n copies from where src stands, while zero rewinds it first. Writing starts at this
// stream's current position in both cases. 150000 bytes go as 65536, 65536 and 18928; an exception
// leaves the earlier chunks written.
int64_t TStream::CopyFrom(TStream& src, int64_t n) {
  if (n == 0) {
    src.SetPosition(0);
    n = src.Size();
  }
  char buf[65536];
  int64_t left = n;
  while (left > 0) {
    const int64_t chunk = std::min<int64_t>(left, sizeof buf);
    src.ReadBuffer(buf, chunk);
    WriteBuffer(buf, chunk);
    left -= chunk;
  }
  return n;
}

namespace {

// Counts writes (and size changes) through every file stream of the process, so that a
// stream on the same file never answers from a stale buffer or size.
std::atomic<uint64_t> fileStreamWrites{0};

void NoteWrite() { fileStreamWrites.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void NoteFileWritten() { NoteWrite(); }

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName) {
  const std::string real = ResolvePath(fileName);
  // The whole value is compared before any masking, because 0xFFFF & 3 is 3 and would fall through
  // to read-only below.
  if (mode == fmCreate) {
    fd_ = ::open(real.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw EFCreateError("Cannot create file " + QuotedPath(fileName));
    // Opening with O_TRUNC empties an existing file, so other streams on it must drop what they
    // hold.
    NoteWrite();
    return;
  }
  // Close-on-exec keeps the descriptor out of programs that this process starts.
  int flags = O_CLOEXEC;
  // The low two bits hold the access and the rest the sharing: fmOpenReadWrite with
  // fmShareDenyWrite is 0x22, and 0x22 & 3 is 2.
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  fd_ = ::open(real.c_str(), flags);
  if (fd_ < 0) throw EFOpenError("Cannot open file " + QuotedPath(fileName));
  seenWrites_ = fileStreamWrites.load(std::memory_order_relaxed);
  // Sharing modes are accepted and not enforced: a second open that Windows would refuse
  // works here (the single-instance guard keeps other copies of the program away).
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr int64_t kReadBuffer = 64 * 1024;

// pread until n bytes or the end of the file.
int64_t ReadAt(int fd, char* out, int64_t n, int64_t at) {
  int64_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, out + done, static_cast<size_t>(n - done), static_cast<off_t>(at + done));
    // The end of the file and a read error both stop here, and the caller sees only a short count.
    if (r <= 0) break;
    done += r;
  }
  return done;
}

}  // namespace

void TFileStream::ForgetIfWritten() {
  const uint64_t writes = fileStreamWrites.load(std::memory_order_relaxed);
  if (writes == seenWrites_) return;
  seenWrites_ = writes;
  // Zero length alone makes the buffer miss on the next read; the memory stays allocated for the
  // refill.
  bufLen_ = 0;
  size_ = -1;
}

int64_t TFileStream::Read(void* buf, int64_t n) {
  if (n <= 0) return 0;
  ForgetIfWritten();
  char* out = static_cast<char*>(buf);
  int64_t done = 0;
  while (done < n) {
    // A read of 100 bytes at position 0 misses, fills the buffer below and comes round again to
    // copy from it. A following 4-byte read at position 100 is then served from memory.
    if (pos_ >= bufStart_ && pos_ < bufStart_ + bufLen_) {
      const int64_t k = std::min(n - done, bufStart_ + bufLen_ - pos_);
      std::memcpy(out + done, buf_.data() + (pos_ - bufStart_), static_cast<size_t>(k));
      done += k;
      pos_ += k;
      continue;
    }
    if (n - done >= kReadBuffer) {
      // Large reads skip the buffer.
      const int64_t r = ReadAt(fd_, out + done, n - done, pos_);
      done += r;
      pos_ += r;
      break;
    }
    // Allocated at the first small read, so a stream used only for writing never holds the 64 KB.
    if (buf_.empty()) buf_.resize(static_cast<size_t>(kReadBuffer));
    bufStart_ = pos_;
    bufLen_ = ReadAt(fd_, buf_.data(), kReadBuffer, pos_);
    if (bufLen_ == 0) break;
  }
  return done;
}

bool TFileStream::SyncForWrite() {
  bufLen_ = 0;  // what was read ahead may be overwritten
  size_ = -1;
  // Consecutive writes find the offset already in place and skip the system call.
  if (fdPos_ == pos_) return true;
  if (::lseek(fd_, static_cast<off_t>(pos_), SEEK_SET) < 0) {
    // pos_ is never negative, so -1 cannot match it and the next write has to seek again.
    fdPos_ = -1;
    return false;
  }
  fdPos_ = pos_;
  return true;
}

int64_t TFileStream::Write(const void* buf, int64_t n) {
  if (n <= 0) return 0;
  if (!PassWritePoint()) return 0;  // a full disk, as the test hook says: a short write
  if (!SyncForWrite()) return 0;
  int64_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, static_cast<const char*>(buf) + done, static_cast<size_t>(n - done));
    if (w <= 0) break;
    done += w;
  }
  if (done > 0) NoteWrite();
  // After a partial write the position moves by the bytes accepted, not by n.
  pos_ += done;
  fdPos_ = pos_;
  return done;
}

// Only the stream's own position changes; the descriptor follows in SyncForWrite. An unknown
// origin counts as the beginning, and a position past the end is accepted.
int64_t TFileStream::Seek(int64_t offset, int origin) {
  int64_t base = pos_;
  if (origin == soFromEnd) {
    ForgetIfWritten();
    if (size_ < 0) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) return -1;
      size_ = static_cast<int64_t>(st.st_size);
    }
    base = size_;
  } else if (origin != soFromCurrent) {
    base = 0;
  }
  const int64_t p = base + offset;
  if (p < 0) return -1;  // as lseek: the position stays
  pos_ = p;
  return pos_;
}

void TFileStream::SetSize(int64_t size) {
  bufLen_ = 0;
  size_ = -1;
  NoteWrite();
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw EStreamError("Stream write error");
  // Cutting a file to 40 bytes with the position at 70 moves it to 40; growing the file leaves it
  // alone.
  if (pos_ > size) pos_ = size;
}

int64_t TMemoryStream::Read(void* buf, int64_t n) {
  const int64_t size = static_cast<int64_t>(data_.size());
  // Seek may have left the position beyond the end, where size - pos_ would be negative.
  if (n <= 0 || pos_ >= size) return 0;
  const int64_t k = std::min(n, size - pos_);
  std::memcpy(buf, data_.data() + pos_, static_cast<size_t>(k));
  pos_ += k;
  return k;
}

int64_t TMemoryStream::Write(const void* buf, int64_t n) {
  if (n <= 0) return 0;
  // With 4 bytes held and the position at 10, writing 2 bytes grows the data to 12 and leaves
  // bytes 4 to 9 zero. A write inside the data never shortens it.
  if (pos_ + n > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + n));
  std::memcpy(data_.data() + pos_, buf, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  int64_t base = 0;
  if (origin == soFromCurrent) base = pos_;
  if (origin == soFromEnd) base = static_cast<int64_t>(data_.size());
  const int64_t p = base + offset;
  if (p < 0) return -1;
  pos_ = p;  // beyond the end is allowed; a write there fills the gap with zeros
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  // The file is read completely before data_ changes, so an exception from ReadFile leaves the
  // stream as it was.
  const std::string d = ReadFile(path);
  data_.assign(d.begin(), d.end());
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
}

}  // namespace plat
