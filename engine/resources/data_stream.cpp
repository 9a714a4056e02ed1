/*
 * Reads and writes records with optional checksums, on a file it opens or on a stream it borrows.
 * The constructors attach the stream and let Start write or check the stream header. Reading a
 * record then takes two calls in order: ReadRecordHeader stores CurrentHeader, and ReadRecordData
 * relies on its size and checksum. WriteRecord handles both halves at once. Failures are kept in
 * failed_, which the record calls test first, so a caller can run a sequence and ask Failed at the
 * end.
 */
#include "engine/resources/data_stream.h"

#include <cstring>

#include "engine/resources/archive.h"

// Fields are placed at fixed offsets, six of 4 bytes making 24, so the stored form does not depend
// on struct padding or host byte order. DeserializeRecordHeader must use the same offsets.
void SerializeRecordHeader(const TDataRecordHeader& h, uint8_t out[TDataRecordHeader::kSize]) {
  le::PutInt32(out, h.HeaderSize);
  le::PutInt32(out + 4, h.ID);
  le::PutInt32(out + 8, h.Reserved);
  le::PutInt32(out + 12, h.DataSize);
  le::PutInt32(out + 16, h.CheckFlag);
  le::PutInt32(out + 20, h.Checksum);
}

TDataRecordHeader DeserializeRecordHeader(const uint8_t in[TDataRecordHeader::kSize]) {
  TDataRecordHeader h;
  h.HeaderSize = le::GetInt32(in);
  h.ID = le::GetInt32(in + 4);
  h.Reserved = le::GetInt32(in + 8);
  h.DataSize = le::GetInt32(in + 12);
  h.CheckFlag = le::GetInt32(in + 16);
  h.Checksum = le::GetInt32(in + 20);
  return h;
}

namespace {
void SerializeStreamHeader(const TDataStreamHeader& h, uint8_t out[TDataStreamHeader::kSize]) {
  le::PutInt32(out, h.HeaderSize);
  std::memcpy(out + 4, h.Magic.data(), 4);
  std::memcpy(out + 8, h.Zero.data(), 8);
}
}  // namespace

TDataStream::TDataStream(const std::string& fileName, TGPResource* archive,
                         const TDataStreamHeader& headerTemplate, uint16_t mode)
    : archive_(archive), fileName_(fileName), mode_(mode) {
  try {
    if (archive != nullptr) {
      stream_ = archive;
    } else {
      owned_ = std::make_unique<plat::TFileStream>(fileName, mode);
      stream_ = owned_.get();
    }
    Start(headerTemplate);
  } catch (const std::exception&) {
    CloseStream();
    failed_ = 1;
  }
}

TDataStream::TDataStream(plat::TStream& stream, const TDataStreamHeader& headerTemplate,
                         uint16_t mode)
    : stream_(&stream), mode_(mode) {
  try {
    Start(headerTemplate);
  } catch (const std::exception&) {
    CloseStream();
    failed_ = 1;
  }
}

TDataStream::~TDataStream() { CloseStream(); }

void TDataStream::Start(const TDataStreamHeader& headerTemplate) {
  // Zeroed because the read below may deliver nothing: an empty stream then compares 0 with the
  // template's usual 16 and fails.
  uint8_t raw[TDataStreamHeader::kSize] = {};
  if (mode_ == plat::fmCreate) {
    if (!Fits(sizeof raw)) {
      CloseStream();
      failed_ = 1;
      return;
    }
    SerializeStreamHeader(headerTemplate, raw);
    stream_->WriteBuffer(raw, sizeof raw);
    return;
  }
  stream_->Read(raw, sizeof raw);
  if (le::GetInt32(raw) != headerTemplate.HeaderSize) {
    CloseStream();
    failed_ = 1;
  }
}

// A borrowed archive is rewritten in place: a write must stay inside the entry it replaces.
bool TDataStream::Fits(size_t bytes) {
  if (archive_ == nullptr) return true;
  const int64_t at = stream_->Position();
  const int64_t room = archive_->RoomAt(at);
  // Puts the position back after the query, so the write that follows starts at the place that was
  // measured.
  stream_->SetPosition(at);
  return room >= static_cast<int64_t>(bytes);
}

int32_t TDataStream::ReadRecordHeader(TDataRecordHeader& header) {
  if (failed_ != 0 || stream_ == nullptr) return -1;
  if (le::Remaining(*stream_) < static_cast<int64_t>(TDataRecordHeader::kSize)) {
    failed_ = 1;
    return -1;
  }
  uint8_t raw[TDataRecordHeader::kSize];
  stream_->ReadBuffer(raw, sizeof raw);
  const TDataRecordHeader read = DeserializeRecordHeader(raw);
  if (read.HeaderSize != static_cast<int32_t>(TDataRecordHeader::kSize)) {
    failed_ = 1;
    return -1;
  }
  // Both copies are set only after the size check, so a refused header leaves the previous ones in
  // place. A stored ID of -1 looks like a failure to the caller; Failed tells them apart.
  header = read;
  CurrentHeader = read;
  return read.ID;
}

int32_t TDataStream::ReadRecordData(void* data, size_t capacity) {
  if (failed_ != 0 || stream_ == nullptr) return -1;
  const int32_t size = CurrentHeader.DataSize;
  // A stored size that is negative, larger than the caller's record or than the bytes left
  // is a damaged record: the caller keeps its defaults.
  if (size < 0 || static_cast<size_t>(size) > capacity || size > le::Remaining(*stream_)) {
    failed_ = 1;
    return -1;
  }
  // The data goes to a temporary buffer first, so a short read or a wrong checksum leaves the
  // caller's memory unchanged.
  std::string bytes(static_cast<size_t>(size), '\0');
  if (stream_->Read(bytes.data(), size) != size) {
    failed_ = 1;
    return -1;
  }
  if ((CurrentHeader.CheckFlag & 0xFF) != 0 && NameHash16(bytes) != CurrentHeader.Checksum) {
    failed_ = 1;
    return -1;
  }
  if (size > 0) std::memcpy(data, bytes.data(), bytes.size());
  return size;
}

void TDataStream::WriteRecord(const void* data, const TDataRecordHeader& headerTemplate) {
  if (failed_ != 0 || stream_ == nullptr) return;
  TDataRecordHeader header = headerTemplate;
  header.HeaderSize = static_cast<int32_t>(TDataRecordHeader::kSize);
  const size_t size = header.DataSize > 0 ? static_cast<size_t>(header.DataSize) : 0;
  if ((header.CheckFlag & 0xFF) != 0) header.Checksum = NameHash16(data, size);
  // Header and data are measured together, before either is written, so a record that does not fit
  // leaves no lone header behind.
  if (!Fits(TDataRecordHeader::kSize + size)) {
    failed_ = 1;
    return;
  }
  uint8_t raw[TDataRecordHeader::kSize];
  SerializeRecordHeader(header, raw);
  try {
    stream_->WriteBuffer(raw, sizeof raw);
    if (size > 0) stream_->WriteBuffer(data, static_cast<int64_t>(size));
  } catch (const plat::EWriteError&) {
    failed_ = 1;
  }
}

void TDataStream::CloseStream() {
  // Deletes the file only if this object opened it; a borrowed stream is just forgotten. Clearing
  // stream_ makes later record calls return early, and closing twice does no harm.
  owned_.reset();
  stream_ = nullptr;
}
