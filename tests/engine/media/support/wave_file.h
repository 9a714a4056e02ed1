// Builds RIFF/WAVE byte strings for the sound tests, chunk by chunk, so that broken and
// unusual layouts are easy to write.
#pragma once

#include <cstdint>
#include <string>

namespace testwave {

inline void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string out = id;
  PutLE(out, static_cast<uint32_t>(body.size()), 4);
  out += body;
  if (pad && body.size() % 2) out.push_back('\0');
  return out;
}

// A "fmt " body; fmtBytes 16 leaves out the extra-size field, more adds zero bytes.
inline std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                       size_t fmtBytes = 16) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string f;
  PutLE(f, tag, 2);
  PutLE(f, channels, 2);
  PutLE(f, rate, 4);
  PutLE(f, rate * align, 4);
  PutLE(f, align, 2);
  PutLE(f, bits, 2);
  f.resize(fmtBytes, '\0');
  return f;
}

inline std::string Riff(const std::string& chunks) {
  std::string out = "RIFF";
  PutLE(out, static_cast<uint32_t>(chunks.size() + 4), 4);
  return out + "WAVE" + chunks;
}

// A plain PCM file: mono, 16 bits, 22050 Hz unless told otherwise.
inline std::string Pcm(size_t dataBytes, uint16_t channels = 1, uint16_t bits = 16,
                       uint32_t rate = 22050) {
  return Riff(Chunk("fmt ", Fmt(1, channels, rate, bits)) +
              Chunk("data", std::string(dataBytes, '\x10')));
}

}  // namespace testwave
