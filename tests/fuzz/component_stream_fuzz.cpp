// Component streams from outside input: read as records and into every description class;
// a record that reads also writes and reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/resources/component_stream.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"

namespace {
template <class T>
void ReadInto(const std::string& bytes) {
  plat::TMemoryStream stream(bytes);
  T target;
  try {
    TComponentReader(stream).ReadComponent(target);
  } catch (const plat::EReadError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    plat::TMemoryStream stream(bytes);
    const TComponentRecord record = TComponentReader(stream).ReadRecord();
    const std::string text = DescribeComponent(record);
    plat::TMemoryStream again;
    WriteComponentRecord(again, record);
    again.SetPosition(0);
    if (DescribeComponent(TComponentReader(again).ReadRecord()) != text) std::abort();
  } catch (const plat::EReadError&) {
  }
  ReadInto<TOneSlide>(bytes);
  ReadInto<TOneEffects>(bytes);
  ReadInto<TOneInterface>(bytes);
  ReadInto<TOneCursor>(bytes);
  ReadInto<TGPGeneralObject>(bytes);
  return 0;
}
