/*
 * Turns a binary component stream into a tree of records, sets a record's values on a published
 * object, and writes objects or records back in the same form, with a text dump for reading by
 * eye. Reading recurses: ReadRecordAt takes the class and name, the properties through ReadValue,
 * then the children. These calls advance one shared stream, so their order is the format itself.
 * ReadComponent builds the full record before Apply touches the target. The writers must emit the
 * same sequence, since a name without its value would shift everything read after it.
 */
#include "engine/resources/component_stream.h"

#include <cmath>
#include <cstring>

#include "platform/cp1251.h"
#include "platform/format.h"

namespace {

// Shared by ReadValue and ReadRecordAt. Depths start at 0 and only a depth above 16 is refused, so
// a root component may have sixteen levels of children beneath it. The limit keeps damaged nesting
// from exhausting the call stack.
constexpr int kMaxDepth = 16;

[[noreturn]] void BadStream() { throw plat::EReadError("Invalid stream format"); }

[[noreturn]] void PropertyError(const std::string& component, const std::string& property,
                                const char* what) {
  throw plat::EReadError(plat::Format("Error reading %s.%s: %s", {component, property, what}));
}

// x87 80-bit extended real: 64-bit mantissa with explicit integer bit, 15-bit exponent.
double ExtendedToDouble(const uint8_t b[10]) {
  // The mantissa is little-endian, so the loop starts at the highest byte, b[7]. Its integer bit
  // sits at bit 63, hence the extra 63 in the scaling below: for 1.0 the mantissa is 2^63 and the
  // exponent 16383, and ldexp multiplies 2^63 by 2^-63. Converting the mantissa to double rounds
  // it to 53 bits.
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | b[i];
  const int exponent = (b[9] & 0x7F) << 8 | b[8];
  const bool negative = (b[9] & 0x80) != 0;
  double v;
  // An exponent of 0x7FFF marks infinity or NaN. Shifting the mantissa left drops the explicit
  // integer bit, so the fraction alone decides: zero means infinity, anything else NaN.
  if (exponent == 0 && mantissa == 0)
    v = 0;
  else if (exponent == 0x7FFF)
    v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  else
    v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -v : v;
}

// Returns the next byte without consuming it, or -1 at the end of the stream. The wide result
// keeps byte 255 distinct from -1. It steps back by one, so the stream has to be seekable.
int64_t PeekByte(plat::TStream& s) {
  uint8_t b;
  if (s.Read(&b, 1) != 1) return -1;
  s.SetPosition(s.Position() - 1);
  return b;
}

}  // namespace

std::string TComponentReader::ReadShortString() {
  const uint8_t n = le::ReadByte(stream_);
  return le::ReadBytes(stream_, n);
}

std::string TComponentReader::ReadBytes(int64_t count) {
  // Lengths come from signed 32-bit fields, so one with the top bit set arrives negative and must
  // be stopped before it is used as a size.
  if (count < 0) BadStream();
  return le::ReadBytes(stream_, count);
}

TComponentValue TComponentReader::ReadValue(int depth) {
  if (depth > kMaxDepth) BadStream();
  TComponentValue v;
  // The cast may produce a code that has no enumerator, such as 22; the default case refuses it,
  // because the length of its data is unknown and nothing after it could be read.
  v.Type = static_cast<TValueType>(le::ReadByte(stream_));
  switch (v.Type) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      v.Int = v.Type == TValueType::vaTrue ? 1 : 0;
      break;
    case TValueType::vaList:
      // A 0 byte is the Null code and closes the list, so it is peeked first and consumed after
      // the loop. At the end of the stream the peek gives -1, which enters the loop and is refused
      // there instead of being taken for a terminator.
      while (PeekByte(stream_) != 0) {
        if (PeekByte(stream_) < 0) BadStream();
        v.Items.push_back(ReadValue(depth + 1));
      }
      le::ReadByte(stream_);
      break;
    case TValueType::vaInt8:
      // The cast through int8_t restores the sign: byte 0xFF becomes -1, not 255.
      v.Int = static_cast<int8_t>(le::ReadByte(stream_));
      break;
    case TValueType::vaInt16:
      v.Int = le::ReadInt16(stream_);
      break;
    case TValueType::vaInt32:
      v.Int = le::ReadInt32(stream_);
      break;
    case TValueType::vaInt64:
      v.Int = le::ReadInt64(stream_);
      break;
    case TValueType::vaCurrency:
      v.Int = le::ReadInt64(stream_);
      // Both forms are kept: a stored 12345 gives Int 12345 and Float 1.2345. SetValue uses Float,
      // while WriteValue stores Int again, so rewriting a record adds no rounding.
      v.Float = static_cast<double>(v.Int) / 10000.0;
      break;
    case TValueType::vaExtended: {
      const std::string raw = ReadBytes(10);
      v.Float = ExtendedToDouble(reinterpret_cast<const uint8_t*>(raw.data()));
      break;
    }
    case TValueType::vaSingle:
      v.Float = le::ReadSingle(stream_);
      break;
    case TValueType::vaDouble:
    case TValueType::vaDate:
      v.Float = le::ReadDouble(stream_);
      break;
    case TValueType::vaString:
    case TValueType::vaIdent:
      v.Text = ReadShortString();
      break;
    case TValueType::vaLString:
    case TValueType::vaBinary:
      v.Text = ReadBytes(le::ReadInt32(stream_));
      break;
    case TValueType::vaUTF8String:
      v.Text = plat::FromUtf8(ReadBytes(le::ReadInt32(stream_)));
      break;
    case TValueType::vaWString: {
      const int32_t units = le::ReadInt32(stream_);
      // The count is in code units, so it is doubled in 64 bits before the comparison; in 32 bits
      // a count of 0x7FFFFFFF would overflow and could slip past the check.
      if (units < 0 || static_cast<int64_t>(units) * 2 > le::Remaining(stream_)) BadStream();
      const std::string raw = ReadBytes(static_cast<int64_t>(units) * 2);
      std::u16string text(static_cast<size_t>(units), u'\0');
      // Units are put together byte by byte, which works on any host byte order: bytes 10 04 (hex)
      // give 0x0410. The casts to uint8_t stop a byte above 0x7F from being sign-extended into the
      // upper half.
      for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                        static_cast<uint8_t>(raw[2 * i + 1]) << 8);
      v.Text = plat::FromUtf16(text);
      break;
    }
    case TValueType::vaSet:
      for (;;) {
        std::string name = ReadShortString();
        if (name.empty()) break;
        v.Names.push_back(std::move(name));
      }
      break;
    case TValueType::vaCollection:
      // Items: an optional order value, then a list of properties ended by an empty name.
      while (PeekByte(stream_) != 0) {
        const int64_t next = PeekByte(stream_);
        if (next < 0) BadStream();
        // The order value is optional and recognised by its integer type code. It is read only to
        // move past it; the record does not keep it, so the list code must come next in either
        // case.
        if (next == static_cast<int64_t>(TValueType::vaInt8) ||
            next == static_cast<int64_t>(TValueType::vaInt16) ||
            next == static_cast<int64_t>(TValueType::vaInt32))
          ReadValue(depth + 1);
        if (le::ReadByte(stream_) != static_cast<uint8_t>(TValueType::vaList)) BadStream();
        TComponentValue item;
        item.Type = TValueType::vaList;
        for (;;) {
          std::string name = ReadShortString();
          if (name.empty()) break;
          // Names[i] and Items[i] describe one property, so both vectors have to grow together;
          // the writer and the text dump pair them by index.
          item.Names.push_back(std::move(name));
          item.Items.push_back(ReadValue(depth + 1));
        }
        v.Items.push_back(std::move(item));
      }
      le::ReadByte(stream_);
      break;
    default:
      BadStream();
  }
  return v;
}

TComponentRecord TComponentReader::ReadRecordAt(int depth) {
  if (depth > kMaxDepth) BadStream();
  TComponentRecord r;
  const int64_t first = PeekByte(stream_);
  if (first < 0) throw plat::EReadError("Stream read error");
  // A first byte of 0xF0 to 0xFF is a flags prefix, anything lower is already the length of the
  // class name. With 0xF2 the low nibble gives flags 2, so an integer child position is read
  // before the class name. Without a prefix nothing is consumed here and the flags stay 0.
  if ((first & 0xF0) == 0xF0) {
    r.Flags = static_cast<uint8_t>(le::ReadByte(stream_) & 0x0F);
    if ((r.Flags & 2) != 0) {
      const TComponentValue pos = ReadValue(depth + 1);
      if (pos.Type != TValueType::vaInt8 && pos.Type != TValueType::vaInt16 &&
          pos.Type != TValueType::vaInt32)
        BadStream();
      r.ChildPos = pos.Int;
    }
  }
  r.ClassName = ReadShortString();
  // Every component names its class; an empty one could not be told from the end of a list.
  if (r.ClassName.empty()) BadStream();
  r.Name = ReadShortString();
  for (;;) {
    std::string name = ReadShortString();
    if (name.empty()) break;
    TComponentProperty p;
    p.Name = std::move(name);
    // Value nesting is counted from 0 for each property, so how deep the component lies in the
    // tree does not reduce the nesting its values may use.
    p.Value = ReadValue(0);
    r.Properties.push_back(std::move(p));
  }
  for (;;) {
    // The end of the stream is an error here, not an implied end of the list: a component without
    // children still needs its closing 0.
    const int64_t next = PeekByte(stream_);
    if (next < 0) throw plat::EReadError("Stream read error");
    if (next == 0) {
      le::ReadByte(stream_);
      break;
    }
    r.Children.push_back(ReadRecordAt(depth + 1));
  }
  return r;
}

TComponentRecord TComponentReader::ReadRecord() { return ReadRecordAt(0); }

void TComponentReader::ReadComponent(TPublished& target) {
  const TComponentRecord record = ReadRecord();
  // Tested before Apply, so a component with children is refused while the target is still
  // untouched. The stream has moved past the whole component by then.
  if (!record.Children.empty()) BadStream();
  Apply(record, target, handlers_);
}

namespace {

bool IsInteger(TValueType t) {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
         t == TValueType::vaInt64;
}

// Checks the value against the property and, when apply is set, sets it.
void SetValue(const TPropInfo& prop, TPublished& target, const TComponentValue& v,
              const THandlerRegistry* handlers, const std::string& component,
              const std::string& path, bool apply) {
  // PropertyError does not return, so a failed test ends the call before the setter that follows
  // it. The method case relies on this: its null tests protect the dereferences after them.
  const auto invalid = [&] { PropertyError(component, path, "Invalid property value"); };
  switch (prop.Kind) {
    case TPropKind::Integer:
      if (!IsInteger(v.Type) || !prop.OrdinalFits(v.Int)) invalid();
      if (apply) prop.SetOrd(target, v.Int);
      break;
    case TPropKind::Boolean:
    case TPropKind::Enumeration: {
      // Stays -1 unless the value suits the property, and -1 is refused below. False and True
      // count only for a Boolean, so an enumeration given True fails. An identifier is looked up
      // by name, and an integer is taken as the ordinal itself, subject to the range check.
      int64_t ord = -1;
      if (v.Type == TValueType::vaFalse || v.Type == TValueType::vaTrue)
        ord = prop.Kind == TPropKind::Boolean ? v.Int : -1;
      else if (v.Type == TValueType::vaIdent)
        ord = prop.EnumIndex(v.Text);
      else if (IsInteger(v.Type))
        ord = v.Int;
      if (ord < 0 || !prop.OrdinalFits(ord)) invalid();
      if (apply) prop.SetOrd(target, ord);
      break;
    }
    case TPropKind::Float:
      // Integers are accepted for a real property, so a value stored as Int8 5 sets 5.0. They need
      // their own branch because ReadValue leaves Float at 0 for them.
      if (IsInteger(v.Type)) {
        if (apply) prop.SetFloat(target, static_cast<double>(v.Int));
      } else if (v.Type == TValueType::vaExtended || v.Type == TValueType::vaDouble ||
                 v.Type == TValueType::vaSingle || v.Type == TValueType::vaDate ||
                 v.Type == TValueType::vaCurrency) {
        if (apply) prop.SetFloat(target, v.Float);
      } else {
        invalid();
      }
      break;
    case TPropKind::String:
      if (v.Type != TValueType::vaString && v.Type != TValueType::vaLString &&
          v.Type != TValueType::vaWString && v.Type != TValueType::vaUTF8String)
        invalid();
      if (apply) prop.SetString(target, v.Text);
      break;
    case TPropKind::Method: {
      if (v.Type == TValueType::vaNil) {
        if (apply) prop.SetMethod(target, nullptr);
        break;
      }
      // Without a registry a named handler is refused, though nil above still clears the event.
      // The type comparison then keeps a handler of one signature from being bound to an event
      // that expects another.
      if (v.Type != TValueType::vaIdent || handlers == nullptr) invalid();
      const THandler* h = handlers->Find(v.Text);
      if (h == nullptr || h->Type != prop.HandlerType) invalid();
      if (apply) prop.SetMethod(target, h);
      break;
    }
    case TPropKind::Object:
      // An object property cannot be replaced as a whole, only reached through a dotted name. Nil
      // is accepted and changes nothing.
      if (v.Type != TValueType::vaNil) invalid();
      break;
  }
}

}  // namespace

void TComponentReader::Apply(const TComponentRecord& record, TPublished& target,
                             const THandlerRegistry* handlers) {
  // Every value is checked before any is set, so a refused component leaves its target as
  // it was (callers keep their defaults).
  for (const bool apply : {false, true})
    for (const auto& p : record.Properties) {
      // "Font.Size": walk the object properties to the one that takes the value.
      TPublished* object = &target;
      std::string_view rest = p.Name;
      // For "Font.Size" the dot is at 4: "Font" is looked up on the target, five characters are
      // removed, and "Size" is left for the lookup after the loop, now on the inner object. A name
      // without a dot skips the loop. The view points into p.Name, so the record must stay
      // unchanged during the walk.
      for (size_t dot; (dot = rest.find('.')) != std::string_view::npos;
           rest.remove_prefix(dot + 1)) {
        const TPropInfo* holder = object->Published().Find(rest.substr(0, dot));
        if (holder == nullptr || holder->Kind != TPropKind::Object)
          PropertyError(
              record.Name, p.Name,
              ("Property " + std::string(rest.substr(0, dot)) + " does not exist").c_str());
        object = holder->GetObject(*object);
        if (object == nullptr) PropertyError(record.Name, p.Name, "Invalid property value");
      }
      const TPropInfo* prop = object->Published().Find(rest);
      if (prop == nullptr)
        PropertyError(record.Name, p.Name,
                      ("Property " + std::string(rest) + " does not exist").c_str());
      SetValue(*prop, *object, p.Value, handlers, record.Name, p.Name, apply);
    }
}

// ---- writer ----

namespace {

// The length must fit one byte, so longer text is cut to 255 bytes, and the byte written matches
// the cut text. Callers that need the full text use the long form instead.
void WriteShortString(plat::TStream& s, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 255);
  le::WriteByte(s, static_cast<uint8_t>(n));
  le::WriteBytes(s, text.substr(0, n));
}

void WriteIntValue(plat::TStream& s, int64_t v) {
  // The ranges are tried from the narrowest up: 127 goes out as Int8, 128 as Int16 and 40000 as
  // Int32. The type code has to name the width that follows, because the reader chooses its read
  // by it.
  if (v >= INT8_MIN && v <= INT8_MAX) {
    le::WriteByte(s, static_cast<uint8_t>(TValueType::vaInt8));
    le::WriteByte(s, static_cast<uint8_t>(static_cast<int8_t>(v)));
  } else if (v >= INT16_MIN && v <= INT16_MAX) {
    le::WriteByte(s, static_cast<uint8_t>(TValueType::vaInt16));
    le::WriteInt16(s, static_cast<int16_t>(v));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    le::WriteByte(s, static_cast<uint8_t>(TValueType::vaInt32));
    le::WriteInt32(s, static_cast<int32_t>(v));
  } else {
    le::WriteByte(s, static_cast<uint8_t>(TValueType::vaInt64));
    le::WriteInt64(s, v);
  }
}

void WriteStringValue(plat::TStream& s, std::string_view text) {
  // 255 is the most a length byte can hold, so this choice keeps strings from being cut by
  // WriteShortString.
  if (text.size() <= 255) {
    le::WriteByte(s, static_cast<uint8_t>(TValueType::vaString));
    WriteShortString(s, text);
  } else {
    le::WriteByte(s, static_cast<uint8_t>(TValueType::vaLString));
    le::WriteLongString(s, text);
  }
}

void WriteValue(plat::TStream& s, const TComponentValue& v) {
  const auto type = [&](TValueType t) { le::WriteByte(s, static_cast<uint8_t>(t)); };
  switch (v.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      // The code is chosen again from the value, so a 5 read as Int32 is written as Int8. A
      // rewritten record can therefore differ in bytes from its source while holding the same
      // numbers.
      WriteIntValue(s, v.Int);
      break;
    case TValueType::vaExtended:
    case TValueType::vaDouble:
      type(TValueType::vaDouble);
      le::WriteDouble(s, v.Float);
      break;
    case TValueType::vaDate:
      type(TValueType::vaDate);
      le::WriteDouble(s, v.Float);
      break;
    case TValueType::vaSingle:
      type(TValueType::vaSingle);
      le::WriteSingle(s, static_cast<float>(v.Float));
      break;
    case TValueType::vaCurrency:
      type(TValueType::vaCurrency);
      le::WriteInt64(s, v.Int);
      break;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
      // Text has already been converted to the program's code page when the record was read, so
      // the wide and UTF-8 codes must not be written back; the plain string codes describe what
      // Text now holds.
      WriteStringValue(s, v.Text);
      break;
    case TValueType::vaIdent:
      type(TValueType::vaIdent);
      WriteShortString(s, v.Text);
      break;
    case TValueType::vaBinary:
      type(TValueType::vaBinary);
      le::WriteLongString(s, v.Text);
      break;
    case TValueType::vaSet:
      type(TValueType::vaSet);
      for (const auto& n : v.Names) WriteShortString(s, n);
      le::WriteByte(s, 0);
      break;
    case TValueType::vaList:
      type(TValueType::vaList);
      for (const auto& item : v.Items) WriteValue(s, item);
      le::WriteByte(s, 0);
      break;
    case TValueType::vaCollection:
      type(TValueType::vaCollection);
      for (const auto& item : v.Items) {
        type(TValueType::vaList);
        // Stops at the shorter of the two vectors, so that a record built in memory with unequal
        // counts never indexes past either one.
        for (size_t i = 0; i < item.Items.size() && i < item.Names.size(); ++i) {
          WriteShortString(s, item.Names[i]);
          WriteValue(s, item.Items[i]);
        }
        le::WriteByte(s, 0);
      }
      le::WriteByte(s, 0);
      break;
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      type(v.Type);
      break;
  }
}

// Writes the published properties as one flat run. An object property gets no entry of its own:
// the function calls itself on the inner object with the prefix extended, from "" to "Font.",
// which gives the dotted names that Apply takes apart again.
void WriteProperties(plat::TStream& s, const TPublished& target, const std::string& prefix,
                     int depth) {
  for (const TPropInfo* p : target.Published().Properties()) {
    const std::string name = prefix + p->Name;
    switch (p->Kind) {
      case TPropKind::Integer:
        WriteShortString(s, name);
        WriteIntValue(s, p->GetOrd(target));
        break;
      case TPropKind::Boolean:
        WriteShortString(s, name);
        le::WriteByte(s, static_cast<uint8_t>(p->GetOrd(target) != 0 ? TValueType::vaTrue
                                                                     : TValueType::vaFalse));
        break;
      case TPropKind::Enumeration: {
        WriteShortString(s, name);
        const int64_t ord = p->GetOrd(target);
        // An ordinal outside the name table has no identifier to write, so it is stored as a plain
        // integer instead of indexing past EnumNames.
        if (ord >= 0 && ord < static_cast<int64_t>(p->EnumNames.size())) {
          le::WriteByte(s, static_cast<uint8_t>(TValueType::vaIdent));
          WriteShortString(s, p->EnumNames[static_cast<size_t>(ord)]);
        } else {
          WriteIntValue(s, ord);
        }
        break;
      }
      case TPropKind::Float:
        WriteShortString(s, name);
        le::WriteByte(s, static_cast<uint8_t>(TValueType::vaDouble));
        le::WriteDouble(s, p->GetFloat(target));
        break;
      case TPropKind::String:
        WriteShortString(s, name);
        WriteStringValue(s, p->GetString(target));
        break;
      case TPropKind::Method: {
        const std::string handler = p->GetMethodName ? p->GetMethodName(target) : std::string();
        // Decided before the name is written, because a name already in the stream would need a
        // value after it.
        if (handler.empty()) break;
        WriteShortString(s, name);
        le::WriteByte(s, static_cast<uint8_t>(TValueType::vaIdent));
        WriteShortString(s, handler);
        break;
      }
      case TPropKind::Object: {
        // Objects are followed at depths 0 to 3 only, so a written name has at most four dots.
        // This also ends the recursion when objects refer back to each other.
        if (depth >= 4) break;
        TPublished* inner = p->GetObject(const_cast<TPublished&>(target));
        if (inner != nullptr) WriteProperties(s, *inner, name + ".", depth + 1);
        break;
      }
    }
  }
}

// Quoted runs alternate with control codes written as # and a number, and a quote inside a run is
// doubled. The text it's followed by a line feed becomes 'it''s'#10: the run is closed before the
// code and is not opened again. Empty text gives ''.
void AppendQuoted(std::string& out, std::string_view text) {
  bool open = false;
  if (text.empty()) out += "''";
  for (const char c : text) {
    // Where char is signed, letters above 127 are negative and would pass the test for control
    // codes; the unsigned copy prevents that.
    const auto u = static_cast<uint8_t>(c);
    if (u < 32) {
      if (open) out += '\'';
      open = false;
      out += '#' + std::to_string(u);
    } else {
      if (!open) out += '\'';
      open = true;
      if (c == '\'') out += '\'';
      out += c;
    }
  }
  if (open) out += '\'';
}

std::string FormatDouble(double d) {
  char buf[64];
  // Seventeen significant digits are enough to restore any double exactly, at the price of output
  // such as 0.10000000000000001 for 0.1.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

void DescribeValue(std::string& out, const TComponentValue& v, const std::string& indent) {
  switch (v.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      out += std::to_string(v.Int);
      break;
    case TValueType::vaExtended:
    case TValueType::vaDouble:
    case TValueType::vaSingle:
    case TValueType::vaDate:
    case TValueType::vaCurrency:
      out += FormatDouble(v.Float);
      break;
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
      AppendQuoted(out, v.Text);
      break;
    case TValueType::vaIdent:
      out += v.Text;
      break;
    case TValueType::vaFalse:
      out += "False";
      break;
    case TValueType::vaTrue:
      out += "True";
      break;
    case TValueType::vaNil:
      out += "nil";
      break;
    case TValueType::vaNull:
      out += "<null>";
      break;
    case TValueType::vaBinary:
      // Only the size is shown, since raw bytes would make the text unreadable; the dump therefore
      // cannot be turned back into the record.
      out += "{" + std::to_string(v.Text.size()) + " bytes}";
      break;
    case TValueType::vaSet: {
      out += '[';
      for (size_t i = 0; i < v.Names.size(); ++i) out += (i ? ", " : "") + v.Names[i];
      out += ']';
      break;
    }
    case TValueType::vaList:
      out += '(';
      for (size_t i = 0; i < v.Items.size(); ++i) {
        if (i) out += ' ';
        DescribeValue(out, v.Items[i], indent);
      }
      out += ')';
      break;
    case TValueType::vaCollection:
      out += "<\n";
      for (const auto& item : v.Items) {
        out += indent + "  item\n";
        for (size_t i = 0; i < item.Items.size() && i < item.Names.size(); ++i) {
          out += indent + "    " + item.Names[i] + " = ";
          DescribeValue(out, item.Items[i], indent + "    ");
          out += '\n';
        }
        out += indent + "  end\n";
      }
      out += indent + ">";
      break;
  }
}

}  // namespace

void WriteComponent(plat::TStream& stream, const TPublished& target, const std::string& name) {
  // A name of 240 bytes or more would have its length byte taken for a flags prefix by
  // ReadRecordAt. An explicit prefix with no flags set comes first, so the next byte is read as a
  // length.
  if (target.Published().ClassName().size() >= 0xF0) le::WriteByte(stream, 0xF0);
  WriteShortString(stream, target.Published().ClassName());
  WriteShortString(stream, name);
  WriteProperties(stream, target, {}, 0);
  le::WriteByte(stream, 0);  // end of properties
  le::WriteByte(stream, 0);  // no children
}

void WriteComponentRecord(plat::TStream& stream, const TComponentRecord& record) {
  // A class name of 240 bytes or more starts with a byte that reads as a flags prefix, so
  // such a record always carries the prefix.
  if (record.Flags != 0 || std::min<size_t>(record.ClassName.size(), 255) >= 0xF0) {
    le::WriteByte(stream, static_cast<uint8_t>(0xF0 | (record.Flags & 0x0F)));
    if ((record.Flags & 2) != 0) WriteIntValue(stream, record.ChildPos);
  }
  WriteShortString(stream, record.ClassName);
  WriteShortString(stream, record.Name);
  for (const auto& p : record.Properties) {
    WriteShortString(stream, p.Name);
    WriteValue(stream, p.Value);
  }
  le::WriteByte(stream, 0);
  // Children follow the 0 that ends the properties, and each call writes its own closing 0, so the
  // one below closes this component's list only.
  for (const auto& child : record.Children) WriteComponentRecord(stream, child);
  le::WriteByte(stream, 0);
}

std::string DescribeComponent(const TComponentRecord& record, int indent) {
  // Two spaces for each level; children are described with indent + 1 and so line up with the
  // properties of their parent.
  const std::string pad(static_cast<size_t>(indent) * 2, ' ');
  std::string out = pad + (record.Flags & 1 ? "inherited " : "object ") +
                    (record.Name.empty() ? "" : record.Name + ": ") + record.ClassName + "\n";
  for (const auto& p : record.Properties) {
    out += pad + "  " + p.Name + " = ";
    DescribeValue(out, p.Value, pad + "  ");
    out += '\n';
  }
  for (const auto& child : record.Children) out += DescribeComponent(child, indent + 1);
  out += pad + "end\n";
  return out;
}
