// Feeds arbitrary bytes to the WAVE reader the way a sound buffer loads them: open, check
// the claimed data size against what the stream holds, read the samples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TWaveRecord wave;
  if (!OpenWave(&stream, wave)) return 0;
  if (wave.DataSize < 0 || wave.DataStart < 0) __builtin_trap();
  const int64_t available = stream.Size() - stream.Position();
  if (wave.DataSize > available) return 0;  // the loader refuses this before allocating
  std::vector<uint8_t> samples(static_cast<size_t>(wave.DataSize));
  const int32_t got = ReadWave(wave, wave.DataSize, samples.data());
  if (got != wave.DataSize) __builtin_trap();
  uint8_t more[16];
  if (ReadWave(wave, 16, more) != 0) __builtin_trap();  // nothing past the data chunk
  CloseWave(wave);
  return 0;
}
