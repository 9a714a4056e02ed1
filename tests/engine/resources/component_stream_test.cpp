#include "engine/resources/component_stream.h"

#include <gtest/gtest.h>

#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"
#include "resources_test_support.h"

namespace {

TOneSlide SampleSlide() {
  TOneSlide s;
  s.IDSlide = "Ball";
  s.IDName = 62;
  s.IDCondition = 3;
  s.IDWav = -1;
  s.PatternWidth = 16;
  s.PatternHeight = 300;  // needs 16 bits
  s.BaseRight = 70000;    // needs 32 bits
  s.HTicksPerChange = 255;
  s.StyleHTicks = sh_RandomAnimation;
  s.StyleAniSprite = swOnce;
  s.Type_Ord_Default = -5;
  s.fiInteger = -2147483647 - 1;
  return s;
}

TEST(ComponentStream, SlideRoundTripKeepsEveryProperty) {
  plat::TMemoryStream s;
  const TOneSlide in = SampleSlide();
  WriteComponent(s, in, "Slide1");
  s.SetPosition(0);
  TOneSlide out;
  out.IDSlide = "changed";
  TComponentReader(s).ReadComponent(out);
  EXPECT_EQ(s.Position(), s.Size());
  plat::TMemoryStream a, b;
  WriteComponent(a, in);
  WriteComponent(b, out);
  EXPECT_EQ(a.Data(), b.Data());
  EXPECT_EQ(out.StyleAniSprite, swOnce);
  EXPECT_EQ(out.fiInteger, in.fiInteger);
}

TEST(ComponentStream, WriterUsesTheDocumentedTypeCodes) {
  TGPGeneralObject d;
  d.ProcessingEvents = true;
  d.MaxSpeedUp = 1.5;
  d.MDName = "ball.md";
  plat::TMemoryStream s;
  WriteComponent(s, d, "");
  s.SetPosition(0);
  const TComponentRecord r = TComponentReader(s).ReadRecord();
  EXPECT_EQ(r.ClassName, "TGPGeneralObject");
  ASSERT_EQ(r.Properties.size(), TGPGeneralObject::Table().Properties().size());
  auto find = [&r](const char* name) {
    for (const auto& p : r.Properties)
      if (p.Name == name) return p.Value;
    return TComponentValue{};
  };
  EXPECT_EQ(find("Media").Type, TValueType::vaInt8);
  EXPECT_EQ(find("ProcessingEvents").Type, TValueType::vaTrue);
  EXPECT_EQ(find("ConnectWeapon").Type, TValueType::vaFalse);
  EXPECT_EQ(find("MaxSpeedUp").Type, TValueType::vaDouble);
  EXPECT_EQ(find("MDName").Type, TValueType::vaString);
  EXPECT_EQ(find("MDName").Text, "ball.md");
}

// A component written by hand in the class library's form: extended reals, idents, long
// strings and a flags prefix all read.
TEST(ComponentStream, ReadsTheWholeValueVocabulary) {
  plat::TMemoryStream s;
  le::WriteByte(s, 0xF0);  // flags prefix without flags
  le::WriteByte(s, 11);
  le::WriteBytes(s, "TOneEffects");
  le::WriteByte(s, 0);
  auto prop = [&s](const std::string& name, TValueType t) {
    le::WriteByte(s, static_cast<uint8_t>(name.size()));
    le::WriteBytes(s, name);
    le::WriteByte(s, static_cast<uint8_t>(t));
  };
  prop("fiReal", TValueType::vaExtended);  // 2.5 as an 80-bit real
  le::WriteBytes(s, std::string("\x00\x00\x00\x00\x00\x00\x00\xA0\x00\x40", 10));
  prop("StyleImposition", TValueType::vaIdent);
  le::WriteByte(s, 9);
  le::WriteBytes(s, "siScaling");
  prop("IDClasse", TValueType::vaLString);
  le::WriteLongString(s, "Explosion");
  prop("IDName", TValueType::vaInt16);
  le::WriteInt16(s, 1234);
  prop("fiInteger", TValueType::vaInt64);
  le::WriteInt64(s, -3);
  le::WriteByte(s, 0);
  le::WriteByte(s, 0);
  s.SetPosition(0);
  TOneEffects e;
  TComponentReader(s).ReadComponent(e);
  EXPECT_EQ(e.fiReal, 2.5);
  EXPECT_EQ(e.StyleImposition, siScaling);
  EXPECT_EQ(e.IDClasse, "Explosion");
  EXPECT_EQ(e.IDName, 1234);
  EXPECT_EQ(e.fiInteger, -3);
}

TComponentValue IntValue(TValueType t, int64_t v) {
  TComponentValue value;
  value.Type = t;
  value.Int = v;
  return value;
}

TComponentValue TextValue(TValueType t, std::string text) {
  TComponentValue value;
  value.Type = t;
  value.Text = std::move(text);
  return value;
}

std::string OneProperty(const std::string& name, const TComponentValue& value) {
  TComponentRecord r;
  r.ClassName = "TOneSlide";
  r.Properties.push_back({name, value});
  plat::TMemoryStream s;
  WriteComponentRecord(s, r);
  return s.Data();
}

TEST(ComponentStream, WrongPropertiesAreReadErrors) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unknown property", OneProperty("NoSuchThing", IntValue(TValueType::vaInt8, 1))},
      {"byte out of range", OneProperty("HTicksPerChange", IntValue(TValueType::vaInt16, 300))},
      {"string for an integer", OneProperty("IDName", TextValue(TValueType::vaString, "x"))},
      {"unknown enumeration value",
       OneProperty("StyleHTicks", TextValue(TValueType::vaIdent, "sh_Nope"))},
  };
  for (const auto& c : cases) {
    // A good value first: it must not be set when a later one is refused.
    plat::TMemoryStream in(c.bytes);
    TComponentRecord record = TComponentReader(in).ReadRecord();
    record.Properties.insert(record.Properties.begin(),
                             {"IDSlide", TextValue(TValueType::vaString, "Set")});
    plat::TMemoryStream s;
    WriteComponentRecord(s, record);
    s.SetPosition(0);
    TOneSlide slide;
    EXPECT_THROW(TComponentReader(s).ReadComponent(slide), plat::EReadError) << c.what;
    EXPECT_EQ(slide.IDSlide, "No") << c.what << ": a refused component changes nothing";
  }
}

// Every cut of a stream, and every byte replaced by every interesting value, reads or raises
// EReadError: never a crash, a hang or a huge allocation.
TEST(ComponentStream, DamagedStreamsRaiseReadErrors) {
  plat::TMemoryStream good;
  WriteComponent(good, SampleSlide(), "S");
  const std::string bytes = good.Data();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    plat::TMemoryStream s(bytes.substr(0, cut));
    TOneSlide slide;
    EXPECT_THROW(TComponentReader(s).ReadComponent(slide), plat::EReadError) << cut;
  }
  for (size_t at = 0; at < bytes.size(); ++at)
    for (const uint8_t v : {0x00, 0x01, 0x0C, 0x0E, 0x12, 0xFF}) {
      std::string b = bytes;
      b[at] = static_cast<char>(v);
      plat::TMemoryStream s(b);
      TOneSlide slide;
      try {
        TComponentReader(s).ReadRecord();
        TComponentReader(s).ReadComponent(slide);
      } catch (const plat::EReadError&) {
      }
    }
}

TEST(ComponentStream, DeepNestingIsRefused) {
  plat::TMemoryStream s;
  le::WriteByte(s, 1);
  le::WriteBytes(s, "T");
  le::WriteByte(s, 0);
  le::WriteByte(s, 1);
  le::WriteBytes(s, "P");
  for (int i = 0; i < 100000; ++i) le::WriteByte(s, static_cast<uint8_t>(TValueType::vaList));
  s.SetPosition(0);
  EXPECT_THROW(TComponentReader(s).ReadRecord(), plat::EReadError);
}

TEST(ComponentStream, DescribeGivesReadableText) {
  plat::TMemoryStream s;
  TOneCursor c;
  c.IDClasse = "Arrow's";
  WriteComponent(s, c, "Cur");
  s.SetPosition(0);
  const std::string text = DescribeComponent(TComponentReader(s).ReadRecord());
  EXPECT_NE(text.find("object Cur: TOneCursor\n"), std::string::npos);
  EXPECT_NE(text.find("  IDClasse = 'Arrow''s'\n"), std::string::npos);
  EXPECT_NE(text.find("  IDWav = -1\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}

}  // namespace

namespace {

// A child whose class name is empty could not be told from the end of the child list, so a
// record would not read back as it was written: components must name their class.
TEST(ComponentStream, ComponentsWithoutAClassNameAreRefused) {
  const std::string child("\xF0\x00\x00\x00\x00", 5);  // flags prefix, empty class, no name
  const std::string bytes = std::string("\x01T\x00\x00", 4) + child + std::string("\x00", 1);
  plat::TMemoryStream s(bytes);
  EXPECT_THROW(TComponentReader(s).ReadRecord(), plat::EReadError);
}

}  // namespace

namespace {

// Found by fuzzing: a class name of 240 or more bytes begins with a byte that reads as a
// flags prefix; the writer now puts a prefix in front so the record reads back unchanged.
TEST(ComponentStream, LongClassNamesReadBackAsWritten) {
  TComponentRecord r;
  r.ClassName = std::string(0xFD, 'T');
  r.Name = "n";
  plat::TMemoryStream s;
  WriteComponentRecord(s, r);
  s.SetPosition(0);
  const TComponentRecord back = TComponentReader(s).ReadRecord();
  EXPECT_EQ(back.ClassName, r.ClassName);
  EXPECT_EQ(back.Name, "n");
}

}  // namespace
