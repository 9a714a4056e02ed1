// Record streams: fixed-size records behind a 24-byte header with size and checksum, after
// a 16-byte stream header. The settings live in the "Cfg" group of the main archive: the
// stream header at "DataStream", one record at each of its other entries; callers position
// the archive at each entry before each call (the stream never moves by itself).
//
// Owns: a file stream it opened itself, never a borrowed archive. A stream is good until its
// first failure; after that every read returns -1 and every write does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/binary_io.h"

class TGPResource;

struct TDataStreamHeader {
  int32_t HeaderSize = 16;
  std::array<uint8_t, 4> Magic{3, 'Z', 'N', 'L'};
  std::array<uint8_t, 8> Zero{};
  static constexpr size_t kSize = 16;
};

struct TDataRecordHeader {
  int32_t HeaderSize = 24;
  int32_t ID = 0;  // the program stores the data size here
  int32_t Reserved = 0;
  int32_t DataSize = 0;
  int32_t CheckFlag = 0;  // only the low byte counts: non-zero = checksum present
  int32_t Checksum = 0;   // NameHash16 of the data in the low 16 bits
  static constexpr size_t kSize = 24;

  // The header the settings writer uses: {24, size, 0, size, 1, 0}.
  static TDataRecordHeader ForSize(int32_t size) { return {24, size, 0, size, 1, 0}; }
};

class TDataStream {
 public:
  // archive nullptr: opens fileName in mode and owns it; otherwise borrows the archive at
  // its current position. Mode 65535 writes the header template there; other modes read 16
  // bytes and compare the first int32 with the template's. Never throws: failures set Failed.
  TDataStream(const std::string& fileName, TGPResource* archive,
              const TDataStreamHeader& headerTemplate, uint16_t mode);
  // Borrows any stream (tests, standalone tools) the same way.
  TDataStream(plat::TStream& stream, const TDataStreamHeader& headerTemplate, uint16_t mode);
  ~TDataStream();
  TDataStream(const TDataStream&) = delete;
  TDataStream& operator=(const TDataStream&) = delete;

  // The record id, or -1.
  int32_t ReadRecordHeader(TDataRecordHeader& header);
  // Reads the data of CurrentHeader into data (room for capacity bytes); the data size on
  // success, else -1. A record larger than capacity fails; data is changed only on success.
  int32_t ReadRecordData(void* data, size_t capacity);
  // Writes header (size 24, checksum filled when flagged) and data at the position. On a
  // borrowed archive a record that does not fit its entry fails instead of overrunning it.
  void WriteRecord(const void* data, const TDataRecordHeader& headerTemplate);
  void CloseStream();

  bool Failed() const { return failed_ != 0; }
  plat::TStream* Stream() const { return stream_; }
  TDataRecordHeader CurrentHeader;

 private:
  void Start(const TDataStreamHeader& headerTemplate);
  bool Fits(size_t bytes);

  std::unique_ptr<plat::TStream> owned_;
  plat::TStream* stream_ = nullptr;
  TGPResource* archive_ = nullptr;
  int32_t failed_ = 0;
  std::string fileName_;
  uint16_t mode_;
};

void SerializeRecordHeader(const TDataRecordHeader& header, uint8_t out[TDataRecordHeader::kSize]);
TDataRecordHeader DeserializeRecordHeader(const uint8_t in[TDataRecordHeader::kSize]);
