/*
 * Converts integers, floating-point values and byte strings to and from little-endian stream data.
 * The typed functions go through ReadLE and WriteLE, which assemble values with shifts, so the
 * result does not depend on the host's byte order. Floating-point values travel as their raw bit
 * patterns inside an unsigned integer of the same size.
 */
#include "engine/resources/binary_io.h"

#include <cstring>

namespace le {

int64_t Remaining(plat::TStream& stream) {
  // The difference is negative when the position lies past the end; callers get 0 instead.
  const int64_t rest = stream.Size() - stream.Position();
  return rest > 0 ? rest : 0;
}

namespace {
template <class T>
T ReadLE(plat::TStream& stream) {
  uint8_t b[sizeof(T)];
  stream.ReadBuffer(b, sizeof(T));
  uint64_t v = 0;
  // The first byte is the lowest: 61 1E 00 00 gives 0x61 + 0x1E * 256 = 7777. Widening each byte
  // before the shift keeps the high bytes of 64-bit values.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return static_cast<T>(v);
}
template <class T>
void WriteLE(plat::TStream& stream, T value) {
  uint8_t b[sizeof(T)];
  const auto v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  stream.WriteBuffer(b, sizeof(T));
}
}  // namespace

int32_t ReadInt32(plat::TStream& s) { return static_cast<int32_t>(ReadLE<uint32_t>(s)); }
uint32_t ReadUInt32(plat::TStream& s) { return ReadLE<uint32_t>(s); }
int16_t ReadInt16(plat::TStream& s) { return static_cast<int16_t>(ReadLE<uint16_t>(s)); }
uint16_t ReadUInt16(plat::TStream& s) { return ReadLE<uint16_t>(s); }
uint8_t ReadByte(plat::TStream& s) { return ReadLE<uint8_t>(s); }
int64_t ReadInt64(plat::TStream& s) { return static_cast<int64_t>(ReadLE<uint64_t>(s)); }
double ReadDouble(plat::TStream& s) {
  const uint64_t bits = ReadLE<uint64_t>(s);
  double d;
  // Copying the bits keeps the exact value; a cast would convert the integer numerically.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
float ReadSingle(plat::TStream& s) {
  const uint32_t bits = ReadLE<uint32_t>(s);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string ReadBytes(plat::TStream& s, int64_t count) {
  // Zero and negative counts give an empty string and leave the position alone.
  if (count <= 0) return {};
  if (count > Remaining(s)) throw plat::EReadError("Stream read error");
  std::string out(static_cast<size_t>(count), '\0');
  s.ReadBuffer(out.data(), count);
  return out;
}

void WriteInt32(plat::TStream& s, int32_t v) { WriteLE<uint32_t>(s, static_cast<uint32_t>(v)); }
void WriteUInt32(plat::TStream& s, uint32_t v) { WriteLE<uint32_t>(s, v); }
void WriteInt16(plat::TStream& s, int16_t v) { WriteLE<uint16_t>(s, static_cast<uint16_t>(v)); }
void WriteUInt16(plat::TStream& s, uint16_t v) { WriteLE<uint16_t>(s, v); }
void WriteByte(plat::TStream& s, uint8_t v) { WriteLE<uint8_t>(s, v); }
void WriteInt64(plat::TStream& s, int64_t v) { WriteLE<uint64_t>(s, static_cast<uint64_t>(v)); }
void WriteDouble(plat::TStream& s, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteLE<uint64_t>(s, bits);
}
void WriteSingle(plat::TStream& s, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  WriteLE<uint32_t>(s, bits);
}
void WriteBytes(plat::TStream& s, std::string_view bytes) {
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}
void WriteLongString(plat::TStream& s, std::string_view str) {
  // An empty string still writes its zero length, so the reader finds a prefix.
  WriteInt32(s, static_cast<int32_t>(str.size()));
  WriteBytes(s, str);
}

int32_t GetInt32(const uint8_t* p) {
  // Each byte becomes unsigned before shifting, because a top byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}
void PutInt32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace le
