// Engine utilities: path and string helpers, length-prefixed and line-oriented stream
// reading, key names over the platform's virtual-key codes, command-line switches, list
// helpers, enumeration and property access by name, and the byte-chain scrambler of the
// few texts the program keeps scrambled.
//
// Paths in content are Windows-style ("\" separators); JoinPath keeps that form, and
// callers hand finished paths to plat files, which take "/" or "\".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources/binary_io.h"
#include "engine/resources/published.h"
#include "platform/exception.h"

// "List index out of bounds (%d)" of the class library's lists (the platform's class).
using EListError = plat::EListError;
[[noreturn]] void RaiseListIndexError(int64_t index);

// Strings and paths.
std::string JoinPath(std::string_view dir, std::string_view name);
std::string ExtractNameOnly(std::string_view fileName);
std::string CutFirstPart(std::string& path);
std::string GetItemValue(std::string_view key, std::string_view text);
// Copies at most maxLen bytes and a terminating zero (dest needs maxLen + 1 bytes).
void CopyToCharBuffer(char* dest, std::string_view source, size_t maxLen);

// Streams. ReadLongString: int32 length, then that many bytes; a negative length gives "",
// a length beyond the bytes left raises EReadError (never allocates more than is there).
std::string ReadLongString(plat::TStream& stream);
// A line ended by any two CR or LF bytes (normally one CR LF); separators are dropped.
std::string ReadStreamLine(plat::TStream& stream);
// int32 count, then that many long strings appended to list.
void ReadStringListFromStream(plat::TStream& stream, std::vector<std::string>& list);
// A window region: 16-bit size, then the region data (32-byte header {size, type, count,
// byte size, bounds}, then count rectangles). The rectangles, bounded by the data given.
struct TRegionRect {
  int32_t Left, Top, Right, Bottom;
};
std::vector<TRegionRect> ReadRegionFromStream(plat::TStream& stream);

// Keys (Windows virtual-key codes).
std::string KeyToText(int32_t code);
int32_t TextToKey(std::string_view name);

// Command line: the program's parameters 1..count, set once by the program entry.
void SetProgramParams(std::vector<std::string> params);
const std::vector<std::string>& ProgramParams();
std::string FindParamValue(std::string_view switchText);
std::string FindParamValue2(std::string_view switchText, std::string& second);

// Lists.
template <class List, class Item>
int32_t ListAddUnique(List& list, const Item& item) {
  for (const auto& existing : list)
    if (existing == item) return -1;
  list.push_back(item);
  return static_cast<int32_t>(list.size()) - 1;
}

// Where utility messages go (the engine's event log); unset: nowhere.
void SetUtilityLog(std::function<void(const std::string&)> sink);
void UtilityLog(const std::string& message);

// Ordinal of the enumeration value called name (the property's value names); an unknown
// name is logged and gives -1.
int32_t EnumByName(const TPropInfo& property, std::string_view name);
int32_t EnumByName(const std::vector<std::string>& names, std::string_view name);

// Sets the published property named by the dotted path on target. Events take the value as
// a handler name looked up in handlers (never as an address); a handler of another
// signature is refused. True whenever the property was found. A value that does not convert
// raises EVariantTypeCastError.
bool SetPropByPath(const THandlerRegistry* handlers, TPublished& target, std::string_view path,
                   const TPropValue& value);

// Scrambler: ChainEncode/ChainDecode work in place on 2..65535 bytes; shorter buffers are
// left as they are. DecodeText takes 1..61440 characters (plat::ERangeError otherwise).
void ChainEncode(uint8_t* buffer, size_t length);
void ChainDecode(uint8_t* buffer, size_t length);
std::string EncodeText(std::string_view text);
std::string DecodeText(std::string_view text);
