/*
 * Pins down the exact behaviour of the small text, key, parameter and stream helpers, including
 * results that callers may not expect from the names. The second half covers setting properties by
 * name: a class describes its fields in a static table, and SetPropByPath looks a name up there,
 * converts the value and stores it, or binds an event through a handler registry. Program
 * parameters and the utility log are global, so the tests that set them also put them back.
 */
#include "engine/resources/utils.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/delphi.h"

namespace {

// Backslashes at the start of the name are dropped, even two of them, before one is put between
// the parts. An empty folder adds none, so the result stays relative.
TEST(JoinPath, OneBackslashBetweenTheParts) {
  struct Case {
    const char *dir, *name, *expected;
  } cases[] = {
      {"C:\\Game", "\\Data", "C:\\Game\\Data"},   {"C:\\Game\\", "Data", "C:\\Game\\Data"},
      {"C:\\Game", "\\\\Data", "C:\\Game\\Data"}, {"C:\\Game\\", "\\Data", "C:\\Game\\Data"},
      {"C:\\Game", "Data", "C:\\Game\\Data"},     {"", "Data", "Data"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.dir, c.name), c.expected) << c.dir << " + " << c.name;
}

TEST(ExtractNameOnly, DropsFolderAndExtension) {
  EXPECT_EQ(ExtractNameOnly("C:\\Forms\\Menu.txt"), "Menu");
  // The cut is made at the first dot, not the last.
  EXPECT_EQ(ExtractNameOnly("a.b.c"), "a");
  // At most 20 characters are removed from the dot on: the dot and 19 x's go, and KEPT stays
  // attached to the name.
  EXPECT_EQ(ExtractNameOnly("name." + std::string(19, 'x') + "KEPT"), "nameKEPT");
  EXPECT_EQ(ExtractNameOnly("plain"), "plain");
}

TEST(CutFirstPart, SplitsAtTheFirstDot) {
  std::string path = "Cursors.Arrow.Big";
  // The argument is changed in place to hold the rest. Without a dot it stays whole and is also
  // returned, so a loop that cuts until the text is empty would not end.
  EXPECT_EQ(CutFirstPart(path), "Cursors");
  EXPECT_EQ(path, "Arrow.Big");
  std::string nodot = "Alone";
  EXPECT_EQ(CutFirstPart(nodot), "Alone");
  EXPECT_EQ(nodot, "Alone");
}

TEST(GetItemValue, CutsAtCommaThenParenthesisThenSemicolon) {
  EXPECT_EQ(GetItemValue("IDClass=", "TGPText(IDClass=12,Left=3)"), "12");
  EXPECT_EQ(GetItemValue("IDClass=", "TGPText(Left=3,IDClass=12)"), "12");
  EXPECT_EQ(GetItemValue("IDClass=", "TGPText(Left=3,IDClass=12"), "12");
  // The terminators are tried in order, not by which stands nearest. A comma exists further on, so
  // the value runs up to it and takes the semicolon along.
  EXPECT_EQ(GetItemValue("IDClass=", "IDClass=12;Left=3,Top=4"), "12;Left=3");
  EXPECT_EQ(GetItemValue("Missing=", "IDClass=12"), "");
}

TEST(CopyToCharBuffer, StopsAtMaxLenAndTerminates) {
  // Five characters and the terminating zero fill the six bytes, so a buffer needs room for one
  // more than maxLen.
  char buf[6];
  CopyToCharBuffer(buf, "abcdefgh", 5);
  EXPECT_STREQ(buf, "abcde");
}

TEST(Keys, EveryNamedCodeRoundTrips) {
  int named = 0;
  for (int32_t code = 0; code < 256; ++code) {
    const std::string name = KeyToText(code);
    // Codes without a name are skipped, so the total of 67 below is what catches a name lost from
    // the table. The last 15 of them are F1 to F15, codes 112 to 126.
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(TextToKey(name), code) << name;
  }
  EXPECT_EQ(named, 11 + 10 + 26 + 5 + 15);
  EXPECT_EQ(KeyToText(112), "F1");
  EXPECT_EQ(KeyToText(126), "F15");
  EXPECT_EQ(KeyToText(127), "");
  EXPECT_EQ(TextToKey("shift"), -1);
  EXPECT_EQ(TextToKey(""), -1);
  EXPECT_EQ(TextToKey("Nope"), -1);
  EXPECT_EQ(TextToKey("a"), 'a');  // a one-character name gives its own code
}

TEST(FindParamValue, ParameterAfterTheSwitch) {
  SetProgramParams({"-level", "Space.LV", "/NOINTRO"});
  EXPECT_EQ(FindParamValue("-level"), "Space.LV");
  EXPECT_EQ(FindParamValue("NOINTRO"), "");  // the last parameter has nothing after it
  EXPECT_EQ(FindParamValue("-LEVEL"), "");   // case counts
  std::string second;
  // This variant ignores case. It returns the switch as spelled in the parameter list and the
  // parameter after it in upper case, while FindParamValue keeps the case of what it returns.
  EXPECT_EQ(FindParamValue2("-LEVEL", second), "-level");
  EXPECT_EQ(second, "SPACE.LV");
  EXPECT_EQ(FindParamValue2("-none", second), "");
  // A switch that is not found also clears the value left from the call before.
  EXPECT_EQ(second, "");
  // The parameters are global to the program, so they are emptied for the tests that follow.
  SetProgramParams({});
}

TEST(Scrambler, ChainEncodeExampleAndRoundTrip) {
  // The numbers fit a running sum that closes on itself: 1 + 2 = 3, 3 + 3 = 6, and then the last
  // byte is added to the first, 1 + 6 = 7.
  uint8_t b[] = {1, 2, 3};
  ChainEncode(b, 3);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[1], 3);
  EXPECT_EQ(b[2], 6);
  ChainDecode(b, 3);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[2], 3);
  // A fixed seed keeps the random bytes the same in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (size_t n : {2u, 3u, 17u, 1000u}) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    EXPECT_EQ(DecodeText(EncodeText(s)), s);
  }
}

// One character used to decode to a zero byte (the byte was subtracted from itself).
TEST(Scrambler, ShortTextsDecodeToThemselves) {
  EXPECT_EQ(DecodeText("Z"), "Z");
  EXPECT_EQ(EncodeText("Z"), "Z");
  // Decoding refuses an empty text and one of 61441 bytes. Encoding is not checked for either.
  EXPECT_THROW(DecodeText(""), plat::ERangeError);
  EXPECT_THROW(DecodeText(std::string(61441, 'x')), plat::ERangeError);
}

TEST(Streams, LongStringsLinesAndLists) {
  plat::TMemoryStream s;
  le::WriteLongString(s, "abc");
  le::WriteBytes(s, "first line\r\nsecond\n\nthird");
  s.SetPosition(0);
  EXPECT_EQ(ReadLongString(s), "abc");
  EXPECT_EQ(ReadStreamLine(s), "first line");
  EXPECT_EQ(ReadStreamLine(s), "second");  // "\n\n" ends it too
  EXPECT_EQ(ReadStreamLine(s), "third");
  // The end of the stream gives an empty line and not an exception, so the result alone does not
  // tell the end from a blank line.
  EXPECT_EQ(ReadStreamLine(s), "");

  plat::TMemoryStream lies;
  // The length claims 1073741824 bytes where five follow, and it has to end in a read error.
  le::WriteInt32(lies, 1 << 30);
  le::WriteBytes(lies, "short");
  lies.SetPosition(0);
  EXPECT_THROW(ReadLongString(lies), plat::EReadError);

  plat::TMemoryStream list;
  le::WriteInt32(list, 2);
  le::WriteLongString(list, "x");
  le::WriteLongString(list, "y");
  list.SetPosition(0);
  std::vector<std::string> names;
  ReadStringListFromStream(list, names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  plat::TMemoryStream hugeList;
  // The count promises over two billion strings and none follow. The error must come from the
  // first failed read, so the count should not be used to reserve memory.
  le::WriteInt32(hugeList, 0x7FFFFFFF);
  hugeList.SetPosition(0);
  EXPECT_THROW(ReadStringListFromStream(hugeList, names), plat::EReadError);
}

TEST(Streams, RegionRectanglesStayInsideTheData) {
  plat::TMemoryStream s;
  plat::TMemoryStream data;
  // A Windows region header of eight integers, 32 bytes: its own size, the type for rectangles,
  // the count, the size of the rectangles and the bounds. Two rectangles of 16 bytes follow, so
  // the block has 64 bytes, and its length is written in front as 16 bits.
  le::WriteInt32(data, 32);
  le::WriteInt32(data, 1);
  le::WriteInt32(data, 5);  // claims five rectangles, holds two
  le::WriteInt32(data, 32);
  for (int i = 0; i < 4; ++i) le::WriteInt32(data, 0);
  // Rectangle 1 becomes 10, 11, 12, 13, so its Left is 10 and its Bottom 13. The reader has to
  // stop at the two present despite the count of five.
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < 4; ++i) le::WriteInt32(data, r * 10 + i);
  le::WriteUInt16(s, static_cast<uint16_t>(data.Size()));
  le::WriteBytes(s, data.Data());
  s.SetPosition(0);
  const auto rects = ReadRegionFromStream(s);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].Left, 10);
  EXPECT_EQ(rects[1].Bottom, 13);
}

// ---- properties by name ----

enum TKind : uint8_t { kOne, kTwo, kThree };

// The nested object for paths such as "Font.Size".
class TInner : public TPublished {
 public:
  int32_t Size = 0;
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table() {
    static const TPublishedClass t =
        TPublishedTable<TInner>("TInner").Ordinal("Size", &TInner::Size).Build();
    return t;
  }
};

// Has one property of each kind the table supports in these tests. Published gives the table
// through the base class, and Table gives it without an object, so a derived class can build on
// it.
class TSample : public TPublished {
 public:
  uint8_t Small = 0;
  int32_t Number = 0;
  TKind Kind = kOne;
  bool Flag = false;
  double Real = 0;
  std::string Text;
  TInner Font;
  TPublishedEvent<void(TPublished*)> OnClick;
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table() {
    // Built once, on first use. The enumeration names must keep the order of TKind, because a
    // name's place in the list becomes the stored value: kThree is 2.
    static const TPublishedClass t =
        TPublishedTable<TSample>("TSample")
            .Ordinal("Small", &TSample::Small)
            .Ordinal("Number", &TSample::Number)
            .Enum("Kind", &TSample::Kind, {"kOne", "kTwo", "kThree"})
            .Bool("Flag", &TSample::Flag)
            .Float("Real", &TSample::Real)
            .String("Text", &TSample::Text)
            .Object("Font", [](TSample& s) -> TPublished* { return &s.Font; })
            .Event("OnClick", &TSample::OnClick)
            .Build();
    return t;
  }
};

TEST(SetPropByPath, EachKindTakesItsValue) {
  TSample s;
  // Property names are matched without regard to case. The handler registry may be null as long as
  // no event is set.
  EXPECT_TRUE(SetPropByPath(nullptr, s, "number", TPropValue{int64_t{42}}));
  EXPECT_EQ(s.Number, 42);
  // Values are converted to the property's type: text to number or boolean here, and a number to
  // text further down.
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Number", TPropValue{std::string("17")}));
  EXPECT_EQ(s.Number, 17);
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Kind", TPropValue{std::string("kThree")}));
  EXPECT_EQ(s.Kind, kThree);
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Flag", TPropValue{std::string("True")}));
  EXPECT_TRUE(s.Flag);
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Real", TPropValue{2.5}));
  EXPECT_EQ(s.Real, 2.5);
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Text", TPropValue{int64_t{5}}));
  EXPECT_EQ(s.Text, "5");
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Font.Size", TPropValue{int64_t{12}}));
  EXPECT_EQ(s.Font.Size, 12);
  // An unknown name gives false, while a value that cannot be converted or does not fit throws.
  // The byte property holds at most 255, so 300 is out of range.
  EXPECT_FALSE(SetPropByPath(nullptr, s, "Missing", TPropValue{int64_t{1}}));
  EXPECT_THROW(SetPropByPath(nullptr, s, "Number", TPropValue{std::string("twelve")}),
               EVariantTypeCastError);
  EXPECT_THROW(SetPropByPath(nullptr, s, "Small", TPropValue{int64_t{300}}), plat::ERangeError);
}

TEST(SetPropByPath, UnknownEnumerationNameIsLoggedNotShown) {
  std::vector<std::string> log;
  SetUtilityLog([&log](const std::string& m) { log.push_back(m); });
  TSample s;
  s.Kind = kTwo;
  // True says that the property exists, not that the value was taken: Kind keeps kTwo and one line
  // goes to the log.
  EXPECT_TRUE(SetPropByPath(nullptr, s, "Kind", TPropValue{std::string("kNine")}));
  EXPECT_EQ(s.Kind, kTwo);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(EnumByName(*TSample::Table().Find("Kind"), "KTWO"), 1);
  // The log callback refers to a local vector, so it has to be removed before the test returns.
  SetUtilityLog(nullptr);
}

// Events bind to registered handlers by name; the value is never taken as an address, and
// a handler of another signature is refused.
TEST(SetPropByPath, EventsBindThroughTheHandlerRegistry) {
  THandlerRegistry handlers;
  int clicks = 0;
  handlers.Register<void(TPublished*)>("On_Link_Start", [&clicks](TPublished*) { ++clicks; });
  handlers.Register<void(TPublished*, int)>("On_Key", [](TPublished*, int) {});
  TSample s;
  EXPECT_TRUE(SetPropByPath(&handlers, s, "OnClick", TPropValue{std::string("on_link_start")}));
  s.OnClick(&s);
  EXPECT_EQ(clicks, 1);
  // The event keeps the name as registered, not as spelled in the value.
  EXPECT_EQ(s.OnClick.HandlerName, "On_Link_Start");
  TSample other;
  // The result is true although nothing was bound, so a caller has to test the event itself.
  EXPECT_TRUE(SetPropByPath(&handlers, other, "OnClick", TPropValue{std::string("On_Key")}));
  EXPECT_FALSE(other.OnClick);
  EXPECT_TRUE(SetPropByPath(&handlers, other, "OnClick", TPropValue{int64_t{0x401000}}));
  EXPECT_FALSE(other.OnClick);
}

TEST(PublishedTables, InheritedEntriesComeFirst) {
  class TDerived : public TSample {
   public:
    int32_t Extra = 0;
    const TPublishedClass& Published() const override { return DTable(); }
    static const TPublishedClass& DTable() {
      static const TPublishedClass t = TPublishedTable<TDerived>("TDerived", &TSample::Table())
                                           .Ordinal("Extra", &TDerived::Extra)
                                           .Build();
      return t;
    }
  };
  const auto props = TDerived::DTable().Properties();
  // Eight properties come from TSample and one is added. The inherited ones keep their order at
  // the front.
  ASSERT_EQ(props.size(), 9u);
  EXPECT_EQ(props.front()->Name, "Small");
  EXPECT_EQ(props.back()->Name, "Extra");
  EXPECT_TRUE(TDerived::DTable().InheritsFrom("TSample"));
  TDerived d;
  // A property described in the base table can be set on the derived object.
  EXPECT_TRUE(SetPropByPath(nullptr, d, "Number", TPropValue{int64_t{3}}));
  EXPECT_EQ(d.Number, 3);
}

}  // namespace
