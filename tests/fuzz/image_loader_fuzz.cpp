// libFuzzer target for the picture loader: any bytes, read both as an archive entry (JPEG
// with its length prefix) and as a loose file, must give a picture or a clean failure.
#include <cstddef>
#include <cstdint>

#include "engine/media/image_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int32_t prefix : {4, 0}) {
    TGPBitmap bitmap;
    bitmap.PrefixSize = prefix;
    bitmap.LoadFromMemory(data, size);
    if (!bitmap.LoadFailed && !bitmap.Empty()) {
      // Touch the corners: the decoded size must match the pixels held.
      volatile uint32_t sink = bitmap.Pixel(0, 0) ^ bitmap.Pixel(bitmap.Width() - 1, bitmap.Height() - 1);
      (void)sink;
    }
  }
  return 0;
}
