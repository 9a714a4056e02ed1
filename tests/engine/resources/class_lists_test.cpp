/*
 * Writes class-list files in memory, loads them with LoadClassLists and looks names up by list
 * kind and position. A file holds a 5-byte signature, the version as a double and then five lists
 * in a fixed order. The loaded lists are shared state that outlives a test, so tests first load
 * the names they rely on. The last test covers the resource folders and the search for loose
 * files.
 */
#include "engine/resources/class_lists.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/resources/stream_errors.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "resources_test_support.h"

namespace {

std::string ListFile(const std::vector<std::vector<std::string>>& lists) {
  plat::TMemoryStream s;
  WriteClassLists(s, lists);
  return s.Data();
}

int32_t Load(const std::string& bytes) {
  plat::TMemoryStream s(bytes);
  return LoadClassLists({}, &s);
}

TEST(ClassLists, WrittenListsReadBackAtTheirPositions) {
  ASSERT_EQ(Load(ListFile({{"Paddle", "Paddle2"}, {"Wall"}, {"Arrow"}, {"Boom"}, {"Button"}})), 0);
  EXPECT_EQ(UnitClassName(1), "Paddle");
  EXPECT_EQ(UnitClassName(2), "Paddle2");
  EXPECT_EQ(UnitClassName(3), "");
  // Positions start at 1; 0 and positions without a name give an empty string, not an error.
  EXPECT_EQ(UnitClassName(0), "");
  EXPECT_EQ(UnitClassName(167), "");
  EXPECT_EQ(ClassNames(TClassListKind::MapElement).Name(1), "Wall");
  EXPECT_EQ(ClassNames(TClassListKind::Interface).Name(1), "Button");
}

TEST(ClassLists, EmptyItemsTakeNoPosition) {
  plat::TMemoryStream s;
  le::WriteBytes(s, std::string("GP_R\0", 5));
  le::WriteDouble(s, 1.2);
  le::WriteLongString(s, "four");
  // A length of 0 is an empty item, which is passed over without using a position, so "fifth"
  // lands at 2 and not at 3.
  le::WriteInt32(s, 0);
  le::WriteLongString(s, "fifth");
  // 7777 stands where an item's length would and closes a list. The first ends the unit list; the
  // other four leave the remaining lists empty.
  for (int i = 0; i < 5; ++i) le::WriteInt32(s, 7777);
  s.SetPosition(0);
  ASSERT_EQ(LoadClassLists({}, &s), 0);
  EXPECT_EQ(UnitClassName(1), "four");
  EXPECT_EQ(UnitClassName(2), "fifth");
}

// A level set's shorter lists, loaded after the main archive's, overwrite its names position
// by position and keep the ones beyond: the level set's classes still find the main ones.
TEST(ClassLists, ALaterListOverwritesByPositionAndKeepsTheNamesBeyondIt) {
  ASSERT_EQ(Load(ListFile({{"A", "B", "C"}, {"Tile1", "Tile2"}, {}, {}, {}})), 0);
  ASSERT_EQ(Load(ListFile({{"X"}, {}, {}, {}, {}})), 0);
  EXPECT_EQ(UnitClassName(1), "X");
  EXPECT_EQ(UnitClassName(2), "B");
  EXPECT_EQ(UnitClassName(3), "C");
  EXPECT_EQ(ClassNames(TClassListKind::MapElement).Name(2), "Tile2") << "an empty list changes nothing";
  // Without clearing, B, C and Tile2 would stay behind for other tests, because a load replaces
  // only the positions it fills.
  ClassNames(TClassListKind::Unit).Clear();
  ClassNames(TClassListKind::MapElement).Clear();
}

TEST(ClassLists, NamesBeyondTheCapacityAreIgnored) {
  std::vector<std::string> cursors;
  // The surplus names must still be read past, or the effect list would begin with a leftover
  // cursor name.
  for (int i = 0; i < 25; ++i) cursors.push_back("C" + std::to_string(i + 1));
  ASSERT_EQ(Load(ListFile({{"U"}, {"M"}, cursors, {"E"}, {"I"}})), 0);
  EXPECT_EQ(ClassNames(TClassListKind::Cursor).Name(20), "C20");
  EXPECT_EQ(ClassNames(TClassListKind::Effect).Name(1), "E");  // the following list still reads
}

TEST(ClassLists, BadSignatureOrVersionRaiseTheListError) {
  ASSERT_EQ(Load(ListFile({{"Keep"}, {}, {}, {}, {}})), 0);
  std::string badSignature = ListFile({{"New"}});
  badSignature[1] = 'X';
  std::string badVersion = ListFile({{"New"}});
  // The version follows the 5-byte signature. It is off by only 0.0000001, so the comparison has
  // to be very tight.
  const double almost = 1.2000001;
  std::memcpy(badVersion.data() + 5, &almost, 8);
  for (const auto& bytes : {badSignature, badVersion}) {
    try {
      Load(bytes);
      FAIL();
    } catch (const EFLReadHeder& e) {
      EXPECT_EQ(plat::ToUtf8(e.Message()), "Ошибка загрузки списка классов");
    }
    EXPECT_EQ(UnitClassName(1), "Keep");
  }
}

TEST(ClassLists, TruncatedFilesRaiseAndKeepTheLists) {
  ASSERT_EQ(Load(ListFile({{"Keep"}, {}, {}, {}, {}})), 0);
  const std::string good =
      ListFile({{"Paddle", "Ball"}, {"Wall"}, {"Arrow"}, {"Boom"}, {"Button"}});
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_ANY_THROW(Load(good.substr(0, cut))) << cut;
    // A failure even at the last byte leaves the old name, so nothing may be stored until the
    // whole file has been read.
    EXPECT_EQ(UnitClassName(1), "Keep");
  }
  std::string huge = good;
  // Offset 13 = 5 signature + 8 version is the length of "Paddle". A claim of nearly 2 GB must end
  // as a read error, not as a failed allocation.
  le::PutInt32(reinterpret_cast<uint8_t*>(huge.data()) + 13, 0x7FFFFFF0);
  EXPECT_THROW(Load(huge), plat::EReadError);
}

TEST(ClassLists, FromAFile) {
  TempDir dir;
  plat::WriteFile(dir.Path("PixSetGP"), ListFile({{"FromFile"}, {}, {}, {}, {}}));
  // Without a stream, the path is opened instead.
  EXPECT_EQ(LoadClassLists(dir.Path("PixSetGP"), nullptr), 0);
  EXPECT_EQ(UnitClassName(1), "FromFile");
  EXPECT_THROW(LoadClassLists(dir.Path("missing"), nullptr), plat::EFOpenError);
}

TEST(ResourceDirs, DeriveFromTheProgramFolderAndFindLooseFilesInAnyCase) {
  TempDir dir;
  InitResourceDirs(dir.Dir());
  EXPECT_EQ(ResourceDirs().ResourceDir, dir.Dir() + "Resource/");
  EXPECT_EQ(ResourceDirs().PrnScrDir, dir.Dir() + "Resource/PRNSCR/");
  std::filesystem::create_directories(dir.Path("Resource"));
  plat::WriteFile(dir.Path("Resource/BALL.SS"), "x");
  // The result carries the name as it is on disk, not as it was asked for.
  EXPECT_EQ(FindResourceFile("Ball", ".ss"), dir.Path("Resource/BALL.SS"));
  EXPECT_EQ(FindResourceFile("..", ".ss"), "");
  // This path leads to the file just written, so the empty result comes from the form of the name
  // and not from a missing file.
  EXPECT_EQ(FindResourceFile("../Resource/BALL", ".SS"), "");  // names from content stay plain
  EXPECT_EQ(FindResourceFile("Missing", ".ss"), "");
}

}  // namespace
