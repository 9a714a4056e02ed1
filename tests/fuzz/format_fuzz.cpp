// Format with a pattern from outside input: must either format or raise EConvertError,
// never read past its arguments or crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string pattern(reinterpret_cast<const char*>(data), size);
  try {
    (void)plat::Format(pattern, {"text", 42, 2.5, -7, "\xCF\xF0\xE8"});
  } catch (const plat::EConvertError&) {
  }
  try {
    (void)plat::Format(pattern, {});
  } catch (const plat::EConvertError&) {
  }
  return 0;
}
