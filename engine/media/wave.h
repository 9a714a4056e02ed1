// The RIFF/WAVE reader of the sound buffers: finds the "fmt " and "data" chunks of a stream
// and hands out the sample bytes. Only uncompressed PCM is accepted.
//
// Owns nothing: the wave record refers to the caller's stream while a buffer is loaded.
// Sizes and positions are bytes of the stream; Samples counts sample frames.
#pragma once

#include <cstdint>

#include "platform/stream.h"

// The wave format record as the "fmt " chunk stores it (18 bytes, little-endian).
struct TWaveFormatEx {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_ADPCM = 2;

// ErrorCode values of the wave record.
enum : uint8_t {
  weNone = 0,
  weNoStream = 1,  // no stream or an empty one
  weNotRiff = 3,
  weNotWave = 4,
  weBadFormat = 5,  // a format tag other than PCM, or a format record that cannot be used
  weAdpcm = 9,
};

struct TWaveRecord {
  plat::TStream* Stream = nullptr;
  int32_t DataStart = 0;
  int32_t DataSize = 0;
  int32_t Samples = 0;
  uint8_t ErrorCode = weNone;
  TWaveFormatEx Format;
};

// True when the stream holds PCM data ready to be read; otherwise the record's ErrorCode
// tells why (a stream without any "fmt " chunk gives False with ErrorCode 0).
bool OpenWave(plat::TStream* stream, TWaveRecord& wave);
// Reads up to count sample bytes into dest; -1 without a stream.
int32_t ReadWave(TWaveRecord& wave, int32_t count, void* dest);
void CloseWave(TWaveRecord& wave);
