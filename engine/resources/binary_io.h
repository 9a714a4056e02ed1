// Little-endian reading and writing of the engine's binary formats over plat::TStream.
// The Read* forms raise plat::EReadError ("Stream read error") when the stream ends early;
// lengths read from a file are checked against the bytes that remain before anything is
// allocated for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/stream.h"

namespace le {

// Bytes between the position and the end (0 when positioned beyond it).
int64_t Remaining(plat::TStream& stream);

int32_t ReadInt32(plat::TStream& stream);
uint32_t ReadUInt32(plat::TStream& stream);
int16_t ReadInt16(plat::TStream& stream);
uint16_t ReadUInt16(plat::TStream& stream);
uint8_t ReadByte(plat::TStream& stream);
int64_t ReadInt64(plat::TStream& stream);
double ReadDouble(plat::TStream& stream);
float ReadSingle(plat::TStream& stream);
// count bytes, EReadError when fewer remain (checked before allocating).
std::string ReadBytes(plat::TStream& stream, int64_t count);

void WriteInt32(plat::TStream& stream, int32_t v);
void WriteUInt32(plat::TStream& stream, uint32_t v);
void WriteInt16(plat::TStream& stream, int16_t v);
void WriteUInt16(plat::TStream& stream, uint16_t v);
void WriteByte(plat::TStream& stream, uint8_t v);
void WriteInt64(plat::TStream& stream, int64_t v);
void WriteDouble(plat::TStream& stream, double v);
void WriteSingle(plat::TStream& stream, float v);
void WriteBytes(plat::TStream& stream, std::string_view bytes);
// int32 length + bytes, no terminator.
void WriteLongString(plat::TStream& stream, std::string_view s);

// Values inside byte buffers.
int32_t GetInt32(const uint8_t* p);
void PutInt32(uint8_t* p, int32_t v);

}  // namespace le
