/*
 * Exercises TDataStream, which holds a 16-byte stream header followed by records that each carry a
 * 24-byte header of their own. Streams are opened over archive entries, over bytes in memory and
 * over a plain file. Inside an archive the order of calls matters: the test locates the header
 * entry, constructs the stream, locates the record entry, and then reads or writes the record. Bad
 * input is reported through return values of -1 and the Failed flag, not through exceptions.
 */
#include "engine/resources/data_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/resources/archive.h"
#include "resources_test_support.h"

namespace {

// Default values are what the reader must accept: the header bytes that OneRecord lays down by
// hand are opened against this same template.
const TDataStreamHeader kTemplate{};

// The settings layout of the main archive: "Cfg" with the stream header and a record entry of
// exactly the room a record of `size` needs.
std::string SettingsArchive(int32_t size) {
  // The record entry holds the 24-byte record header plus the data, so size 40 reserves 64 bytes.
  // "After" is there to show any byte written past that room.
  TGPResourceBuilder builder;
  builder.AddEntry("Cfg", "DataStream", std::string(16, '\0'));
  builder.AddEntry("Cfg", "GPCfg", std::string(static_cast<size_t>(24 + size), '\0'));
  builder.AddEntry("Cfg", "After", "sentinel");
  return builder.WriteToBytes();
}

// The bytes run 5, 8, 11 up to 122, all different and none zero, so a shifted, missing or
// unwritten byte differs from the zero-filled entry.
std::array<uint8_t, 40> Pattern() {
  std::array<uint8_t, 40> r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 3 + 5);
  return r;
}

TEST(TDataStream, SettingsRoundTripInPlace) {
  auto archive = OpenInMemory(SettingsArchive(40), plat::fmOpenReadWrite);
  const auto record = Pattern();
  {
    // The stream gets an empty file name and the archive, so Locate decides where its header goes.
    // The second Locate moves on to the record entry before the record is written.
    ASSERT_TRUE(archive->Locate("Cfg", "DataStream"));
    TDataStream writer({}, archive.get(), kTemplate, plat::fmCreate);
    ASSERT_FALSE(writer.Failed());
    ASSERT_TRUE(archive->Locate("Cfg", "GPCfg"));
    writer.WriteRecord(record.data(), TDataRecordHeader::ForSize(40));
    EXPECT_FALSE(writer.Failed());
  }
  EXPECT_EQ(archive->ReadString("Cfg", "After"), "");  // the neighbour is still raw bytes
  std::string after(8, '\0');
  archive->ReadBuffer("Cfg", "After", 8, after.data());
  EXPECT_EQ(after, "sentinel");

  ASSERT_TRUE(archive->Locate("Cfg", "DataStream"));
  TDataStream reader({}, archive.get(), kTemplate, plat::fmOpenRead);
  ASSERT_FALSE(reader.Failed());
  ASSERT_TRUE(archive->Locate("Cfg", "GPCfg"));
  TDataRecordHeader header;
  // The return value is the record's ID, not its size. ForSize makes both 40 here; the negative
  // size case in RecordRules has ID 4 and DataSize -4 and tells them apart.
  EXPECT_EQ(reader.ReadRecordHeader(header), 40);
  EXPECT_EQ(header.DataSize, 40);
  EXPECT_EQ(header.CheckFlag, 1);
  // ForSize is given just a size, so the checksum over the data has to be filled in while the
  // record is written.
  EXPECT_EQ(header.Checksum, NameHash16(record.data(), record.size()));
  std::array<uint8_t, 40> back{};
  EXPECT_EQ(reader.ReadRecordData(back.data(), back.size()), 40);
  EXPECT_EQ(back, record);
}

// Builds a stream header followed by one record with the given header fields.
std::string OneRecord(TDataRecordHeader h, const std::string& data) {
  plat::TMemoryStream s;
  le::WriteInt32(s, 16);
  // The explicit length 12 is needed because the text contains zero bytes, which would otherwise
  // end the string after "ZNL". With the four bytes of the size before it, the header comes to 16.
  le::WriteBytes(s, std::string("\x03ZNL\0\0\0\0\0\0\0\0", 12));
  uint8_t raw[TDataRecordHeader::kSize];
  // Serializing the header directly keeps wrong sizes and checksums as given, which is how the
  // tests get damaged records into a stream.
  SerializeRecordHeader(h, raw);
  s.WriteBuffer(raw, sizeof raw);
  le::WriteBytes(s, data);
  return s.Data();
}

// `capacity` is the room the caller claims to have, and `expected` is the result of
// ReadRecordData: the number of bytes, or -1 for a refused record.
struct RecordCase {
  const char* what;
  TDataRecordHeader header;
  std::string data;
  size_t capacity;
  int32_t expected;
};

TEST(TDataStream, RecordRules) {
  const std::string four = "abcd";
  const int32_t sum = NameHash16(four);
  // A flag of 0x100 has a zero low byte, so the checksum 12345 is not compared. The mismatch case
  // flips one bit of the right sum, which is certain to differ. The cut record announces 8 bytes
  // with 4 present and gives capacity 8, so the shortage alone must refuse it.
  const RecordCase cases[] = {
      {"checksummed record", {24, 4, 0, 4, 1, sum}, four, 4, 4},
      {"no check flag: any checksum", {24, 4, 0, 4, 0, 12345}, four, 4, 4},
      {"only the low byte of the flag counts", {24, 4, 0, 4, 0x100, 12345}, four, 4, 4},
      {"checksum mismatch", {24, 4, 0, 4, 1, sum ^ 1}, four, 4, -1},
      {"size 0 with check flag has checksum 0", {24, 0, 0, 0, 1, 0}, "", 4, 0},
      {"data cut short", {24, 8, 0, 8, 0, 0}, four, 8, -1},
      {"larger than the caller's record", {24, 4, 0, 4, 1, sum}, four, 2, -1},
      {"negative size", {24, 4, 0, -4, 0, 0}, four, 4, -1},
  };
  for (const auto& c : cases) {
    plat::TMemoryStream s(OneRecord(c.header, c.data));
    TDataStream stream(s, kTemplate, plat::fmOpenRead);
    TDataRecordHeader h;
    // Reading the header succeeds even for the records refused later; sizes and checksum are
    // judged when the data is read.
    ASSERT_EQ(stream.ReadRecordHeader(h), c.header.ID) << c.what;
    std::string out(8, '#');
    EXPECT_EQ(stream.ReadRecordData(out.data(), c.capacity), c.expected) << c.what;
    if (c.expected < 0) {
      EXPECT_EQ(out, std::string(8, '#')) << c.what << ": a failed read leaves the record alone";
      EXPECT_TRUE(stream.Failed());
    }
  }
}

TEST(TDataStream, TwentyThreeBytesLeftFailsForGood) {
  std::string b = OneRecord({24, 4, 0, 4, 0, 0}, "abcd");
  // The stream header is whole, but the record header has 23 of its 24 bytes.
  plat::TMemoryStream s(b.substr(0, 16 + 23));
  TDataStream stream(s, kTemplate, plat::fmOpenRead);
  ASSERT_FALSE(stream.Failed());
  TDataRecordHeader h;
  EXPECT_EQ(stream.ReadRecordHeader(h), -1);
  // From position 0 there are 39 bytes ahead, more than a record header needs, so the second -1
  // can come just from the remembered failure.
  s.SetPosition(0);
  EXPECT_EQ(stream.ReadRecordHeader(h), -1);  // failure sticks
}

TEST(TDataStream, HeaderSizeOtherThan24Fails) {
  plat::TMemoryStream s(OneRecord({23, 4, 0, 4, 0, 0}, "abcd"));
  TDataStream stream(s, kTemplate, plat::fmOpenRead);
  TDataRecordHeader h;
  EXPECT_EQ(stream.ReadRecordHeader(h), -1);
  EXPECT_TRUE(stream.Failed());
}

TEST(TDataStream, BadStreamHeaderFailsEveryRead) {
  std::string b = OneRecord({24, 4, 0, 4, 0, 0}, "abcd");
  // Byte 0 is the low byte of the little-endian header size, which turns 16 into 17.
  b[0] = 17;
  plat::TMemoryStream s(b);
  TDataStream stream(s, kTemplate, plat::fmOpenRead);
  EXPECT_TRUE(stream.Failed());
  TDataRecordHeader h;
  EXPECT_EQ(stream.ReadRecordHeader(h), -1);
  char d[4];
  EXPECT_EQ(stream.ReadRecordData(d, 4), -1);
}

TEST(TDataStream, MissingFileFailsWithoutThrowing) {
  TempDir dir;
  TDataStream stream(dir.Path("none.dat"), nullptr, kTemplate, plat::fmOpenRead);
  EXPECT_TRUE(stream.Failed());
}

TEST(TDataStream, StandaloneFileRoundTrip) {
  TempDir dir;
  const auto record = Pattern();
  {
    // With no archive the stream works on the named file. The inner scope ends the writer before
    // the reader opens the same file.
    TDataStream writer(dir.Path("cfg.dat"), nullptr, kTemplate, plat::fmCreate);
    writer.WriteRecord(record.data(), TDataRecordHeader::ForSize(40));
    ASSERT_FALSE(writer.Failed());
  }
  TDataStream reader(dir.Path("cfg.dat"), nullptr, kTemplate, plat::fmOpenRead);
  TDataRecordHeader h;
  ASSERT_EQ(reader.ReadRecordHeader(h), 40);
  std::array<uint8_t, 40> back{};
  EXPECT_EQ(reader.ReadRecordData(back.data(), back.size()), 40);
  EXPECT_EQ(back, record);
}

// A record larger than its entry would overwrite the next entry: refused, nothing written.
TEST(TDataStream, WriteLargerThanTheEntryIsRefused) {
  // The entry has room for 24 + 36 = 60 bytes while the record needs 24 + 40 = 64, so an unchecked
  // write would run four bytes over.
  const std::string original = SettingsArchive(36);
  auto archive = OpenInMemory(original, plat::fmOpenReadWrite);
  ASSERT_TRUE(archive->Locate("Cfg", "DataStream"));
  TDataStream writer({}, archive.get(), kTemplate, plat::fmCreate);
  ASSERT_TRUE(archive->Locate("Cfg", "GPCfg"));
  const auto record = Pattern();
  writer.WriteRecord(record.data(), TDataRecordHeader::ForSize(40));
  EXPECT_TRUE(writer.Failed());
  std::string after(8, '\0');
  archive->ReadBuffer("Cfg", "After", 8, after.data());
  EXPECT_EQ(after, "sentinel");
}

}  // namespace
