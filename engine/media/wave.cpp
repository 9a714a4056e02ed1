#include "engine/media/wave.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A chunk search that reaches this stream position stops, as the format always has.
constexpr int64_t kSearchLimit = 2048;
// Format records shorter than this lack the sample layout (rate, block align, bits).
constexpr uint32_t kMinFormatBytes = 16;

bool ReadChunkHeader(plat::TStream& s, char id[4], uint32_t& size) {
  uint8_t raw[8];
  if (s.Read(raw, 8) != 8) return false;
  std::memcpy(id, raw, 4);
  size = uint32_t(raw[4]) | uint32_t(raw[5]) << 8 | uint32_t(raw[6]) << 16 | uint32_t(raw[7]) << 24;
  return true;
}

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool OpenWave(plat::TStream* stream, TWaveRecord& wave) {
  wave = TWaveRecord{};
  wave.Stream = stream;
  // The sound starts where the stream stands: an archive is positioned at its entry.
  const int64_t base = stream ? stream->Position() : 0;
  const int64_t size = stream ? stream->Size() : 0;
  if (!stream || size - base <= 0) {
    wave.ErrorCode = weNoStream;
    return false;
  }
  plat::TStream& s = *stream;
  char id[4];
  uint32_t chunkSize = 0;
  if (!ReadChunkHeader(s, id, chunkSize) || std::memcmp(id, "RIFF", 4) != 0) {
    wave.ErrorCode = weNotRiff;
    return false;
  }
  char form[4];
  if (s.Read(form, 4) != 4 || std::memcmp(form, "WAVE", 4) != 0) {
    wave.ErrorCode = weNotWave;
    return false;
  }

  bool haveFormat = false;
  uint32_t formatBytes = 0;
  while (ReadChunkHeader(s, id, chunkSize)) {
    const int64_t body = s.Position();
    if (std::memcmp(id, "data", 4) == 0) {
      // The loader checks the claimed size against what the stream holds before it
      // allocates anything.
      wave.DataStart = static_cast<int32_t>(std::min<int64_t>(body, INT32_MAX));
      wave.DataSize = static_cast<int32_t>(std::min<uint32_t>(chunkSize, INT32_MAX));
      break;
    }
    if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
      uint8_t raw[18] = {};
      const int64_t want = std::min<uint32_t>(chunkSize, sizeof raw);
      formatBytes = static_cast<uint32_t>(s.Read(raw, want));
      haveFormat = true;
      TWaveFormatEx& f = wave.Format;
      f.wFormatTag = U16(raw);
      f.nChannels = U16(raw + 2);
      f.nSamplesPerSec = U32(raw + 4);
      f.nAvgBytesPerSec = U32(raw + 8);
      f.nBlockAlign = U16(raw + 12);
      f.wBitsPerSample = U16(raw + 14);
      f.cbSize = U16(raw + 16);
    } else if (std::memcmp(id, "fact", 4) == 0 && wave.Samples == 0 &&
               wave.Format.wFormatTag == WAVE_FORMAT_ADPCM && chunkSize >= 4) {
      uint8_t raw[4];
      if (s.Read(raw, 4) == 4) wave.Samples = static_cast<int32_t>(U32(raw));
    }
    // Chunks are word-aligned: an odd-sized chunk is followed by one pad byte.
    const int64_t next = body + chunkSize + (chunkSize & 1);
    if (next > size) break;
    s.SetPosition(next);
    if (body - base + chunkSize == kSearchLimit) break;
  }

  switch (wave.Format.wFormatTag) {
    case WAVE_FORMAT_PCM: {
      const TWaveFormatEx& f = wave.Format;
      // A rate of 0, a byte rate below the sample rate or a truncated format record would
      // divide by zero below and describes no playable sound.
      if (formatBytes < kMinFormatBytes || f.nSamplesPerSec == 0 ||
          f.nAvgBytesPerSec < f.nSamplesPerSec || f.nBlockAlign == 0) {
        wave.ErrorCode = weBadFormat;
        return false;
      }
      wave.Samples = wave.DataSize / static_cast<int32_t>(f.nAvgBytesPerSec / f.nSamplesPerSec);
      wave.ErrorCode = weNone;
      return true;
    }
    case WAVE_FORMAT_ADPCM:
      wave.ErrorCode = weAdpcm;
      return false;
    case 0:
      return false;
    default:
      wave.ErrorCode = weBadFormat;
      return false;
  }
}

int32_t ReadWave(TWaveRecord& wave, int32_t count, void* dest) {
  if (!wave.Stream) {
    wave.ErrorCode = weNoStream;
    return -1;
  }
  if (count <= 0) return 0;
  const int64_t end = static_cast<int64_t>(wave.DataStart) + wave.DataSize;
  const int64_t pos = wave.Stream->Position();
  const int64_t left = std::max<int64_t>(0, end - pos);
  const int64_t n = std::min<int64_t>(count, left);
  if (n == 0) return 0;
  return static_cast<int32_t>(wave.Stream->Read(dest, n));
}

void CloseWave(TWaveRecord& wave) { wave = TWaveRecord{}; }
