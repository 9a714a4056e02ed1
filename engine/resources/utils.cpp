/*
 * Cuts paths and texts, reads length-prefixed data from streams, translates key codes, searches
 * the command line, sets published properties by dotted path and scrambles byte buffers. The
 * parameters and the log sink are process-wide: SetProgramParams has to run before the parameter
 * lookups find anything, and messages logged before SetUtilityLog are dropped. SetPropByPath ties
 * several helpers together, as it splits the path with CutFirstPart, converts the value to the
 * property's kind and resolves names with EnumByName.
 */
#include "engine/resources/utils.h"

#include <cstring>

#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/format.h"

void RaiseListIndexError(int64_t index) { plat::RaiseListIndexError(index); }

// ---- strings and paths ----

std::string JoinPath(std::string_view dir, std::string_view name) {
  // One leading backslash is dropped so that "data" and "\x.bmp" join to "data\x.bmp" with a
  // single separator. nameStarts below is therefore true only for a name that began with two.
  if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  std::string out(dir);
  const bool dirEnds = !dir.empty() && dir.back() == '\\';
  const bool nameStarts = !name.empty() && name.front() == '\\';
  // An empty folder joins to the name alone rather than to a root-relative "\name".
  if (!dirEnds && !nameStarts && !dir.empty()) out += '\\';
  out += name;
  return out;
}

std::string ExtractNameOnly(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  // The first dot counts, not the last: "a.b.txt" gives "a".
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::string(name);
  std::string out(name.substr(0, dot));
  // The dot and at most 19 characters after it go.
  const size_t keepFrom = dot + 1 + 19;
  // A longer tail comes back without the cut piece: with 22 characters after the dot, the last
  // three are appended to the name.
  if (keepFrom < name.size()) out += name.substr(keepFrom);
  return out;
}

// "Font.Size" returns "Font" and leaves "Size" in path. Without a dot the whole text is returned
// and path stays unchanged, which SetPropByPath uses to recognise the last part.
std::string CutFirstPart(std::string& path) {
  const size_t dot = path.find('.');
  if (dot == std::string::npos) return path;
  std::string first = path.substr(0, dot);
  path.erase(0, dot + 1);
  return first;
}

std::string GetItemValue(std::string_view key, std::string_view text) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos || key.empty()) return {};
  const std::string_view rest = text.substr(at + key.size());
  // The stops are tried in this order, not by nearness: a comma anywhere in the rest ends the
  // value even if a semicolon comes earlier. With no stop the value runs to the end, so "h=" in
  // "w=10,h=20" gives "20".
  for (const char stop : {',', ')', ';'}) {
    const size_t cut = rest.find(stop);
    if (cut != std::string_view::npos) return std::string(rest.substr(0, cut));
  }
  return std::string(rest);
}

// dest needs room for maxLen + 1 bytes, because the terminator is written after up to maxLen
// copied ones.
void CopyToCharBuffer(char* dest, std::string_view source, size_t maxLen) {
  const size_t n = std::min(source.size(), maxLen);
  std::memcpy(dest, source.data(), n);
  dest[n] = '\0';
}

// ---- streams ----

std::string ReadLongString(plat::TStream& stream) {
  const int32_t length = le::ReadInt32(stream);
  // A zero or negative length gives an empty string, and no bytes beyond the length itself are
  // consumed.
  if (length <= 0) return {};
  return le::ReadBytes(stream, length);
}

// A line ends at its second CR or LF byte, so a CR LF pair is consumed whole and the next call
// starts on the next line. A lone LF only counts as the first of the two and the text after it is
// joined on. At the end of the stream, whatever was gathered is returned.
std::string ReadStreamLine(plat::TStream& stream) {
  std::string line;
  int separators = 0;
  char c;
  while (stream.Read(&c, 1) == 1) {
    if (c == '\r' || c == '\n') {
      if (++separators == 2) break;
    } else {
      line += c;
    }
  }
  return line;
}

void ReadStringListFromStream(plat::TStream& stream, std::vector<std::string>& list) {
  const int32_t count = le::ReadInt32(stream);
  // Each string needs at least its 4-byte length: a count beyond that is a damaged stream.
  if (count > 0 && static_cast<int64_t>(count) * 4 > le::Remaining(stream))
    throw plat::EReadError("Stream read error");
  // Strings are appended to what list already holds, and a zero or negative count adds none.
  for (int32_t i = 0; i < count; ++i) list.push_back(ReadLongString(stream));
}

std::vector<TRegionRect> ReadRegionFromStream(plat::TStream& stream) {
  const uint16_t size = le::ReadUInt16(stream);
  // The whole block is taken from the stream before it is examined, so a block rejected below does
  // not leave the stream in the middle of it.
  const std::string data = le::ReadBytes(stream, size);
  std::vector<TRegionRect> rects;
  if (data.size() < 32) return rects;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const int32_t headerSize = le::GetInt32(p);
  const int32_t count = le::GetInt32(p + 8);
  if (headerSize < 32 || count <= 0) return rects;
  for (int64_t i = 0; i < count; ++i) {
    // Rectangles of 16 bytes follow the header. With a 32-byte header and 70 bytes of data, the
    // third would span 64..80, so two are returned whatever the count says. The 64-bit index keeps
    // the product from overflowing.
    const int64_t at = headerSize + i * 16;
    if (at + 16 > static_cast<int64_t>(data.size())) break;  // never past the data given
    const uint8_t* r = p + at;
    rects.push_back(
        {le::GetInt32(r), le::GetInt32(r + 4), le::GetInt32(r + 8), le::GetInt32(r + 12)});
  }
  return rects;
}

// ---- keys ----

std::string KeyToText(int32_t code) {
  // The codes are Windows virtual-key codes. Digits and capital letters have codes equal to their
  // ASCII characters, so they need no entry here.
  switch (code) {
    case 16:
      return "Shift";
    case 17:
      return "Ctrl";
    case 18:
      return "Alt";
    case 19:
      return "Pause";
    case 27:
      return "Esc";
    case 32:
      return "Space";
    case 37:
      return "Left";
    case 38:
      return "Up";
    case 39:
      return "Right";
    case 40:
      return "Down";
    case 46:
      return "Delete";
    case 106:
      return "*";
    case 107:
      return "+";
    case 109:
      return "-";
    case 110:
      return ".";
    case 111:
      return "/";
    default:
      break;
  }
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90))
    return std::string(1, static_cast<char>(code));
  // 112 gives "F1" and 126 gives "F15". Other codes give an empty text, which TextToKey skips.
  if (code >= 112 && code <= 126) return "F" + std::to_string(code - 111);
  return {};
}

int32_t TextToKey(std::string_view name) {
  if (name.empty()) return -1;
  // Searching through KeyToText keeps both directions in step without a second table. Case
  // matters: "A" gives 65, while "a" matches nothing here and falls through to its character code,
  // 97.
  for (int32_t code = 0; code < 256; ++code) {
    const std::string text = KeyToText(code);
    if (!text.empty() && text == name) return code;
  }
  // The unsigned cast keeps characters above 127 positive, so they cannot be mistaken for the -1
  // of an unknown name.
  if (name.size() == 1) return static_cast<uint8_t>(name[0]);
  return -1;
}

// ---- command line ----

namespace {
// A static inside a function is built on first use, so the list also works when called during the
// start-up of other static objects.
std::vector<std::string>& Params() {
  static std::vector<std::string> params;
  return params;
}
std::function<void(const std::string&)>& LogSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}
}  // namespace

void SetProgramParams(std::vector<std::string> params) { Params() = std::move(params); }
const std::vector<std::string>& ProgramParams() { return Params(); }

// The switch may stand anywhere inside a parameter, and the first match wins. An empty result
// means either no match or a match in the last parameter; FindParamValue2 can tell these apart.
std::string FindParamValue(std::string_view switchText) {
  const auto& params = Params();
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].find(switchText) != std::string::npos)
      return i + 1 < params.size() ? params[i + 1] : std::string();
  return {};
}

std::string FindParamValue2(std::string_view switchText, std::string& second) {
  const auto& params = Params();
  const std::string wanted = plat::AnsiUpperCase(switchText);
  for (size_t i = 0; i < params.size(); ++i)
    if (plat::AnsiUpperCase(params[i]).find(wanted) != std::string::npos) {
      // Only the following parameter is upper-cased; the matching one is returned as given.
      // Searching "lang" in "/Lang" "en" returns "/Lang" with second set to "EN".
      second = i + 1 < params.size() ? plat::AnsiUpperCase(params[i + 1]) : std::string();
      return params[i];
    }
  second.clear();
  return {};
}

void SetUtilityLog(std::function<void(const std::string&)> sink) { LogSink() = std::move(sink); }
void UtilityLog(const std::string& message) {
  if (LogSink()) LogSink()(message);
}

// ---- properties ----

int32_t EnumByName(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameName(names[i], name)) return static_cast<int32_t>(i);
  // An unknown name is logged, not raised; SetPropByPath then leaves the property as it was.
  UtilityLog("Unknown enumeration value '" + std::string(name) + "'");
  return -1;
}

int32_t EnumByName(const TPropInfo& property, std::string_view name) {
  return EnumByName(property.EnumNames, name);
}

namespace {

int64_t ValueAsInteger(const TPropValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return plat::Round(*d);
  int32_t out = 0;
  // Text has to parse as a 32-bit integer, although the other two forms may carry wider values.
  if (plat::TryStrToInt(std::get<std::string>(value), out)) return out;
  throw EVariantTypeCastError("Could not convert variant of type (String) into type (Integer)");
}

double ValueAsReal(const TPropValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  const std::string& s = std::get<std::string>(value);
  try {
    size_t used = 0;
    const double d = std::stod(s, &used);
    // Partly numeric text such as "1.5x" is rejected because not all of it was used. It ends in
    // the same cast error as text that stod itself refuses.
    if (used == s.size()) return d;
  } catch (const std::exception&) {
  }
  throw EVariantTypeCastError("Could not convert variant of type (String) into type (Double)");
}

std::string ValueAsText(const TPropValue& value) {
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    // to_string writes six decimals, so 2.5 arrives as "2.500000" and is trimmed to "2.5". For
    // 10.0 the point stops the trimming of zeros and is then removed itself, leaving "10".
    std::string s = std::to_string(*d);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return std::get<std::string>(value);
}

}  // namespace

// False means only that the first part of the path names no property. An unknown enumeration name,
// an empty object or an unknown handler changes nothing and still returns true.
bool SetPropByPath(const THandlerRegistry* handlers, TPublished& target, std::string_view path,
                   const TPropValue& value) {
  std::string rest(path);
  const std::string first = CutFirstPart(rest);
  const TPropInfo* prop = target.Published().Find(first);
  if (prop == nullptr) return false;
  switch (prop->Kind) {
    case TPropKind::Integer: {
      const int64_t v = ValueAsInteger(value);
      // Checked before the setter runs, so a value out of range raises with the property
      // unchanged.
      if (!prop->OrdinalFits(v)) throw plat::ERangeError("Range check error");
      prop->SetOrd(target, v);
      break;
    }
    case TPropKind::Boolean: {
      // Text is matched against the property's value names, while a number counts as true whenever
      // it is not zero.
      if (const auto* s = std::get_if<std::string>(&value)) {
        const int32_t v = EnumByName(*prop, *s);
        if (v >= 0) prop->SetOrd(target, v);
      } else {
        prop->SetOrd(target, ValueAsInteger(value) != 0 ? 1 : 0);
      }
      break;
    }
    case TPropKind::Enumeration: {
      // A number is looked up as its text too, not taken as an ordinal.
      const int32_t v = EnumByName(*prop, ValueAsText(value));
      if (v >= 0) prop->SetOrd(target, v);
      break;
    }
    case TPropKind::Float:
      prop->SetFloat(target, ValueAsReal(value));
      break;
    case TPropKind::String:
      prop->SetString(target, ValueAsText(value));
      break;
    case TPropKind::Object: {
      // For "Font.Size" the object held by "Font" is asked to set "Size". Its own result is
      // dropped, so a name unknown to it is not reported.
      TPublished* inner = prop->GetObject(target);
      // Without a further dot the same name is asked of the held object.
      if (inner != nullptr) SetPropByPath(handlers, *inner, rest == path ? first : rest, value);
      break;
    }
    case TPropKind::Method: {
      // Events bind to registered handlers by name, never to an address taken from the value.
      if (handlers == nullptr) break;
      const THandler* handler = handlers->Find(ValueAsText(value));
      if (handler != nullptr && !prop->SetMethod(target, handler))
        UtilityLog("Handler '" + handler->Name + "' does not fit event '" + prop->Name + "'");
      break;
    }
  }
  return true;
}

// ---- scrambler ----

void ChainEncode(uint8_t* buffer, size_t length) {
  if (length < 2 || length > 65535) return;
  // Each byte adds its already encoded predecessor, modulo 256, and the first then adds the
  // encoded last one: 1, 2, 3 becomes 7, 3, 6. Buffers outside 2..65535 bytes stay as they are.
  for (size_t i = 0; i + 1 < length; ++i)
    buffer[i + 1] = static_cast<uint8_t>(buffer[i + 1] + buffer[i]);
  buffer[0] = static_cast<uint8_t>(buffer[0] + buffer[length - 1]);
}

void ChainDecode(uint8_t* buffer, size_t length) {
  if (length < 2 || length > 65535) return;
  // Undoes the last encoding step first, while the final byte is still encoded: 7 - 6 gives 1. The
  // loop then runs downwards because each byte needs its predecessor still encoded: 6 - 3 gives 3,
  // then 3 - 1 gives 2.
  buffer[0] = static_cast<uint8_t>(buffer[0] - buffer[length - 1]);
  for (size_t k = length - 1; k >= 1; --k)
    buffer[k] = static_cast<uint8_t>(buffer[k] - buffer[k - 1]);
}

std::string EncodeText(std::string_view text) {
  std::string out(text);
  ChainEncode(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

std::string DecodeText(std::string_view text) {
  // The accepted range is narrower than ChainDecode's own, and here a length outside it raises
  // instead of passing through unchanged. A single byte is accepted and comes back as it is.
  if (text.empty() || text.size() > 61440) throw plat::ERangeError("Range check error");
  std::string out(text);
  ChainDecode(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}
