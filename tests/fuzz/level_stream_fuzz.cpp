// Level streams from outside input: the header is refused, or the set and its levels read,
// or a stream exception is raised; never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/level_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMissionStream stream(std::make_unique<plat::TMemoryStream>(
      std::string(reinterpret_cast<const char*>(data), size)));
  TLevelStreamHeader header;
  try {
    TLevelStream levels("fuzz.LV", &stream, header, plat::fmOpenRead);
    for (int32_t i = 0; i < levels.GetLevelCount() && i < 32; ++i) (void)levels.LoadLevel(i);
  } catch (const plat::Exception&) {
  }
  return 0;
}
