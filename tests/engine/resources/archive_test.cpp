/*
 * Checks the archive format from both sides: TGPResourceBuilder and CreateSaveFile write archives,
 * TGPResource reads and patches them, and several tests damage the bytes in between. A 16-byte
 * header with the directory's length and checksum comes first, then a top directory of groups, a
 * sub-directory for each group and the entry data. Names are found through hash buckets, and a
 * directory item stores an offset but no size, so an entry's room ends where the next one begins
 * or the file ends. A damaged sub-directory shows only when its group is asked for, so Status can
 * drop to -1 after a good open.
 */
#include "engine/resources/archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/resources/binary_io.h"
#include "engine/resources/save_file.h"
#include "platform/files.h"
#include "platform/string_list.h"
#include "resources_test_support.h"

namespace {

TEST(NameHash, MatchesTheRotateAndXorDefinition) {
  EXPECT_EQ(NameHash16("abc"), 0x8822);
  // 34 is 0x22, the low byte of the hash 0x8822.
  EXPECT_EQ(ArchiveBucket("abc"), 34);
  EXPECT_EQ(NameHash16(""), 0);
  EXPECT_EQ(ArchiveBucket(""), 0);
}

TEST(NameHash, BucketsOfTheSaveArchiveNames) {
  EXPECT_EQ(ArchiveBucket("Save_User"), 28);
  EXPECT_EQ(ArchiveBucket("Save_BMP"), 14);
  // Directory items are stored in bucket order. Sorting these values gives the slots 2, 3, 0, 1,
  // 6, 4, 5, the order the layout test expects.
  const int expected[] = {250, 251, 248, 249, 254, 255, 252};
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(ArchiveBucket(SaveEntryName(k)), expected[k]) << k;
}

// The save archive is the one archive whose bytes callers and older saves rely on exactly.
TEST(SaveFile, EmptySaveArchiveHasTheExactLayout) {
  TempDir dir;
  const std::string file = dir.Path("Save.gpr");
  CreateSaveFile(file, 6, true);
  const std::string b = plat::ReadFile(file);
  const std::string preview = BlankSavePreview();
  ASSERT_EQ(preview.size(), 14u + 40u + 1024u + 160u * 120u);
  // 2449 = 16 header + 305 directory + 7 * 304 for the save records. Seven previews of 20278 bytes
  // follow, which makes 144395 in all.
  ASSERT_EQ(b.size(), 2449u + 7u * preview.size());

  // Header.
  EXPECT_EQ(GetI32(b, 0), 16);
  EXPECT_EQ(b.substr(4, 4), std::string("\x03GPR", 4));
  // 305 = 45 for the top directory + 2 * 130 for the sub-directories. The checksum covers just
  // these bytes, so entry data can be rewritten in place without updating the header.
  EXPECT_EQ(GetI32(b, 8), 305);
  EXPECT_EQ(GetI32(b, 12), NameHash16(b.substr(16, 305)));

  // Top directory: Save_BMP (bucket 14) then Save_User (bucket 28).
  EXPECT_EQ(GetI32(b, 16), 2);
  EXPECT_EQ(GetI32(b, 20), 8);
  EXPECT_EQ(b.substr(24, 8), "Save_BMP");
  // The top directory ends at 61: 16 header + 4 count + 20 for Save_BMP + 21 for Save_User. The 0
  // behind each offset is the number of further items in the same bucket.
  EXPECT_EQ(GetI32(b, 32), 61);
  EXPECT_EQ(GetI32(b, 36), 0);
  EXPECT_EQ(GetI32(b, 40), 9);
  EXPECT_EQ(b.substr(44, 9), "Save_User");
  EXPECT_EQ(GetI32(b, 53), 191);
  EXPECT_EQ(GetI32(b, 57), 0);

  // Sub-directories: entries in bucket order of the numbers 2, 3, 0, 1, 6, 4, 5.
  const int order[] = {2, 3, 0, 1, 6, 4, 5};
  for (const int sub : {61, 191}) {
    EXPECT_EQ(GetI32(b, static_cast<size_t>(sub)), 7);
    // An item takes 18 bytes: name length 4, name 6, offset 4, follower count 4. A sub-directory
    // is thus 4 + 7 * 18 = 130 bytes long, which puts the second at 61 + 130 = 191 and the data at
    // 191 + 130 = 321.
    size_t at = static_cast<size_t>(sub) + 4;
    for (const int k : order) {
      EXPECT_EQ(GetI32(b, at), 6);
      EXPECT_EQ(b.substr(at + 4, 6), SaveEntryName(k));
      const int32_t offset = GetI32(b, at + 10);
      // Data lies in slot order although the items are in bucket order: record Save_3 is at 321 +
      // 304 * 3 = 1233. The records also come before the previews, the reverse of their
      // sub-directories.
      if (sub == 191)
        EXPECT_EQ(offset, 321 + 304 * k);
      else
        EXPECT_EQ(offset, 2449 + static_cast<int32_t>(preview.size()) * k);
      EXPECT_EQ(GetI32(b, at + 14), 0);
      at += 18;
    }
    EXPECT_EQ(at, static_cast<size_t>(sub) + 130);
  }
  // Data: seven zero records, then seven previews.
  EXPECT_EQ(b.substr(321, 7 * 304), std::string(7 * 304, '\0'));
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(b.substr(2449 + preview.size() * static_cast<size_t>(k), preview.size()), preview);
}

TEST(SaveFile, PreviewIsAn8BitBitmapOfPureRed) {
  const std::string p = BlankSavePreview();
  EXPECT_EQ(p.substr(0, 2), "BM");
  EXPECT_EQ(GetI32(p, 2), static_cast<int32_t>(p.size()));
  EXPECT_EQ(GetI32(p, 18), 160);
  EXPECT_EQ(GetI32(p, 22), 120);
  EXPECT_EQ(p[28], 8);
  // Palette entry 255 (blue, green, red) is pure red, and every pixel uses it.
  EXPECT_EQ(p.substr(54 + 255 * 4, 3), std::string("\x00\x00\xFF", 3));
  // A row of 160 one-byte pixels is already a multiple of 4, so the rows have no padding between
  // them.
  EXPECT_EQ(p.substr(54 + 1024), std::string(160 * 120, '\xFF'));
}

TEST(SaveFile, ForceDecidesWhetherAnExistingFileIsReplaced) {
  TempDir dir;
  const std::string file = dir.Path("Save.gpr");
  plat::WriteFile(file, "keep me");
  // Without force an existing file is kept even when it is no archive at all.
  CreateSaveFile(file, 6, false);
  EXPECT_EQ(plat::ReadFile(file), "keep me");
  CreateSaveFile(file, 6, true);
  TGPResource archive(file, plat::fmOpenRead);
  EXPECT_EQ(archive.Status, 0);
  for (int k = 0; k <= 6; ++k) {
    EXPECT_TRUE(archive.Locate(kSaveUserGroup, SaveEntryName(k)));
    EXPECT_TRUE(archive.Locate(kSaveBmpGroup, SaveEntryName(k)));
  }
  EXPECT_FALSE(archive.Locate(kSaveUserGroup, SaveEntryName(7)));
}

TEST(SaveFile, SlotsReadAndWriteInPlaceAndMissingSlotsGiveZeros) {
  TempDir dir;
  const std::string file = dir.Path("Save.gpr");
  CreateSaveFile(file, 6, true);
  const int64_t size = plat::FileSize(file);
  {
    TGPResource archive(file, plat::fmOpenReadWrite);
    uint8_t record[TGPResource::kSaveRecordSize];
    // The step of 7 makes neighbouring bytes differ, so a shifted copy would show. Values wrap at
    // 256: i = 37 gives 260, stored as 4.
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);
    EXPECT_TRUE(archive.WriteSaveRecord(kSaveUserGroup, "Save_3", record));
    EXPECT_FALSE(archive.WriteSaveRecord(kSaveUserGroup, "Save_9", record));
  }
  // Slots are overwritten in place and a missing one is not created, so the length must stay the
  // same. The inner scope ends the writing archive before the file is opened again.
  EXPECT_EQ(plat::FileSize(file), size);
  TGPResource archive(file, plat::fmOpenRead);
  uint8_t back[TGPResource::kSaveRecordSize];
  ASSERT_TRUE(archive.ReadSaveRecord(kSaveUserGroup, "Save_3", back));
  for (size_t i = 0; i < sizeof back; ++i) ASSERT_EQ(back[i], static_cast<uint8_t>(i * 7 + 1));
  ASSERT_TRUE(archive.ReadSaveRecord(kSaveUserGroup, "Save_2", back));
  EXPECT_EQ(back[0], 0);
  // The 0xAA fill proves that a failed ReadSaveRecord clears the whole record itself. ReadBuffer
  // differs: it leaves the buffer alone when the entry is missing.
  std::memset(back, 0xAA, sizeof back);
  EXPECT_FALSE(archive.ReadSaveRecord(kSaveUserGroup, "Save_7", back));
  for (const uint8_t v : back) ASSERT_EQ(v, 0);
}

// In-place writes never reach into the next entry, even when the caller's data is larger.
TEST(TGPResource, InPlaceWritesAreBoundedByTheEntrysRoom) {
  TGPResourceBuilder builder;
  builder.AddEntry("Save_User", "Save_0", std::string(100, 'a'));  // smaller than a save record
  builder.AddEntry("Save_User", "Save_1", std::string(304, 'b'));
  auto archive = OpenInMemory(builder.WriteToBytes(), plat::fmOpenReadWrite);
  ASSERT_EQ(archive->Status, 0);
  const uint8_t record[TGPResource::kSaveRecordSize] = {1};
  // Save_1 starts 100 bytes after Save_0, too soon for a 304-byte record, so the write is refused
  // whole instead of being cut short.
  EXPECT_FALSE(archive->WriteSaveRecord("Save_User", "Save_0", record));
  EXPECT_TRUE(
      archive->WriteSaveRecord("Save_User", "Save_1", record));  // the last entry: room to the end
  // Read as a string, the entry would start with the length 0x61616161, far more than the file
  // holds.
  EXPECT_EQ(archive->ReadString("Save_User", "Save_0"), "");     // untouched 'a's are no string
  std::string first(100, '\0');
  ASSERT_TRUE(archive->ReadBuffer("Save_User", "Save_0", first.size(), first.data()));
  EXPECT_EQ(first, std::string(100, 'a'));
  // Data that fills the room exactly is still accepted.
  EXPECT_TRUE(archive->WriteEntryData("Save_User", "Save_0", std::string(100, 'c').data(), 100));
}

TEST(TGPResource, BuilderRoundTripOfTypedEntries) {
  TGPResourceBuilder builder;
  // The builder stores raw bytes, so typed values are first written in the form the readers
  // expect: text behind a 4-byte length, an integer as 4 bytes.
  plat::TMemoryStream text;
  le::WriteLongString(text, "hello");
  builder.AddEntry("Strings", "Greeting", text.Data());
  plat::TMemoryStream number;
  le::WriteInt32(number, -42);
  builder.AddEntry("Cfg", "Number", number.Data());
  builder.AddGroup("Empty");
  auto archive = OpenInMemory(builder.WriteToBytes());
  ASSERT_EQ(archive->Status, 0);
  EXPECT_EQ(archive->ReadString("Strings", "Greeting"), "hello");
  EXPECT_EQ(archive->ReadInteger("Cfg", "Number"), -42);
  EXPECT_TRUE(archive->LocateDotted("Strings.Greeting"));
  EXPECT_NE(archive->GetGroup("Empty"), nullptr);
  // Missing things answer with neutral results.
  EXPECT_EQ(archive->ReadString("Strings", "Nope"), "");
  EXPECT_EQ(archive->ReadInteger("Nope", "Number"), 0);
  EXPECT_EQ(archive->GetGroup("Nope"), nullptr);
}

TEST(TGPResource, LookupUsesTheStoredLetterCase) {
  TGPResourceBuilder builder;
  builder.AddEntry("Strings", "Item", "x");
  auto archive = OpenInMemory(builder.WriteToBytes());
  // The two spellings must fall into different buckets, so that the lower-case lookup searches a
  // chain which does not hold the group.
  ASSERT_NE(ArchiveBucket("Strings"), ArchiveBucket("strings"));
  EXPECT_NE(archive->GetGroup("Strings"), nullptr);
  EXPECT_EQ(archive->GetGroup("strings"), nullptr);
}

TEST(TGPResource, EmptyNameLivesInBucketZero) {
  TGPResourceBuilder builder;
  builder.AddEntry("G", "", "data");
  auto archive = OpenInMemory(builder.WriteToBytes());
  auto* group = archive->GetGroup("G");
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->Bucket(0), nullptr);
  EXPECT_TRUE(archive->Locate("G", ""));
}

// Finds two different names of the same bucket.
std::pair<std::string, std::string> SameBucketPair() {
  // Every name tried starts with G, so an empty result can only mean that no pair was found; the
  // caller asserts against that.
  for (int i = 0; i < 1000; ++i)
    for (int j = i + 1; j < 1000; ++j) {
      const std::string a = "G" + std::to_string(i), b = "G" + std::to_string(j);
      if (ArchiveBucket(a) == ArchiveBucket(b)) return {a, b};
    }
  return {};
}

TEST(TGPResource, GroupsSharingABucketEachGetTheirSubDirectory) {
  const auto [a, b] = SameBucketPair();
  ASSERT_FALSE(a.empty());
  TGPResourceBuilder builder;
  // Both groups hold an entry of the same name, so a mix-up of their sub-directories would show as
  // the wrong four letters.
  builder.AddEntry(a, "x", "AAAA");
  builder.AddEntry(b, "x", "BBBB");
  auto archive = OpenInMemory(builder.WriteToBytes());
  ASSERT_EQ(archive->Status, 0);
  std::string va(4, '\0'), vb(4, '\0');
  ASSERT_TRUE(archive->ReadBuffer(a, "x", 4, va.data()));
  ASSERT_TRUE(archive->ReadBuffer(b, "x", 4, vb.data()));
  EXPECT_EQ(va, "AAAA");
  EXPECT_EQ(vb, "BBBB");
}

TEST(TGPHashCollection, NewItemsHeadTheirChainAndSetOffsetOnMissingIsTrue) {
  TGPHashCollection dir;
  dir.Add("Same").Offset = 1;
  dir.Add("SAME").Offset = 2;  // another bucket, probably
  dir.Add("Same").Offset = 3;
  EXPECT_EQ(dir.GetOffset("Same"), 3);  // the later of two equal names is found first
  // Setting the offset of a missing name reports success but adds no item, so the lookup still
  // gives -1.
  EXPECT_TRUE(dir.SetOffset("Missing", 9));
  EXPECT_EQ(dir.GetOffset("Missing"), -1);
  auto& item = dir.Add("Old");
  // Renaming must put the item into the chain of its new name, or Find would look in the wrong
  // bucket. The item keeps its address, so the reference from Add stays usable.
  item.SetName("New");
  EXPECT_EQ(dir.Find("Old"), nullptr);
  EXPECT_EQ(dir.Find("New"), &item);
}

TEST(TGPResource, ReadBufferZeroFillsWhatTheFileCannotGive) {
  TGPResourceBuilder builder;
  builder.AddEntry("G", "tail", "xy");
  auto archive = OpenInMemory(builder.WriteToBytes());
  char buffer[6];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(archive->ReadBuffer("G", "missing", sizeof buffer, buffer));
  EXPECT_EQ(std::string(buffer, 6), "######");
  // The entry is the last data in the file: 2 bytes come from it, the other 4 are zeroed, and the
  // call still succeeds.
  ASSERT_TRUE(archive->ReadBuffer("G", "tail", sizeof buffer, buffer));
  EXPECT_EQ(std::string(buffer, 6), std::string("xy\0\0\0\0", 6));
}

// ---- damaged archives ----

TEST(TGPResource, SixteenByteFileOpensWithStatusOne) {
  // The header is whole but gives a directory length of 0. That is status 1, the same as for a
  // newly created archive, and not the -1 of a damaged one.
  std::string b = std::string("\x10\0\0\0\x03GPR", 8) + std::string(8, '\0');
  EXPECT_EQ(OpenInMemory(b)->Status, 1);
}

TEST(TGPResource, CreatedArchiveHasStatusOne) {
  TGPResource created(std::make_unique<plat::TMemoryStream>(), plat::fmCreate);
  EXPECT_EQ(created.Status, 1);
}

// Gives a hand-built archive a matching header. Everything behind the first 16 bytes counts as
// directory, so this suits only bytes without entry data. The hash starts at byte 16, so filling
// in the two header fields does not change it.
std::string WithHeaderChecksum(std::string b) {
  const int32_t length = static_cast<int32_t>(b.size()) - 16;
  le::PutInt32(reinterpret_cast<uint8_t*>(b.data()) + 8, length);
  le::PutInt32(reinterpret_cast<uint8_t*>(b.data()) + 12, NameHash16(b.substr(16)));
  return b;
}

TEST(TGPResource, BadHeadersAndChainsGiveStatusMinusOne) {
  TGPResourceBuilder builder;
  builder.AddEntry("Group", "Entry", "data");
  const std::string good = builder.WriteToBytes();
  ASSERT_EQ(OpenInMemory(good)->Status, 0);

  std::string badMagic = good;
  badMagic[4] = 4;
  EXPECT_EQ(OpenInMemory(badMagic)->Status, -1);

  std::string badChecksum = good;
  // Byte 24 is the 'G' of "Group": 16 header + 4 count + 4 name length.
  badChecksum[24] ^= 0x01;  // a byte inside the top directory
  EXPECT_EQ(OpenInMemory(badChecksum)->Status, -1);

  std::string tooLong = good;
  le::PutInt32(reinterpret_cast<uint8_t*>(tooLong.data()) + 8, 1 << 30);
  EXPECT_EQ(OpenInMemory(tooLong)->Status, -1);

  // One chain whose head claims 65536 followers.
  plat::TMemoryStream dir;
  le::WriteInt32(dir, 16);
  le::WriteBytes(dir, std::string("\x03GPR", 4));
  // Length and checksum are 0 for now and are set by WithHeaderChecksum. A wrong checksum alone
  // would give -1 and leave the chain untested.
  le::WriteInt32(dir, 0);
  le::WriteInt32(dir, 0);
  le::WriteInt32(dir, 1);
  le::WriteLongString(dir, "G");
  le::WriteInt32(dir, 0);
  le::WriteInt32(dir, 65536);
  // These 64 bytes cannot hold 65536 items, so reading the chain must end in a refusal and not run
  // past the file.
  le::WriteBytes(dir, std::string(64, '\0'));
  EXPECT_EQ(OpenInMemory(WithHeaderChecksum(dir.Data()))->Status, -1);

  // A name length beyond the file.
  plat::TMemoryStream huge;
  le::WriteInt32(huge, 16);
  le::WriteBytes(huge, std::string("\x03GPR", 4));
  le::WriteInt32(huge, 0);
  le::WriteInt32(huge, 0);
  le::WriteInt32(huge, 1);
  le::WriteInt32(huge, 0x7FFFFFFF);
  le::WriteBytes(huge, "abc");
  EXPECT_EQ(OpenInMemory(WithHeaderChecksum(huge.Data()))->Status, -1);
}

TEST(TGPResource, DamagedSubDirectoryMarksTheArchiveDamaged) {
  TGPResourceBuilder builder;
  builder.AddEntry("Group", "Entry", "data");
  std::string b = builder.WriteToBytes();
  // The group's offset field follows the chain count, the name length and "Group".
  auto* raw = reinterpret_cast<uint8_t*>(b.data());
  ASSERT_EQ(b.substr(24, 5), "Group");
  // The field is at 24 + 5 = 29, and 1 << 24 = 16777216 lies far beyond the file. The checksum is
  // then redone over the directory only, without the entry data, so the open succeeds and GetGroup
  // is the call that meets the damage.
  le::PutInt32(raw + 29, 1 << 24);
  const int32_t dirLength = GetI32(b, 8);
  le::PutInt32(raw + 12, NameHash16(b.substr(16, static_cast<size_t>(dirLength))));
  auto damaged = OpenInMemory(b);
  ASSERT_EQ(damaged->Status, 0);
  EXPECT_EQ(damaged->GetGroup("Group"), nullptr);
  EXPECT_EQ(damaged->Status, -1);
  EXPECT_FALSE(damaged->Locate("Group", "Entry"));
}

// Every cut of a good archive opens or fails cleanly, and lookups stay inside the file.
TEST(TGPResource, TruncatedArchivesNeverCrash) {
  TGPResourceBuilder builder;
  for (int g = 0; g < 3; ++g)
    for (int e = 0; e < 4; ++e)
      builder.AddEntry("Group" + std::to_string(g), "E" + std::to_string(e), "payload");
  const std::string good = builder.WriteToBytes();
  // The results of the reads are ignored, since they only have to return. Status must be nonzero
  // while the cut falls inside the header or directory; a later cut loses nothing but entry data,
  // and there the status is left open.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    auto archive = OpenInMemory(good.substr(0, cut));
    for (int g = 0; g < 3; ++g) {
      char buf[7];
      archive->ReadBuffer("Group" + std::to_string(g), "E1", sizeof buf, buf);
      archive->ReadString("Group" + std::to_string(g), "E2");
    }
    if (cut < 16 + static_cast<size_t>(GetI32(good, 8))) {
      EXPECT_NE(archive->Status, 0) << cut;
    }
  }
}

TEST(ReadStringList, SplitsTheStoredTextIntoLines) {
  plat::TMemoryStream s;
  // Both CR LF and a lone LF end a line, and the last line needs no ending.
  le::WriteLongString(s, "one\r\ntwo\nthree");
  s.SetPosition(0);
  plat::TStringList list;
  EXPECT_TRUE(ReadStringList(s, list));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2], "three");
}

}  // namespace

#include "engine/media/image_loader.h"

namespace {

TEST(TGPResource, PreviewsReadAsBitmapsAndOversizeReplacementsAreRefused) {
  TempDir dir;
  const std::string file = dir.Path("Save.gpr");
  CreateSaveFile(file, 6, true);
  TGPResource archive(file, plat::fmOpenReadWrite);
  std::unique_ptr<TGPBitmap> bitmap;
  EXPECT_EQ(archive.ReadBitmap(kSaveBmpGroup, "Save_6", bitmap), 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 160);
  EXPECT_EQ(bitmap->Height(), 120);
  const uint32_t red = bitmap->Pixel(0, 0);
  EXPECT_EQ(bitmap->Pixel(159, 119), red);
  // Code 3 stands for a missing entry as well as for one whose bytes are no bitmap.
  EXPECT_EQ(archive.ReadBitmap(kSaveBmpGroup, "Save_9", bitmap), 3);
  EXPECT_EQ(archive.ReadBitmap(kSaveUserGroup, "Save_0", bitmap), 3);  // zeros are no picture

  // A 24-bit image of the same size is larger than the slot: refused, the file stays whole.
  const int64_t size = archive.Size();
  std::unique_ptr<TGPBitmap> full;
  archive.ReadBitmap(kSaveBmpGroup, "Save_0", full);
  ASSERT_NE(full, nullptr);
  // 160 * 120 pixels of 3 bytes are 57600, against a slot of 20278. Save_3 has Save_4 right behind
  // it, which is read again below; Save_6 is the last slot, where an oversize write would lengthen
  // the file, hence the size check.
  EXPECT_FALSE(archive.WriteBitmap(kSaveBmpGroup, "Save_3", *full));
  EXPECT_FALSE(archive.WriteBitmap(kSaveBmpGroup, "Save_6", *full));
  EXPECT_EQ(archive.Size(), size);
  std::unique_ptr<TGPBitmap> again;
  EXPECT_EQ(archive.ReadBitmap(kSaveBmpGroup, "Save_4", again), 0);
}

}  // namespace

namespace {

TEST(TGPResource, EntryViewsEndWhereTheNextEntryBegins) {
  TGPResourceBuilder builder;
  builder.AddEntry("G", "first", "12345");
  builder.AddEntry("G", "second", "abc");
  auto archive = OpenInMemory(builder.WriteToBytes());
  auto first = archive->OpenEntry("G", "first");
  ASSERT_NE(first, nullptr);
  // The view of "first" ends where "second" begins, 5 bytes on, and "second" ends with the file.
  // Reading at the end gives 0 bytes.
  EXPECT_EQ(first->Size(), 5);
  char buf[16] = {};
  EXPECT_EQ(first->Read(buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "12345");
  EXPECT_EQ(first->Read(buf, 1), 0);
  // Positions count from the start of the entry, so 3 leaves 5 - 3 = 2 bytes.
  first->SetPosition(3);
  EXPECT_EQ(first->Read(buf, sizeof buf), 2);
  EXPECT_EQ(first->Write("x", 1), 0);  // views are read-only
  auto second = archive->OpenEntry("G", "second");
  EXPECT_EQ(second->Size(), 3);
  EXPECT_EQ(archive->OpenEntry("G", "third"), nullptr);
}

}  // namespace

namespace {

TEST(TGPResource, EntriesPointingIntoTheDirectoryAreNeverWritten) {
  TGPResourceBuilder builder;
  builder.AddEntry("G", "bad", std::string(304, 'x'));
  std::string b = builder.WriteToBytes();
  // Point the entry at offset 20, inside the top directory, and keep the checksum right.
  const auto archive = OpenInMemory(b);
  const int32_t sub = archive->Directory().Find("G")->Offset;
  // The entry's offset field follows the sub-directory's count (4), the name length (4) and "bad"
  // (3).
  le::PutInt32(reinterpret_cast<uint8_t*>(b.data()) + sub + 4 + 4 + 3, 20);
  le::PutInt32(reinterpret_cast<uint8_t*>(b.data()) + 12,
               NameHash16(b.substr(16, static_cast<size_t>(GetI32(b, 8)))));
  auto damaged = OpenInMemory(b, plat::fmOpenReadWrite);
  ASSERT_EQ(damaged->Status, 0);
  // Offset 20 holds the length of the group's name. Writing there would spoil the directory, so
  // the call must refuse although the open gave status 0.
  EXPECT_FALSE(damaged->WriteEntryData("G", "bad", "rrrr", 4));
  // Opening the resulting bytes tests the checksum again, so status 0 shows that the directory was
  // not changed.
  auto again = OpenInMemory(static_cast<plat::TMemoryStream&>(damaged->Inner()).Data());
  EXPECT_EQ(again->Status, 0);
}

}  // namespace
