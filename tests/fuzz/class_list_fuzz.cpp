// Class-name list files from outside input: they load or raise the list's exceptions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/resources/class_lists.h"
#include "engine/resources/stream_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    LoadClassLists({}, &stream);
  } catch (const plat::Exception&) {
  }
  for (int32_t n = 0; n <= 167; ++n) (void)UnitClassName(n);
  return 0;
}
