/*
 * Writes a sample level set and reads it back through TLevelStream, from an archive entry, a
 * TMissionStream over memory, or a file. Opening the stream reads the header, the game record and
 * the table of levels; LoadLevel then fetches a single level record by its index in that table. A
 * refused header leaves a status of -1 and no levels, while later damage raises an exception. The
 * last tests cut and overwrite the bytes of a good set to check that nothing worse than such an
 * exception happens.
 */
#include "engine/resources/level_stream.h"

#include <gtest/gtest.h>

#include "platform/cp1251.h"
#include "platform/files.h"
#include "resources_test_support.h"

namespace {

// Fills the object with mostly distinct values, so that two fields swapped between writer and
// reader show up. SizeWeapon 2 matches the two lines of IDWeapon.
TGPGObj Brick(int32_t x, int32_t y) {
  TGPGObj o(12);
  o.Media = 1;
  o.CPBMoving = 2;
  o.TicksPerRotate = 3;
  o.ProcessingEvents = 1;
  o.MDName = "brick.md";
  o.MaxSpeed = 600;
  o.MaxSpeedUp = 3.0;
  o.ConnectWeapon = 1;
  o.CurrentWeapon = 1;
  o.SizeWeapon = 2;
  o.IDWeapon = "3\r\n5";
  o.DefaultSlide = 2;
  o.Toughness = 5;
  o.Rotate = 1;
  o.PriceForDeath = 50;
  o.MinDamage = 1;
  o.MaxDamage = 4;
  o.AddParamInt1 = 11;
  o.AddParamInt2 = 22;
  o.AddParamInt3 = 33;
  o.X = x;
  o.Y = y;
  o.ExtraA = 7;
  o.ExtraB = 8;
  o.AnimationRow = 3;
  o.DefaultOrder = 15;
  o.ExtraC = 9;
  o.ExtraD = 10;
  o.BehaviourParam = 0x10002;
  o.Weight = 4;
  o.Visible = 0;
  o.MinSpeed = 300;
  return o;
}

// Builds three levels whose numbers differ on purpose: level k has key 100 + k, flag k + 1 and tag
// k. A test can therefore tell whether a value came from the key, the table entry or the record.
TLevelSet SampleSet() {
  TLevelSet set;
  set.Header.SetClassArchiveName("Classes.gpr");
  set.GameRecord.Name = "Sample set";
  set.GameRecord.InterfaceFromScript = 1;
  set.GameRecord.MapOriginX = 10;
  set.GameRecord.FieldWidth = 640;
  set.GameRecord.FieldHeight = 576;
  THierarchyOfInterface panel;
  panel.IDClass = 200;
  panel.Name = "Score";
  panel.NodeValues = {1, 2, 3, 4, 5, 6};
  // A panel with a child makes the reader follow the hierarchy down one level, not just along the
  // list.
  panel.Children.push_back(THierarchyOfInterface{201, {}, "Digits", {}});
  set.GameRecord.Panels.push_back(panel);
  set.GameRecord.Lines = {"line one", "line two"};
  set.Identification.TextA = "id";
  set.Identification.ValueB = 77;
  for (int k = 0; k < 3; ++k) {
    TLevelSet::Level level;
    level.Key = 100 + k;
    level.Flag = static_cast<uint8_t>(k + 1);
    auto& r = level.Record;
    r.Tag = k;
    // The last value depends on k, giving 1.5, 2.5 and 3.5, so reading the wrong level's record is
    // noticed.
    r.DifficultyPairs = {1.0, 1.1, 1.2, 1.3, 1.4, 1.5 + k};
    r.PrizeChance = 20;
    r.SpawnChance = 5;
    r.NationTwoLimit = 3;
    // Level k gets k + 1 objects, which also makes the records differ in length. Level 2 has
    // bricks at x = 0, 64 and 128, with y = 64.
    for (int i = 0; i <= k; ++i) *r.Nations.GetNation(0).NewObject(12) = Brick(64 * i, 32 * k);
    *r.Nations.GetNation(4).NewObject(62) = Brick(1, 2);
    r.TextA = "A";
    r.TextC = "CCC";
    r.Elements = {{3, 4}, {5, 6}};
    r.NationFourLimit = 2;
    r.BaseLineY = 560;
    r.NationFiveLimit = 6;
    r.LimitA = 7;
    r.LimitB = 8;
    r.LimitC = 9;
    set.Levels.push_back(std::move(level));
  }
  return set;
}

// A level set inside an ".LV" archive, after another entry so that offsets must be absolute.
std::string LevelArchive(const TLevelSet& set) {
  // An offset counted from the start of the entry would land at least 1000 bytes too early, inside
  // or before the padding.
  TGPResourceBuilder builder;
  builder.AddEntry("Strings", "Padding", std::string(1000, 'p'));
  builder.AddEntryWriter("Subjects", "Subject",
                         [&set](plat::TStream& s) { WriteLevelSet(s, set); });
  return builder.WriteToBytes();
}

// Uses EXPECT and not ASSERT, so one run lists every compared field that differs. Fields not named
// here are not compared; add a line for a new field that must survive the round trip.
void ExpectSameObject(const TGPGObj& a, const TGPGObj& b) {
  EXPECT_EQ(a.IDClass, b.IDClass);
  EXPECT_EQ(a.MDName, b.MDName);
  EXPECT_EQ(a.IDWeapon, b.IDWeapon);
  EXPECT_EQ(a.MaxSpeedUp, b.MaxSpeedUp);
  EXPECT_EQ(a.X, b.X);
  EXPECT_EQ(a.Y, b.Y);
  EXPECT_EQ(a.BehaviourParam, b.BehaviourParam);
  EXPECT_EQ(a.Weight, b.Weight);
  EXPECT_EQ(a.Visible, b.Visible);
  EXPECT_EQ(a.MinSpeed, b.MinSpeed);
  EXPECT_EQ(a.ExtraD, b.ExtraD);
}

TEST(TLevelStream, WriterAndReaderAgreeInsideAnArchive) {
  const TLevelSet set = SampleSet();
  auto archive = OpenInMemory(LevelArchive(set));
  ASSERT_EQ(archive->Status, 0);
  // The archive must stand at the entry before the stream is constructed over it.
  ASSERT_TRUE(archive->Locate("Subjects", "Subject"));
  TLevelStreamHeader header;
  // The constructor fills `header` from the stream. With an archive given, "set.LV" is not opened
  // as a file; EmptySetNameRaisesTheHeaderError shows such a name turning up in the error text.
  TLevelStream stream("set.LV", archive.get(), header, plat::fmOpenRead);
  ASSERT_EQ(stream.Status, 0);
  EXPECT_EQ(stream.Version, 11);
  EXPECT_EQ(archive->Version, 11);
  EXPECT_EQ(header.ClassArchiveName(), "Classes.gpr");
  const auto& game = *stream.GameRecord();
  EXPECT_EQ(game.Name, "Sample set");
  EXPECT_EQ(game.FieldWidth, 640);
  ASSERT_EQ(game.Panels.size(), 1u);
  EXPECT_EQ(game.Panels[0].NodeValues[5], 6);
  ASSERT_EQ(game.Panels[0].Children.size(), 1u);
  EXPECT_EQ(game.Panels[0].Children[0].Name, "Digits");
  EXPECT_EQ(game.Lines, set.GameRecord.Lines);
  EXPECT_EQ(stream.Identification().ValueB, 77);
  ASSERT_EQ(stream.GetLevelCount(), 3);
  for (int k = 2; k >= 0; --k) {  // any order: every level is found at its absolute offset
    auto level = stream.LoadLevel(k);
    const auto& want = set.Levels[static_cast<size_t>(k)].Record;
    // TableFlag comes from the level's table entry, not from the record: SampleSet sets the flag
    // beside the record, and LoadLevel joins the two.
    EXPECT_EQ(level->TableFlag, k + 1);
    EXPECT_EQ(level->DifficultyPairs, want.DifficultyPairs);
    EXPECT_EQ(level->TextC, "CCC");
    // SampleSet touched nations 0 and 4, and just those two are stored; the numbers between them
    // take no place in the list.
    ASSERT_EQ(level->Nations.Nations.size(), 2u);
    ASSERT_EQ(level->Nations.GetNation(0).GetCount(), k + 1);
    ExpectSameObject(*level->Nations.GetNation(0).Objects.back(),
                     *want.Nations.Nations[0].Objects.back());
    EXPECT_EQ(level->GetElement(1).ElementValue, 6);
    EXPECT_EQ(level->LimitC, 9);
    EXPECT_EQ(level->BaseLineY, 560);
    EXPECT_EQ(level->GetSize(), want.GetSize());
  }
  // Three levels have indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(stream.LoadLevel(3), plat::Exception);
  // Closing a borrowed archive leaves it usable.
  stream.CloseStream();
  EXPECT_NO_THROW(stream.LoadLevel(0));
}

// GetSize works out a length without writing, so it must change together with Write. The three
// levels hold different numbers of objects, which checks the variable part of the sum as well.
TEST(TLevelStream, SizesMatchTheBytesWritten) {
  const TLevelSet set = SampleSet();
  for (const auto& level : set.Levels) {
    plat::TMemoryStream s;
    level.Record.Write(s);
    EXPECT_EQ(s.Size(), level.Record.GetSize());
  }
  plat::TMemoryStream o;
  const TGPGObj brick = Brick(0, 0);
  brick.Write(o);
  EXPECT_EQ(o.Size(), brick.GetSize());
  // The 8 and the 4 are the lengths of "brick.md" and "3\r\n5". The total is 124 bytes.
  EXPECT_EQ(brick.GetSize(), 107 + 5 + 8 + 4);
}

// A bare set without an archive around it, so byte positions in the result count from the start of
// the level stream header.
std::string SetBytes(const TLevelSet& set) {
  plat::TMemoryStream s;
  WriteLevelSet(s, set);
  return s.Data();
}

TEST(TLevelStream, FromAFileAndReopenedAfterClose) {
  TempDir dir;
  plat::WriteFile(dir.Path("set.lvs"), SetBytes(SampleSet()));
  TLevelStreamHeader header;
  // `dir` is declared before the stream and so outlives it. The file must still be there when
  // LoadLevel opens it again.
  TLevelStream stream(dir.Path("set.lvs"), nullptr, header, plat::fmOpenRead);
  ASSERT_EQ(stream.Status, 0);
  stream.CloseStream();
  EXPECT_EQ(stream.Stream(), nullptr);
  // Closing a stream that opened its own file lets go of the file, and LoadLevel opens it again by
  // itself. The borrowed archive in the first test stays with its owner instead.
  auto level = stream.LoadLevel(1);
  EXPECT_EQ(level->Tag, 1);
  EXPECT_NE(stream.Stream(), nullptr);
}

TEST(TLevelStream, DuplicateKeysReplaceTheEarlierEntryInPlace) {
  TLevelSet set = SampleSet();
  // The keys become 100, 101, 100. The third entry takes the place of the first, so the table has
  // two levels: index 0 with tag 2 and flag 3, and index 1 with tag 1.
  set.Levels[2].Key = set.Levels[0].Key;
  TMissionStream mission(std::make_unique<plat::TMemoryStream>(SetBytes(set)));
  TLevelStreamHeader header;
  // The level stream gets a plain pointer to `mission`, which is declared first and therefore
  // outlives it.
  TLevelStream stream({}, &mission, header, plat::fmOpenRead);
  ASSERT_EQ(stream.GetLevelCount(), 2);
  auto first = stream.LoadLevel(0);
  EXPECT_EQ(first->Tag, 2);        // the record of the second entry
  EXPECT_EQ(first->TableFlag, 3);  // and its flag
  EXPECT_EQ(stream.LoadLevel(1)->Tag, 1);
}

TEST(TLevelStream, EmptyTableHasNoLevels) {
  TLevelSet set = SampleSet();
  set.Levels.clear();
  TMissionStream mission(std::make_unique<plat::TMemoryStream>(SetBytes(set)));
  TLevelStreamHeader header;
  TLevelStream stream({}, &mission, header, plat::fmOpenRead);
  EXPECT_EQ(stream.GetLevelCount(), 0);
  try {
    stream.LoadLevel(0);
    FAIL();
  } catch (const plat::Exception& e) {
    // The message carries the index asked for, here 0, which is already out of range in an empty
    // table.
    EXPECT_EQ(e.Message(), "List index out of bounds (0)");
  }
}

TEST(TLevelStream, RefusedHeadersGiveStatusMinusOne) {
  const std::string good = SetBytes(SampleSet());
  std::string badVersion = good;
  // Byte 8 is the low byte of the version, changed from 11 to 10; byte 1 is the "Z" that opens the
  // magic text. Both are refused through Status without an exception, and just a later LoadLevel
  // throws.
  badVersion[8] = 10;
  std::string badMagic = good;
  badMagic[1] = 'X';
  for (const auto& bytes : {badVersion, badMagic}) {
    TMissionStream mission(std::make_unique<plat::TMemoryStream>(bytes));
    TLevelStreamHeader header;
    TLevelStream stream({}, &mission, header, plat::fmOpenRead);
    EXPECT_EQ(stream.Status, -1);
    EXPECT_EQ(stream.GameRecord(), nullptr);
    EXPECT_EQ(stream.GetLevelCount(), 0);
    EXPECT_THROW(stream.LoadLevel(0), plat::Exception);
  }
}

TEST(TLevelStream, EmptySetNameRaisesTheHeaderError) {
  TLevelSet set = SampleSet();
  // The header itself is valid here. The empty name in the game record is what makes the
  // constructor throw, instead of setting Status to -1.
  set.GameRecord.Name.clear();
  TMissionStream mission(std::make_unique<plat::TMemoryStream>(SetBytes(set)));
  TLevelStreamHeader header;
  try {
    TLevelStream stream("Broken.LV", &mission, header, plat::fmOpenRead);
    FAIL();
  } catch (const EFLReadTextures& e) {
    // The message is converted first because the expected text in this source is UTF-8.
    EXPECT_EQ(plat::ToUtf8(e.Message()), "Ошибка заголовка файла Broken.LV.");
  }
}

// The game is written without panels, so putting -1 over the count leaves the bytes behind it
// where the reader expects them.
TEST(TLevelStream, NegativePanelCountMeansNoPanels) {
  TRecordInterfaceGame game;
  game.Name = "x";
  plat::TMemoryStream s;
  game.Write(s);
  std::string b = s.Data();
  // Panel count sits after the name (4 + 1), two bytes and five int32 values.
  le::PutInt32(reinterpret_cast<uint8_t*>(b.data()) + 5 + 2 + 20, -1);
  plat::TMemoryStream in(b);
  TRecordInterfaceGame back;
  back.Read(in);
  EXPECT_TRUE(back.Panels.empty());
}

// A damaged level set raises a clear error (or refuses the header); it never crashes or
// allocates what the file does not hold.
TEST(TLevelStream, TruncatedAndCorruptSetsFailCleanly) {
  const std::string good = SetBytes(SampleSet());
  for (size_t cut = 0; cut < good.size(); cut += 3) {
    TMissionStream mission(std::make_unique<plat::TMemoryStream>(good.substr(0, cut)));
    TLevelStreamHeader header;
    // Either outcome passes, a clean load or a plat::Exception. Another exception type, such as
    // std::bad_alloc from an oversized allocation, is not caught and fails the test.
    try {
      TLevelStream stream({}, &mission, header, plat::fmOpenRead);
      for (int k = 0; k < stream.GetLevelCount(); ++k) stream.LoadLevel(k);
    } catch (const plat::Exception&) {
    }
  }
  // Huge counts everywhere a count is read.
  for (size_t at = 136; at + 4 <= good.size(); at += 4) {
    std::string b = good;
    // The value is positive, so a check for negative counts does not stop it, and multiplying it
    // by an element size would overflow 32 bits.
    le::PutInt32(reinterpret_cast<uint8_t*>(b.data()) + at, 0x7FFFFFF0);
    TMissionStream mission(std::make_unique<plat::TMemoryStream>(b));
    TLevelStreamHeader header;
    try {
      TLevelStream stream({}, &mission, header, plat::fmOpenRead);
      for (int k = 0; k < stream.GetLevelCount(); ++k) stream.LoadLevel(k);
    } catch (const plat::Exception&) {
    }
  }
}

TEST(TLevelStreamHeader, Is136BytesWithShortStringNames) {
  TLevelStreamHeader h;
  // The length byte sits at 114 and the text starts at 115, so 136 - 115 = 21 characters fit. The
  // 30 given are cut to 21 and do not run past the header.
  h.SetClassArchiveName(std::string(30, 'n'));  // more than fits
  uint8_t raw[TLevelStreamHeader::kSize];
  h.Serialize(raw);
  EXPECT_EQ(raw[0], 3);
  EXPECT_EQ(raw[1], 'Z');
  EXPECT_EQ(le::GetInt32(raw + 4), 136);
  EXPECT_EQ(le::GetInt32(raw + 8), 11);
  EXPECT_EQ(raw[114], 21);
  EXPECT_EQ(h.ClassArchiveName(), std::string(21, 'n'));
}

}  // namespace
