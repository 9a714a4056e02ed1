// The built default content, read back with the engine's own readers: every archive opens,
// and every name the program looks up exists and parses, so content and code cannot drift
// apart. Reads the resource folder the build wrote (ZV_BIN_DIR/Resource).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/binary_io.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/component_stream.h"
#include "engine/resources/data_stream.h"
#include "engine/resources/general_object.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/slides.h"
#include "platform/cp1251.h"
#include "platform/format.h"
#include "platform/string_list.h"

namespace {

namespace fs = std::filesystem;

// Indexed by a slide's IDCondition, so valid values are 0 to 6. The word becomes the end of the
// picture's entry name: condition 3 of a class X asks for X_Work.
const char* const kConditions[7] = {"", "Birth", "Quietness", "Work", "Move", "Attack", "Death"};
// Suffixes of the translated string entries: key Medal_1 with language 409 is looked up as
// Medal_1_409.
const char* const kLanguages[4] = {"407", "409", "419", "40C"};

// The result ends in a slash, so callers append a bare file name. Without ZV_BIN_DIR the path is
// relative to the working directory.
std::string ResourceDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return std::string(bin ? bin : "bin") + "/Resource/";
}

// Filled by ReadBmpInfo. A read that fails at Locate or at the signature leaves the fields as they
// were, so the sizes mean something only after it returned true.
struct BmpInfo {
  int32_t Width = 0, Height = 0, Bits = 0;
};

// The picture at the archive's position: "BM", then the sizes of the info header.
bool ReadBmpInfo(TGPResource& a, const std::string& group, const std::string& entry, BmpInfo& info) {
  // Locate moves the archive to the entry, and the read below starts from there. This also means
  // that a call disturbs whatever else is being read from the same archive.
  if (!a.Locate(group, entry)) return false;
  // Thirty bytes reach just past the bit depth: a 14-byte file header, then the info header with
  // its own size at 14, width at 18, height at 22, planes at 26 and depth at 28.
  std::string head = le::ReadBytes(a, 30);
  if (head[0] != 'B' || head[1] != 'M') return false;
  info.Width = le::GetInt32(reinterpret_cast<const uint8_t*>(head.data()) + 18);
  info.Height = le::GetInt32(reinterpret_cast<const uint8_t*>(head.data()) + 22);
  // Two bytes, low one first. The casts to uint8_t keep a byte of 0x80 or more from being
  // sign-extended where char is signed.
  info.Bits = static_cast<uint8_t>(head[28]) | (static_cast<uint8_t>(head[29]) << 8);
  // A negative height marks a bitmap stored top row first. Such a picture is refused here, as is
  // one with a zero side.
  return info.Width > 0 && info.Height > 0;
}

// The archives are opened once for the whole suite and shared through static members. Their read
// position is shared too, so a test has to Locate its entry before reading and cannot count on
// where an earlier test stopped.
class ContentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With no content built all pointers stay null. The choice between skipping and failing is
    // left to SetUp, which runs before every test.
    if (!fs::exists(ResourceDir() + "Zarvelune3.bif")) return;
    main_ = std::make_unique<TGPResource>(ResourceDir() + "Zarvelune3.bif", 64);
    level_ = std::make_unique<TGPResource>(ResourceDir() + "Zarvelune.LV", 64);
    TLevelStreamHeader header;
    // The stream is built at the archive's current position, so Subject must be located first. If
    // this fails, stream_ and classes_ stay null and SetUp reports it.
    if (level_->Status == 0 && level_->Locate("Subjects", "Subject")) {
      stream_ = std::make_unique<TLevelStream>("", level_.get(), header, 64);
      // The class archive's name comes from the level header, so it can be asked for only after
      // the stream's constructor has been given that header.
      classes_ = std::make_unique<TGPResource>(ResourceDir() + header.ClassArchiveName(), 64);
      classFile_ = header.ClassArchiveName();
    }
  }
  static void TearDownTestSuite() {
    // The stream was built on a raw pointer to level_, so it goes before the archive it reads
    // from.
    stream_.reset();
    classes_.reset();
    level_.reset();
    main_.reset();
  }
  // The checks run from the outside in: level_ is created together with main_, so once main_ is
  // known to exist both Status reads are valid. A fatal failure here keeps the test body from
  // running.
  void SetUp() override {
    // Under ctest the program folder is known and the content must be there.
    if (!main_ && !std::getenv("ZV_BIN_DIR")) GTEST_SKIP() << "ZV_BIN_DIR not set";
    ASSERT_TRUE(main_) << "the content is not built in " << ResourceDir();
    ASSERT_EQ(main_->Status, 0);
    ASSERT_EQ(level_->Status, 0);
    ASSERT_TRUE(stream_ && classes_) << "level stream or class archive missing";
    ASSERT_EQ(classes_->Status, 0) << classFile_;
  }

  // The lists go into state shared by the process, since the later lookups by class id take no
  // archive. A test that turns ids into names or slides therefore loads the lists of its own
  // archive first.
  static void LoadLists(TGPResource& a) {
    ASSERT_TRUE(a.Locate("Strings", "PixSetGP"));
    ASSERT_EQ(LoadClassLists("", &a), 0);
  }

  static std::unique_ptr<TGPResource> main_, level_, classes_;
  static std::unique_ptr<TLevelStream> stream_;
  static std::string classFile_;
};

std::unique_ptr<TGPResource> ContentTest::main_, ContentTest::level_, ContentTest::classes_;
std::unique_ptr<TLevelStream> ContentTest::stream_;
std::string ContentTest::classFile_;

TEST_F(ContentTest, StringTablesHoldEveryKeyInEveryLanguage) {
  // Keys are gathered without the language, then tried with each suffix, so a text missing in one
  // language fails under its full name.
  std::vector<std::pair<std::string, int>> keys;  // key, number of %S inserts it takes
  for (int n = 1; n <= 10; ++n) keys.push_back({"Medal_" + std::to_string(n), 0});
  for (int n = 1; n <= 19; ++n) keys.push_back({"Rank_" + std::to_string(n), 0});
  // Message number to insert count. Numbers not listed take none: Message_3 must hold two percent
  // signs, Message_5 none.
  const std::map<int, int> inserts = {{3, 2}, {4, 1}, {7, 1}, {8, 1}, {19, 1}, {26, 1}, {36, 1}};
  for (int n = 1; n <= 48; ++n) {
    keys.push_back({"Message_" + std::to_string(n), inserts.count(n) ? inserts.at(n) : 0});
    keys.push_back({"Title_Message_" + std::to_string(n), 0});
  }
  for (const char* k : {"Subject", "Player", "Difficulty", "TL_MsgSubject", "OptionBox_Title", "CB_AutoCheck",
                        "CB_Top", "CB_UpData", "L_Internet", "L_ListBif", "Title_Key", "Credit_Roles", "KeyNames"})
    keys.push_back({k, 0});
  keys.push_back({"Version", 1});
  for (const char* lang : kLanguages)
    for (const auto& [key, count] : keys) {
      std::string name = key + "_" + lang;
      std::string text = main_->ReadString("Strings", name);
      EXPECT_FALSE(text.empty()) << name;
      size_t found = 0;
      // Counts each percent sign, not just %S. A literal percent, or a doubled one counted as two,
      // therefore breaks the expected number.
      for (size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p + 1)) ++found;
      EXPECT_EQ(found, static_cast<size_t>(count)) << name << " takes " << count << " inserts";
      // The count alone does not prove the inserts are well formed, so the text is also run
      // through the formatter with exactly that many arguments.
      if (count == 1) {
        EXPECT_NO_THROW(plat::Format(text, {"x"})) << name;
      } else if (count == 2) {
        EXPECT_NO_THROW(plat::Format(text, {"x", "y"})) << name;
      }
    }
  for (const char* lang : kLanguages) {
    // The key help grid shows up to 17 lines of these texts.
    plat::TStringList help;
    help.SetText(main_->ReadString("Strings", std::string("Title_Key_") + lang));
    EXPECT_GE(help.Count(), 17) << lang;
    // The credits name eight jobs, one a line.
    plat::TStringList roles;
    roles.SetText(main_->ReadString("Strings", std::string("Credit_Roles_") + lang));
    EXPECT_EQ(roles.Count(), 8) << lang;
    // Count_ and Level_ are checked apart from the key list because they take a number through %D,
    // which the list would have to count as an insert and format with a string.
    EXPECT_NE(main_->ReadString("Strings", std::string("Count_") + lang).find("%D"), std::string::npos);
    EXPECT_NE(main_->ReadString("Strings", std::string("Level_") + lang).find("%D"), std::string::npos);
  }
  // These name entries carry no language suffix, unlike the texts above.
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(main_->ReadString("Strings", "Name_Difficulty_" + std::to_string(n)).empty());
  for (int n = 1; n <= 19; ++n) EXPECT_FALSE(main_->ReadString("Strings", "Name_Rank_" + std::to_string(n)).empty());
  for (int n = 1; n <= 10; ++n) EXPECT_FALSE(main_->ReadString("Strings", "Name_Medals_" + std::to_string(n)).empty());
}

TEST_F(ContentTest, ConfigurationRecordsHaveTheirSizesAndChecksums) {
  const std::pair<const char*, int32_t> records[] = {
      {"GPCfg", 40}, {"KeyAssignList", 432}, {"KeyChange_Mouse", 36}, {"KeyChange_Joystick", 36}};
  // The data stream is constructed at the archive's current position, so its own entry has to be
  // located before the records are.
  ASSERT_TRUE(main_->Locate("Cfg", "DataStream"));
  TDataStream ds("", main_.get(), TDataStreamHeader{}, 64);
  ASSERT_FALSE(ds.Failed());
  for (const auto& [name, size] : records) {
    ASSERT_TRUE(main_->Locate("Cfg", name)) << name;
    TDataRecordHeader h;
    // Header and data are read in sequence from the located record. The header call returns the
    // stored size, which must match the table before that many bytes are taken.
    EXPECT_EQ(ds.ReadRecordHeader(h), size) << name;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    EXPECT_EQ(ds.ReadRecordData(data.data(), data.size()), size) << name;
    if (std::string(name) == "KeyAssignList") {
      // The entries are 12 bytes long, so 432 bytes hold 36 of them and this reads the first
      // integer of index 10, at byte 120. The expected value is also 120, the Windows virtual key
      // code of F9; that it equals the offset is chance.
      EXPECT_EQ(le::GetInt32(&data[10 * 12]), 120) << "button 7 is F9";
    } else if (std::string(name) == "GPCfg") {
      EXPECT_EQ(le::GetInt32(&data[4]), -200);
    }
  }
}

TEST_F(ContentTest, WaveListNamesExistAndAreWaves) {
  plat::TStringList names;
  ASSERT_TRUE(main_->Locate("Strings", "ListWave"));
  std::vector<int32_t> bases;
  // Seven integers stand before the list in the same entry. They must be consumed first, or
  // ReadStringList would start in the wrong place.
  for (int g = 0; g < 7; ++g) bases.push_back(le::ReadInt32(*main_));
  ASSERT_TRUE(ReadStringList(*main_, names));
  // Index 62 must be valid, so at least 63 names are needed.
  ASSERT_GT(names.Count(), 62) << "menu sounds 60 to 62";
  EXPECT_EQ(bases[6], 60);
  // The names come from the main archive, but both archives must hold every wave under the same
  // name.
  for (TGPResource* a : {main_.get(), classes_.get()})
    for (int32_t i = 0; i < names.Count(); ++i) {
      ASSERT_TRUE(a->Locate("Wav", names[i])) << names[i];
      // 44 bytes are the plain WAV header: RIFF at 0, WAVE and the format chunk's tag at 8 to 15,
      // the channel count at 22.
      std::string head = le::ReadBytes(*a, 44);
      EXPECT_EQ(head.substr(0, 4), "RIFF") << names[i];
      EXPECT_EQ(head.substr(8, 8), "WAVEfmt ") << names[i];
      EXPECT_EQ(head[22], 1) << names[i] << " is mono, so it can be positioned";
    }
}

TEST_F(ContentTest, InterfaceDefinitionIsWellFormedAndItsPicturesExist) {
  ASSERT_TRUE(main_->Locate("Forms", "GPInterface"));
  TLevelStreamHeader header;
  // The entry is read front to back: the fixed-size header, the number of top-level blocks, then
  // the text. Changing the order would shift everything after it.
  std::string raw = le::ReadBytes(*main_, TLevelStreamHeader::kSize);
  header.Deserialize(reinterpret_cast<const uint8_t*>(raw.data()));
  EXPECT_EQ(header.Version, 1);
  int32_t blocks = le::ReadInt32(*main_);
  // The text is copied whole, at most 200000 bytes of it. The picture checks in the loop move the
  // archive's position, which would upset a line-by-line read.
  std::string text = le::ReadBytes(*main_, le::Remaining(*main_) > 200000 ? 200000 : le::Remaining(*main_));
  int depth = 0, top = 0;
  std::set<std::string> panels;
  size_t pos = 0;
  // Stops once the announced number of blocks has closed, so bytes after the last block are not
  // parsed. Each line up to there must end in CR LF.
  while (top < blocks && pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.rfind("object ", 0) == 0) {
      // The name runs from after the word object to the colon: in a line starting "object Help:"
      // the colon is at 11, and 11 - 7 gives the four letters of Help. Only outermost objects
      // count as panels.
      if (depth == 0) panels.insert(line.substr(7, line.find(':') - 7));
      ++depth;
    } else if (line == "end") {
      // A nested end just lowers the depth; the one that brings it back to 0 completes a block. A
      // missing end leaves top short of blocks, which the check after the loop catches.
      if (--depth == 0) ++top;
    } else if (line.rfind("Paint=", 0) == 0 && line.size() > 6) {
      // Paint= is six characters long, so a line with nothing after it names no picture and is
      // passed over.
      BmpInfo info;
      EXPECT_TRUE(ReadBmpInfo(*main_, "BMP", line.substr(6), info)) << line;
    }
  }
  EXPECT_EQ(top, blocks);
  for (const char* p : {"MainPanel", "NewGames", "OptionPanel", "Help", "Credits", "MessageBox", "Logo", "Pause"})
    EXPECT_TRUE(panels.count(p)) << p;
  // The skinned dialogs' pictures; their buttons hold four frames one above the other.
  for (const char* name : {"Acr_MessageBox", "Arc_Option_Win", "PreViewBif"}) {
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(*main_, "BMP", name, info)) << name;
  }
  for (const char* name : {"Win_Button_Ok", "Win_Button_Cancel", "Win_Option_Ok", "Win_Option_Cancel"}) {
    BmpInfo info;
    ASSERT_TRUE(ReadBmpInfo(*main_, "BMP", name, info)) << name;
    EXPECT_EQ(info.Height % 4, 0) << name;
  }
  // Medal and rank pictures, by the names of the program's name tables.
  for (const char* name : {"Score_stealer", "Crafty_paddle", "Gilded_cannon-ball", "Fortunate_hunt",
                           "Thirst_for_life", "Step_ahead", "Famous_hunter", "Unique_fortune", "Clean_sheet",
                           "Better_then_best", "private", "corporal", "second_sergeant", "sergeant",
                           "sergent-chief", "master_sergeant", "second_lieutenant", "first_lieutenant", "captain",
                           "major", "lt_colonel", "colonel", "master_colonel", "brigadier_general", "major_general",
                           "general", "general_of_the_rocket", "marshal", "generalissimo"}) {
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(*main_, "BMP", name, info)) << name;
  }
  for (int image : {3, 7, 9, 10, 11, 27}) {
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(*main_, "BMP", "MessageImage_" + std::to_string(image), info)) << image;
  }
}

TEST_F(ContentTest, CursorsHaveDescriptionsAndPictures) {
  LoadLists(*main_);
  // 1..3 the menus' own, 8 and 9 over the save and load slots.
  for (int id : {1, 2, 3, 8, 9}) {
    TOneCursor* c = AnimateCursors().GetCursor(main_.get(), id);
    ASSERT_NE(c, nullptr) << id;
    BmpInfo info;
    ASSERT_TRUE(ReadBmpInfo(*main_, "BMP_Cursors", c->IDClasse, info)) << c->IDClasse;
    // The picture is a sheet of equal frames, LinesWidth across and LinesHeight down. Four frames
    // of 32 pixels in a row need a width of 128.
    EXPECT_EQ(info.Width, c->PatternWidth * c->LinesWidth);
    EXPECT_EQ(info.Height, c->PatternHeight * c->LinesHeight);
  }
}

TEST_F(ContentTest, LevelSetIsPlayableAndListed) {
  EXPECT_EQ(level_->ReadInteger("Default", "TypeIG"), 979797);
  ASSERT_GE(stream_->GetLevelCount(), 20);
  EXPECT_FALSE(stream_->GameRecord()->Name.empty());
  // A saved game keeps the title in 21 characters.
  EXPECT_LE(stream_->GameRecord()->Name.size(), 21u);
  // The header's first reserved value must equal the length of the title.
  EXPECT_EQ(stream_->Header.Reserved[0], stream_->GameRecord()->Name.size()) << "the title at offset 12";
  EXPECT_EQ(stream_->GameRecord()->FieldWidth, 576);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(*level_, "PreView_Level", "Zarvelune", info));
  for (int32_t i = 0; i < stream_->GetLevelCount(); ++i) {
    // Level previews are written over a save slot's picture in place: same size and depth.
    ASSERT_TRUE(ReadBmpInfo(*level_, "PreView_Level", "LevelPreView_" + std::to_string(i + 1), info)) << i;
    EXPECT_EQ(info.Width, 160);
    EXPECT_EQ(info.Height, 120);
    EXPECT_EQ(info.Bits, 8);
  }
}

// Every class a level places has a description, six slides and their pictures at the
// sizes the slides give; so do the level backgrounds, effects and display panels.
TEST_F(ContentTest, EveryPlacedClassHasDescriptionSlidesAndPictures) {
  LoadLists(*classes_);
  // Sets, so a class placed hundreds of times is checked once in the loops below.
  std::set<int32_t> classes;
  std::set<int32_t> backgrounds;
  for (int32_t i = 0; i < stream_->GetLevelCount(); ++i) {
    auto level = stream_->LoadLevel(i);
    bool paddle = false, ball = false, brick = false;
    for (const TStructurNation& n : level->Nations.Nations)
      for (const auto& o : n.Objects) {
        classes.insert(o->IDClass);
        // Each level needs a paddle (class 1), a ball (class 62) and, in nation 0, at least one
        // piece with Toughness below 256. The value 256 marks a piece that cannot be broken, so a
        // level of such pieces alone would fail.
        paddle |= o->IDClass == 1;
        ball |= o->IDClass == 62;
        brick |= n.Key == 0 && o->Toughness < 256;
      }
    EXPECT_TRUE(paddle && ball && brick) << "level " << i;
    // Fatal on purpose: the next line takes element 0, the level's background.
    ASSERT_FALSE(level->Elements.empty());
    backgrounds.insert(level->Elements[0].IDClass);
    EXPECT_EQ(level->BaseLineY, 540);
  }
  for (int32_t id : classes) {
    const std::string name = UnitClassName(id);
    ASSERT_FALSE(name.empty()) << id;
    auto description = LoadGeneralObject(classes_.get(), id);
    ASSERT_NE(description, nullptr) << name;
    // Lifetime 0 would end an object on its first move; only splinters are short-lived.
    if (id >= 157 && id <= 166)
      EXPECT_GT(description->AddParamInt4, 0) << name;
    else
      EXPECT_TRUE(description->AddParamInt4 < 0 || description->AddParamInt4 >= 65535) << name;
    if (description->ProcessingEvents) {
      // The script loader takes the file name without folder and extension.
      std::string script = description->MDName.substr(0, description->MDName.find('.'));
      ASSERT_TRUE(classes_->Locate("Code_Unit", script)) << name << " script " << script;
      EXPECT_EQ(le::ReadBytes(*classes_, 4), "_CPC") << script;
    }
    TStructureSlide* set = AnimateObjects().GetSlides(classes_.get(), id);
    ASSERT_NE(set, nullptr) << name;
    ASSERT_EQ(set->Slides.Count(), 6) << name;
    for (int32_t k = 0; k < 6; ++k) {
      const TOneSlide& s = set->Slides.GetSlide(k);
      // A slide may go without a picture; its condition and sizes are then not checked.
      if (!s.HasPicture()) continue;
      BmpInfo info;
      ASSERT_TRUE(ReadBmpInfo(*classes_, "BMP_Unit", name + "_" + kConditions[s.IDCondition], info))
          << name << " slide " << k + 1;
      EXPECT_EQ(info.Width, s.PatternWidth * s.LinesWidth) << name;
      EXPECT_EQ(info.Height, s.PatternHeight * s.LinesHeight) << name;
      EXPECT_EQ(s.IDName, id);
      // Movers carry their default order on their slides: the input handler and the
      // launch give it (paddle 3, balls 4, capsules 5).
      int order = s.Ord_Default ? s.Type_Ord_Default : 0;
      // For ids outside the named ranges the expected value is the slide's own order, so the
      // comparison holds by itself. It binds just the paddle classes 1 and 2, ball 62 and capsules
      // 42 to 61.
      int expected = (id == 1 || id == 2) ? 3 : id == 62 ? 4 : (id >= 42 && id <= 61) ? 5 : order;
      EXPECT_EQ(order, expected) << name << " slide " << k + 1;
    }
  }
  for (int32_t id : backgrounds) {
    TElementSlide* e = AnimateElements().GetSlides(classes_.get(), id);
    ASSERT_NE(e, nullptr) << id;
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(*classes_, "BMP_MapElement", ClassNames(TClassListKind::MapElement).Name(id), info));
  }
  // Effects the rules and behaviours create, and the display's sprites.
  for (int32_t id : {1, 2, 3, 4, 8, 9, 12, 16, 17, 18, 19, 23, 24, 25, 26, 27}) {
    TOneEffects* e = AnimateEffects().GetEffects(classes_.get(), id);
    ASSERT_NE(e, nullptr) << "effect " << id;
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(*classes_, "BMP_Effects", e->IDClasse, info)) << e->IDClasse;
    EXPECT_EQ(info.Width, e->PatternWidth * e->LinesWidth) << e->IDClasse;
  }
  for (int32_t id : {1, 2, 3}) {
    TOneInterface* e = AnimateInterfaces().GetInterface(classes_.get(), id);
    ASSERT_NE(e, nullptr) << "panel " << id;
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(*classes_, "BMP_Interface", e->IDClasse, info)) << e->IDClasse;
  }
  for (const char* w : {"Missile_noway", "Fire_Bal", "Fire_Bal_1", "Fire_Bal_2", "Fire_Bal_3", "Fire_Bal_4",
                        "Fire_Bal_5", "Fire_Alt"})
    EXPECT_TRUE(classes_->Locate("Classes_Weapons", w)) << w;
}

// Every level can be finished: flooding the field from the paddle's side through every cell
// that no indestructible piece covers reaches every destructible brick.
TEST_F(ContentTest, EveryBrickCanBeReachedFromThePaddle) {
  LoadLists(*classes_);
  // Cells of 48 by 24 pixels. Twelve columns make 576, the field width checked for the default
  // set, and 24 rows also make 576, so the base line at 540 lies in row 22.
  constexpr int kCols = 12, kRows = 24, kW = 48, kH = 24;
  for (const std::string& set : {std::string("Zarvelune.LV"), std::string("Zarvelune2.LV")}) {
  SCOPED_TRACE(set);
  // Opened here because the fixture holds just the first set. The archive is declared before the
  // stream that reads from it, so it is destroyed after it.
  TGPResource archive(ResourceDir() + set, 64);
  ASSERT_EQ(archive.Status, 0);
  ASSERT_TRUE(archive.Locate("Subjects", "Subject"));
  TLevelStreamHeader header;
  TLevelStream stream("", &archive, header, 64);
  for (int32_t i = 0; i < stream.GetLevelCount(); ++i) {
    auto level = stream.LoadLevel(i);
    std::vector<int> cell(kCols * kRows, 0);  // 0 free, 1 blocked, 2 brick
    std::vector<std::pair<int, int>> bricks;
    for (const auto& o : level->Nations.GetNation(0).Objects) {
      TStructureSlide* set = AnimateObjects().GetSlides(classes_.get(), o->IDClass);
      ASSERT_NE(set, nullptr);
      // The frame size of the first slide serves as the piece's footprint on the field.
      const TOneSlide& s = set->Slides.GetSlide(0);
      int c0 = o->X / kW, r0 = o->Y / kH;
      // The last covered pixel is X + width - 1. A piece at X 48 that is 48 wide ends at pixel 95,
      // and 95 / 48 is 1, so it fills column 1 alone; without the -1 it would spill into column 2.
      int c1 = (o->X + s.PatternWidth - 1) / kW, r1 = (o->Y + s.PatternHeight - 1) / kH;
      for (int r = r0; r <= r1 && r < kRows; ++r)
        for (int c = c0; c <= c1 && c < kCols; ++c) cell[r * kCols + c] = o->Toughness == 256 ? 1 : 2;
      // A brick is remembered by its top left cell, and reaching that cell counts as reaching the
      // brick.
      if (o->Toughness != 256) bricks.push_back({c0, r0});
    }
    std::vector<bool> seen(cell.size(), false);
    std::vector<int> todo;
    // The flood starts from the entire bottom row, indices 276 to 287, since the paddle can serve
    // a ball from any column.
    for (int c = 0; c < kCols; ++c) todo.push_back((kRows - 1) * kCols + c);
    while (!todo.empty()) {
      int k = todo.back();
      todo.pop_back();
      // Bricks (2) let the flood through, as they can be broken on the way; only blocked cells (1)
      // stop it. A cell may be pushed by several neighbours, and the seen mark makes it spread
      // once, so the loop ends.
      if (seen[static_cast<size_t>(k)] || cell[static_cast<size_t>(k)] == 1) continue;
      seen[static_cast<size_t>(k)] = true;
      // Row and column are recovered to test the edges. Without the column tests, index 11 at the
      // end of row 0 would step to 12, the start of row 1. Diagonal neighbours are not followed.
      int r = k / kCols, c = k % kCols;
      if (r > 0) todo.push_back(k - kCols);
      if (r + 1 < kRows) todo.push_back(k + kCols);
      if (c > 0) todo.push_back(k - 1);
      if (c + 1 < kCols) todo.push_back(k + 1);
    }
    for (auto [c, r] : bricks) EXPECT_TRUE(seen[static_cast<size_t>(r * kCols + c)]) << "level " << i + 1 << " brick at " << c << "," << r;
  }
  }
}

// Each level set shows the in-game display from its own script, with the level caption in the
// run's language; and between them the sets bring every special block and every prize effect
// into play: the second set's special tables name every special class the first leaves out,
// and every effect code has a capsule that drops (weight above 0) somewhere.
TEST_F(ContentTest, LevelSetsShowTheirDisplayAndReachEverySpecialAndEveryEffect) {
  // Declared outside the loop, so the two sets add up: an id or code is covered if either set
  // brings it.
  std::set<int32_t> specials, codes;
  for (const std::string& set : {std::string("Zarvelune.LV"), std::string("Zarvelune2.LV")}) {
    SCOPED_TRACE(set);
    TGPResource archive(ResourceDir() + set, 64);
    ASSERT_EQ(archive.Status, 0);
    EXPECT_EQ(archive.ReadInteger("Default", "TypeIG"), 979797);
    // The stored text is converted to UTF-8 so that it can be compared with the Cyrillic literal
    // below.
    const std::string script = plat::ToUtf8(archive.ReadString("Strings", "Script_Interface"));
    EXPECT_NE(script.find("TxtFormat=Уровень %D,"), std::string::npos) << script;
    EXPECT_EQ(script.find("Level %D"), std::string::npos);
    ASSERT_TRUE(archive.Locate("Subjects", "Subject"));
    TLevelStreamHeader header;
    TLevelStream stream("", &archive, header, 64);
    ASSERT_EQ(stream.Status, 0);
    EXPECT_EQ(stream.GameRecord()->InterfaceFromScript, 1);
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(archive, "PreView_Level", set.substr(0, set.find('.')), info));
    for (int32_t i = 0; i < stream.GetLevelCount(); ++i) {
      // Nation 2 holds the special blocks' table and nation 1 the capsules'. Entries with weight 0
      // do not drop, so they do not count as covered.
      auto level = stream.LoadLevel(i);
      for (const auto& o : level->Nations.GetNation(2).Objects)
        if (o->Weight > 0) specials.insert(o->IDClass);
      // The effect code is the low byte of the parameter: 0x0109 would give code 9. The higher
      // bits are ignored here.
      for (const auto& o : level->Nations.GetNation(1).Objects)
        if (o->Weight > 0) codes.insert(o->AddParamInt1 & 0xFF);
    }
  }
  // Gaps are collected before the check, so one failure lists all missing ids. The vector is
  // cleared and used again for the effect codes.
  std::vector<int32_t> missing;
  for (int32_t id : {3, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 68, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111})
    if (specials.count(id) == 0) missing.push_back(id);
  EXPECT_TRUE(missing.empty()) << "special classes no table spawns: " << ::testing::PrintToString(missing);
  missing.clear();
  for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                       31, 32, 33, 34, 35, 36, 50, 52, 53, 54})
    if (codes.count(code) == 0) missing.push_back(code);
  EXPECT_TRUE(missing.empty()) << "prize effects no capsule brings: " << ::testing::PrintToString(missing);
}

// Every description of every group reads into its class with the strict component reader
// (a property the class does not publish is an error), and every picture is a BMP.
TEST_F(ContentTest, EveryDescriptionAndPictureParses) {
  struct Group {
    TGPResource* archive;
    const char* name;
    int components;  // per entry; 0: a picture group
    // Makes an empty object of the group's class. It is null for picture groups, which leave the
    // loop body before it would be called.
    std::function<std::unique_ptr<TPublished>()> make;
  };
  const std::vector<Group> groups = {
      {classes_.get(), "Classes_Unit", 6, [] { return std::make_unique<TOneSlide>(); }},
      {classes_.get(), "Classes_MapElement", 1, [] { return std::make_unique<TOneSlide>(); }},
      {classes_.get(), "GeneralObject_Unit", 1, [] { return std::make_unique<TGPGeneralObject>(); }},
      {classes_.get(), "Classes_Effects", 1, [] { return std::make_unique<TOneEffects>(); }},
      {classes_.get(), "Classes_Interface", 1, [] { return std::make_unique<TOneInterface>(); }},
      {main_.get(), "Cursors", 1, [] { return std::make_unique<TOneCursor>(); }},
      {classes_.get(), "BMP_Unit", 0, nullptr},      {classes_.get(), "BMP_Effects", 0, nullptr},
      {classes_.get(), "BMP_Interface", 0, nullptr}, {classes_.get(), "BMP_MapElement", 0, nullptr},
      {main_.get(), "BMP", 0, nullptr},              {main_.get(), "BMP_Cursors", 0, nullptr},
  };
  for (const Group& g : groups) {
    TGPHashCollection* dir = g.archive->GetGroup(g.name);
    ASSERT_NE(dir, nullptr) << g.name;
    // An empty group would pass the loop below without checking anything.
    ASSERT_GT(dir->ItemCount(), 0) << g.name;
    for (int32_t i = 0; i < dir->ItemCount(); ++i) {
      const std::string entry = dir->Item(i).Name();
      if (g.components == 0) {
        BmpInfo info;
        EXPECT_TRUE(ReadBmpInfo(*g.archive, g.name, entry, info)) << g.name << "/" << entry;
        continue;
      }
      ASSERT_TRUE(g.archive->Locate(g.name, entry));
      // One reader serves the whole entry, because its components follow one another: a unit's
      // entry holds six slides. Each is read into a new object, so no property is left over from
      // the one before.
      TComponentReader reader(*g.archive);
      for (int c = 0; c < g.components; ++c) {
        auto target = g.make();
        EXPECT_NO_THROW(reader.ReadComponent(*target)) << g.name << "/" << entry << " component " << c + 1;
      }
    }
  }
  TGPHashCollection* weapons = classes_->GetGroup("Classes_Weapons");
  ASSERT_NE(weapons, nullptr);
  for (int32_t i = 0; i < weapons->ItemCount(); ++i) {
    ASSERT_TRUE(classes_->Locate("Classes_Weapons", weapons->Item(i).Name()));
    // Weapons are read as a plain record of class name and properties, with no target class, so
    // the property names are not checked here.
    TComponentRecord record = TComponentReader(*classes_).ReadRecord();
    EXPECT_EQ(record.ClassName, "TGPWeaponStructure");
    EXPECT_FALSE(record.Properties.empty());
  }
}

// A burst, flash or spark is made with a life and must go when it runs out: only the styles
// whose frame step counts the life end a phantom, any other keeps cycling where it was made
// (burst rings over every broken brick, the paddle's blast left on the floor).
TEST_F(ContentTest, EffectsWithALifeEndWithIt) {
  TGPHashCollection* dir = classes_->GetGroup("Classes_Effects");
  ASSERT_NE(dir, nullptr);
  int32_t timed = 0;
  for (int32_t i = 0; i < dir->ItemCount(); ++i) {
    const std::string entry = dir->Item(i).Name();
    ASSERT_TRUE(classes_->Locate("Classes_Effects", entry));
    TOneEffects effect;
    TComponentReader(*classes_).ReadComponent(effect);
    // A life of 0 means the effect has no time limit, so any style is allowed for it.
    if (effect.TimeLifes == 0) continue;
    ++timed;
    EXPECT_TRUE(effect.StyleImposition == siStandart || effect.StyleImposition == siOffset)
        << entry << " has a life of " << int{effect.TimeLifes} << " ticks but never ends";
  }
  // Guards the loop: if no effect had a life, the style check would never have run and the test
  // would pass for nothing.
  EXPECT_GT(timed, 0);
}

TEST_F(ContentTest, TuningValuesAndMusicList) {
  for (const char* k : {"AverageFactor", "SizeLevel", "MinCountForTopList", "IntervalTimer", "SKB", "SS", "SGCB",
                        "CCP", "SA", "FH", "UF", "TL"})
    EXPECT_TRUE(classes_->Locate("Default", k)) << k;
  EXPECT_EQ(classes_->ReadInteger("Default", "IntervalTimer"), 22);
  int32_t speeds[6] = {};
  // The size asked for is that of the whole array: six 4-byte integers here and three 8-byte
  // doubles below, 24 bytes both times.
  ASSERT_TRUE(classes_->ReadBuffer("Default", "SpeedDifficulty", sizeof speeds, speeds));
  EXPECT_GT(speeds[0], 0);
  double super[3] = {};
  ASSERT_TRUE(classes_->ReadBuffer("Default", "SuperSpeedup", sizeof super, super));
  EXPECT_DOUBLE_EQ(super[2], 1.5);
  plat::TStringList music;
  ASSERT_TRUE(classes_->Locate("Strings", "MIDI_List"));
  ASSERT_TRUE(ReadStringList(*classes_, music));
  ASSERT_GE(music.Count(), 3);
  for (int32_t i = 0; i < music.Count(); ++i) {
    std::ifstream f(ResourceDir() + "MIDI/" + music[i], std::ios::binary);
    // Zeroed first, so a file that is absent or too short fails the comparison under its own name.
    // MThd opens every standard MIDI file.
    char magic[4] = {};
    f.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "MThd") << music[i];
  }
}

}  // namespace
