// Record streams from outside input: every read ends in a record or -1, never a crash, and
// never writes past the caller's record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/resources/data_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TDataStream records(stream, TDataStreamHeader{}, plat::fmOpenRead);
  uint8_t guarded[432 + 16];
  for (int i = 0; i < 16; ++i) {
    TDataRecordHeader header;
    if (records.ReadRecordHeader(header) < 0) break;
    for (int k = 432; k < 448; ++k) guarded[k] = 0xEE;
    if (records.ReadRecordData(guarded, 432) < 0) break;
    for (int k = 432; k < 448; ++k)
      if (guarded[k] != 0xEE) std::abort();
  }
  return 0;
}
