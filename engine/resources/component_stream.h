// The binary component form: how slides, cursors, effects, interface elements, class
// descriptions and weapons are stored. One component is
//   [flags byte 0xF0|f]  class name (short string)  component name (short string)
//   properties: name (short string) + value (type code byte + data), ended by an empty name
//   children: components, ended by a 0 byte
// with no stream signature in front. A short string is a length byte and that many bytes;
// all integers are little-endian. Properties are applied to a TPublished object through its
// published-property table (engine/resources/published.h).
//
// Value-type codes (chosen once; the class library's numbering, so the form matches its
// binary component streams):
//    0 Null       end of a list
//    1 List       values until a Null
//    2 Int8       1 byte signed          3 Int16  2 bytes signed     4 Int32  4 bytes signed
//    5 Extended   10-byte x87 real (read only; written as Double)
//    6 String     length byte + bytes
//    7 Ident      length byte + bytes: an enumeration value, a handler name, True/False
//    8 False      9 True   (no data)
//   10 Binary     int32 length + bytes (read and kept, applied to nothing)
//   11 Set        idents until an empty one
//   12 LString    int32 length + bytes
//   13 Nil        (no data)
//   14 Collection items (list of property lists) until a Null (read and kept, not applied)
//   15 Single     4-byte IEEE real
//   16 Currency   int64 scaled by 10000
//   17 Date       8-byte IEEE real
//   18 WString    int32 count + UTF-16 code units (converted to Windows-1251)
//   19 Int64      8 bytes signed
//   20 UTF8String int32 length + UTF-8 bytes (converted to Windows-1251)
//   21 Double     8-byte IEEE real
// The writer uses Int8/Int16/Int32/Int64 (the smallest that holds the value), False/True,
// Ident, Double, String (up to 255 bytes) or LString.
//
// Damaged input: every length is bounded by the bytes left; nesting of lists and children
// is limited; anything malformed raises plat::EReadError, never reads past the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/binary_io.h"
#include "engine/resources/published.h"

enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

struct TComponentValue {
  TValueType Type = TValueType::vaNull;
  int64_t Int = 0;                     // integers, False/True as 0/1, Currency scaled
  double Float = 0;                    // reals
  std::string Text;                    // strings, idents, binary bytes
  std::vector<TComponentValue> Items;  // List, Collection (items are Lists of properties)
  std::vector<std::string> Names;      // Set; for Collection items: their property names
};

struct TComponentProperty {
  std::string Name;
  TComponentValue Value;
};

struct TComponentRecord {
  uint8_t Flags = 0;  // 1 inherited, 2 child position follows, 4 inline
  int64_t ChildPos = 0;
  std::string ClassName;
  std::string Name;
  std::vector<TComponentProperty> Properties;
  std::vector<TComponentRecord> Children;
};

class TComponentReader {
 public:
  // handlers resolve event properties by name; without them an event property is refused.
  explicit TComponentReader(plat::TStream& stream, const THandlerRegistry* handlers = nullptr)
      : stream_(stream), handlers_(handlers) {}

  // One component, whatever its class (the inspector, checks). plat::EReadError when malformed.
  TComponentRecord ReadRecord();
  // One component into target: its properties set by name, in stream order. A property the
  // target's class does not publish, or a value of the wrong type or range, raises
  // plat::EReadError. Children are refused (descriptions have none).
  void ReadComponent(TPublished& target);

  // Sets the properties of a record read earlier.
  static void Apply(const TComponentRecord& record, TPublished& target,
                    const THandlerRegistry* handlers);

 private:
  TComponentRecord ReadRecordAt(int depth);
  TComponentValue ReadValue(int depth);
  std::string ReadShortString();
  std::string ReadBytes(int64_t count);

  plat::TStream& stream_;
  const THandlerRegistry* handlers_;
};

// Writes target as one component named name, with every published property of its class
// (inherited first), and an empty child list. Object properties are written as dotted names
// ("Font.Size"); unbound events are left out.
void WriteComponent(plat::TStream& stream, const TPublished& target, const std::string& name = {});
void WriteComponentRecord(plat::TStream& stream, const TComponentRecord& record);

// Readable text of a record ("object Name: TClass", one "  Prop = value" line each, "end").
std::string DescribeComponent(const TComponentRecord& record, int indent = 0);
