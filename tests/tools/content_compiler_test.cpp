// The content compiler on small sources: records parse as written, bad sources stop the
// build with the file and line, and the generators draw the same bytes on every run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/resources/general_object.h"
#include "engine/resources/level_stream.h"
#include "platform/stream.h"
#include "tools/content_compiler/compiler.h"
#include "tools/content_compiler/sources.h"
#include "tools/music_gen/composer.h"
#include "tools/picture_gen/pictures.h"
#include "tools/sound_gen/synth.h"

namespace {

namespace fs = std::filesystem;

// Puts source text into a temporary file, because ReadRecords takes a path, and deletes the file
// when it goes out of scope. The object has to live until the file has been read; the records can
// be used after that.
class SourceFile {
 public:
  explicit SourceFile(const std::string& text) {
    // ctest runs every case in its own process, in parallel: the name carries the case.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // The counter separates several files made within one test, as the test name alone would give
    // them the same path.
    path_ = fs::temp_directory_path() / ("zv_content_" + test + "_" + std::to_string(counter_++) + ".txt");
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~SourceFile() { fs::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

// Runs fn and returns the message of the SourceError it throws, or an empty string when it throws
// nothing, so comparing with "" asserts success. Other exception types pass through and fail the
// test.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const content::SourceError& e) {
    return e.what();
  }
  return "";
}

TEST(ContentSources, RecordsContinueOnIndentedLinesAndKeepTextBlocks) {
  SourceFile f(
      "# comment\n"
      "unit Brick id=12 Toughness=2 title=\"two words\"\n"
      "    PriceForDeath=20\n"
      "level L1 title=One\n"
      "    text:\n"
      "    rr..\n"
      "    ..rr\n"
      "\n"
      "legend r unit=Brick\n");
  auto records = content::ReadRecords(f.Path());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Kind, "unit");
  EXPECT_EQ(records[0].Name, "Brick");
  EXPECT_EQ(records[0].GetInt("PriceForDeath", 0), 20);
  EXPECT_EQ(records[0].Get("title"), "two words");
  EXPECT_EQ(records[1].Text, (std::vector<std::string>{"rr..", "..rr"}));
  EXPECT_EQ(records[2].Line, 9);
}

TEST(ContentSources, BadLinesNameFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"unit A id=\"1\n", "unclosed quote"},
      {"    id=1\n", "indented line before any record"},
      {"unit A id=1 stray\n", "expected key=value"},
  };
  for (const auto& [text, message] : cases) {
    SourceFile f(text);
    std::string error = ErrorOf([&] { content::ReadRecords(f.Path()); });
    EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
    // Each of these sources goes wrong on its first line, so the message must carry line number 1
    // between colons.
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
  }
  SourceFile n("unit A id=twelve\n");
  // Reading is left outside ErrorOf on purpose: "twelve" is a valid value as text, and the error
  // comes only when NeedInt asks for a number.
  auto r = content::ReadRecords(n.Path());
  EXPECT_NE(ErrorOf([&] { r[0].NeedInt("id"); }).find("not a number"), std::string::npos);
}

TEST(ContentSources, UnknownPropertyOfADescriptionIsAnError) {
  SourceFile f("unit Brick id=12 Toughnes=2\n");
  auto r = content::ReadRecords(f.Path());
  TGPGeneralObject go(12);
  std::string error = ErrorOf([&] { content::ApplyProperties(r[0], go, {"id"}); });
  EXPECT_NE(error.find("no property Toughnes"), std::string::npos) << error;
  SourceFile g("unit Brick id=12 Toughness=7 PriceForDeath=15\n");
  r = content::ReadRecords(g.Path());
  content::ApplyProperties(r[0], go, {"id"});
  EXPECT_EQ(go.Toughness, 7);
  EXPECT_EQ(go.PriceForDeath, 15);
}

// A class archive of two units and one background, and a level set over it.
class LevelSources : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so every test gets its own archive and class map.
  // BuildClassArchive fills units_, and Build later hands that map to BuildLevelSet to resolve the
  // class names used by legends and prizes. The source file may vanish at the end of SetUp because
  // the records are already in classes_.
  void SetUp() override {
    SourceFile f(
        "unit Paddle id=1 Toughness=256 width=128 nation=3\n"
        "slide Paddle condition=1 PatternWidth=128 PatternHeight=20 LinesWidth=6 LinesHeight=1 art=paddle\n"
        "unit Ball id=62 Toughness=256 order=4 nation=4\n"
        "slide Ball condition=1 PatternWidth=20 PatternHeight=20 LinesWidth=3 LinesHeight=3 art=ball\n"
        "unit Brick id=12 Toughness=2 row=1\n"
        "slide Brick condition=2 IDCondition=2 PatternWidth=48 PatternHeight=24 LinesWidth=2 art=brick\n"
        "unit Orb id=32 Toughness=2 order=7 nation=2\n"
        "slide Orb condition=1 PatternWidth=32 PatternHeight=32 LinesWidth=8 art=creature\n"
        "unit Pill id=93 Toughness=256 code=15 order=5 nation=1\n"
        "slide Pill condition=1 PatternWidth=40 PatternHeight=18 LinesWidth=8 art=capsule\n"
        "mapelement Sky id=1 PatternWidth=64 PatternHeight=64 art=background\n");
    classes_ = content::ReadRecords(f.Path());
    content::Sounds sounds;
    lists_ = content::BuildClassArchive(options_, classes_, sounds, archive_, units_);
  }

  std::string Build(const std::string& levelText) {
    SourceFile f(
        "levelset Test file=Test.LV classes=Test.cls title=\"Test set\"\n"
        "legend b unit=Brick\nlegend o unit=Orb\nlegend c unit=Pill\n" +
        levelText);
    TGPResourceBuilder lv;
    std::string cls, file;
    content::BuildLevelSet(options_, content::ReadRecords(f.Path()), units_, lv, cls, file);
    return lv.WriteToBytes();
  }

  content::Options options_;
  std::vector<content::Record> classes_;
  TGPResourceBuilder archive_;
  std::map<std::string, content::UnitClass> units_;
  content::ClassLists lists_;
};

TEST_F(LevelSources, GridPlacesBricksWithTheirRowAndThePaddleAndBall) {
  std::string bytes = Build("level L1 title=First background=Sky\n    text:\n    b..b\n");
  // The compiled bytes are opened again with the archive and level classes, so the expectations
  // are about what a reader gets and not about the builder's own state.
  auto archive = std::make_unique<TGPResource>(std::make_unique<plat::TMemoryStream>(bytes), 64);
  ASSERT_EQ(archive->Status, 0);
  ASSERT_TRUE(archive->Locate("Subjects", "Subject"));
  TLevelStreamHeader header;
  TLevelStream stream("", archive.get(), header, 64);
  ASSERT_EQ(stream.Status, 0);
  EXPECT_EQ(header.ClassArchiveName(), "Test.cls");
  ASSERT_EQ(stream.GetLevelCount(), 1);
  auto level = stream.LoadLevel(0);
  const auto& bricks = level->Nations.GetNation(0).Objects;
  ASSERT_EQ(bricks.size(), 2u);
  // The map "b..b" has bricks in columns 0 and 3 and nothing at the dots, so two objects exist. A
  // column is 48 wide, which places the second brick at X = 144, and the first row of the map lies
  // at Y = 48. The row and toughness checked below come from the Brick class.
  EXPECT_EQ(bricks[1]->X, 3 * 48);
  EXPECT_EQ(bricks[1]->Y, 48);
  EXPECT_EQ(bricks[1]->AnimationRow, 1);
  EXPECT_EQ(bricks[1]->Toughness, 2);
  // The map names neither paddle nor ball, yet both are in the level: the paddle in nation 3 and
  // the ball in nation 4, as their unit records say. The ball's order=4 arrives as DefaultOrder.
  EXPECT_EQ(level->Nations.GetNation(3).Objects.at(0)->IDClass, 1);
  EXPECT_EQ(level->Nations.GetNation(4).Objects.at(0)->DefaultOrder, 4);
  EXPECT_EQ(level->Elements.at(0).IDClass, 1);
  EXPECT_EQ(level->TextA, "First");
}

// The set's own display script reaches the archive and the game record allows it; a capsule
// in a prize table can carry the level's own effect code.
TEST_F(LevelSources, DisplayScriptAndCapsuleCodesReachTheLevelSet) {
  std::string bytes = Build(
      "display Script_Interface\n    text:\n    TGPCount.Create(OwnerClass=2, IDClass=18, Field=fd_Life, Left=18);\n"
      "prizes p Pill=4:36\n"
      "level L1 title=A background=Sky prizes=p\n    text:\n    b\n");
  auto archive = std::make_unique<TGPResource>(std::make_unique<plat::TMemoryStream>(bytes), 64);
  ASSERT_EQ(archive->Status, 0);
  // The text block comes back without its source indentation and with CR LF at the end of the
  // line.
  EXPECT_EQ(archive->ReadString("Strings", "Script_Interface"),
            "TGPCount.Create(OwnerClass=2, IDClass=18, Field=fd_Life, Left=18);\r\n");
  ASSERT_TRUE(archive->Locate("Subjects", "Subject"));
  TLevelStreamHeader header;
  TLevelStream stream("", archive.get(), header, 64);
  ASSERT_EQ(stream.Status, 0);
  ASSERT_NE(stream.GameRecord(), nullptr);
  EXPECT_EQ(stream.GameRecord()->InterfaceFromScript, 1);
  auto level = stream.LoadLevel(0);
  // No capsule is drawn in the map; this one comes from the level's prize table and lands in
  // nation 1, the nation of the Pill class.
  const auto& capsules = level->Nations.GetNation(1).Objects;
  ASSERT_EQ(capsules.size(), 1u);
  // The entry Pill=4:36 splits at the colon: 4 becomes the weight and 36 goes into AddParamInt1,
  // although the class itself was declared with code=15.
  EXPECT_EQ(capsules[0]->Weight, 4);
  EXPECT_EQ(capsules[0]->AddParamInt1, 36);
}

TEST_F(LevelSources, BadLevelsAreRefusedWithAReason) {
  // Each source is wrong in one way that its message must name. The wide map has 13 columns
  // against a limit of 12. The specials and capsules are refused in the grid even though the
  // legend knows their letters. In the tall map only the first row holds a brick, so empty rows
  // count towards the height too. The legend with the missing class has no level either, which
  // shows that the class error is raised before the check for levels.
  const std::pair<const char*, const char*> cases[] = {
      {"level L1 title=A background=Sky\n    text:\n    bx\n", "'x' is not in the legend"},
      {"level L1 title=A background=Sky\n    text:\n    bbbbbbbbbbbbb\n", "wider than 12"},
      {"level L1 title=A background=Nowhere\n    text:\n    b\n", "no class named map:Nowhere"},
      {"level L1 background=Sky\n    text:\n    b\n", "missing title"},
      {"legend q unit=Missing\n", "no class named Missing"},
      {"", "no levels"},
      {"level L1 title=A background=Sky\n    text:\n    bo\n", "'o' is a special"},
      {"level L1 title=A background=Sky\n    text:\n    c\n", "'c' is a capsule"},
      {"display Script_Interface\nlevel L1 title=A background=Sky\n    text:\n    b\n", "display script has no lines"},
      {"level L1 title=A background=Sky\n    text:\n    b\n    .\n    .\n    .\n    .\n    .\n    .\n    .\n    .\n    .\n"
       "    .\n    .\n    .\n    .\n    .\n    .\n", "reaches the paddle's area"},
  };
  for (const auto& [text, message] : cases) {
    std::string error = ErrorOf([&] { Build(text); });
    EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
  }
  SourceFile f("script S\n    text:\n    VAR\n        declare " + std::string(300, 'A') + " INTEGER\n");
  auto r = content::ReadRecords(f.Path());
  // The 300-letter name passes ReadRecords, which keeps script lines as plain text; the limit is
  // applied when CompileScript handles the declaration.
  EXPECT_NE(ErrorOf([&] { content::CompileScript(r[0]); }).find("longer than 256"), std::string::npos);
}

TEST_F(LevelSources, ClassNumbersAreUniqueAndGapsGetPlaceholders) {
  // Class numbers start at 1 and list positions at 0, so Paddle with id 1 is entry 0 and Brick
  // with id 12 is entry 11. Ball's id of 62 alone already requires 62 entries.
  ASSERT_GE(lists_.Units.size(), 62u);
  EXPECT_EQ(lists_.Units[0], "Paddle");
  EXPECT_EQ(lists_.Units[11], "Brick");
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // No unit has id 2, so its place is taken by a placeholder.
  EXPECT_EQ(lists_.Units[1].rfind("Unused_", 0), 0u);
  SourceFile f("unit A id=5\nslide A condition=1\nunit B id=5\nslide B condition=1\n");
  // A separate builder and map keep the clash between A and B, both with id 5, away from what the
  // fixture has already built.
  TGPResourceBuilder a;
  std::map<std::string, content::UnitClass> u;
  std::string error = ErrorOf([&] { content::BuildClassArchive(options_, content::ReadRecords(f.Path()), {}, a, u); });
  EXPECT_NE(error.find("used by A already"), std::string::npos) << error;
}

// Views compiled script bytes as 32-bit words in the machine's byte order. The copy avoids reading
// through a misaligned pointer, and up to three bytes left over at the end are ignored.
std::vector<int32_t> Words(const std::string& bytes) {
  std::vector<int32_t> w(bytes.size() / 4);
  std::memcpy(w.data(), bytes.data(), w.size() * 4);
  return w;
}

TEST(ContentScripts, InstructionsBecomeTheWordCode) {
  SourceFile f(
      "script S\n"
      "    text:\n"
      "    VAR\n"
      "        declare FX TGPPHANTOM\n"
      "    ONCARRION\n"
      "        phantom.param FX 2 SELF.X\n"
      "        sound SELF 4\n");
  auto r = content::ReadRecords(f.Path());
  std::vector<int32_t> w = Words(content::CompileScript(r[0]));
  // A section is its number, the count of words that follow, and then those words: VAR has 4, and
  // ONCARRION has 17, made of 8 for phantom.param and 9 for sound. Text is stored as its length
  // followed by its characters packed into words with the first in the low byte, so "FX" is 2,
  // 0x5846. A change to an instruction's length must therefore change the section's count as well.
  const std::vector<int32_t> expected = {
      0x4350435F, 2,                                // "_CPC", two sections
      1, 4, 1111, 2, 0x5846, 6,                     // VAR: declare "FX" (one word of text) type 6
      9, 17, 6, 2, 4, -1, 2, 0, 1, 'X',             // ONCARRION: FX is variable 4; SELF.X = 0, "X"
      7, 5, 0, -1, 4, -1, 0, -1, 1};                //   sound 4, no loop, restart
  EXPECT_EQ(w, expected);
}

TEST(ContentScripts, MistakesAreReportedWithTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"    ONCOLLISION\n        sound NOBODY 1\n", "unknown variable NOBODY"},
      {"    ONCOLLISION\n        jump SELF\n", "unknown instruction jump"},
      {"        sound SELF 1\n", "before the first section"},
      {"    VAR\n        declare A INTEGER\n        declare A INTEGER\n", "declared twice"},
      {"    ONBIRTH\n    ONBIRTH\n", "given twice"},
      {"    ONCOLLISION\n        declare A INTEGER\n", "belongs in the VAR section"},
  };
  for (const auto& [text, message] : cases) {
    SourceFile f(std::string("script S\n    text:\n") + text);
    // Reading has to succeed, since these mistakes are inside the text block; only CompileScript
    // runs under ErrorOf.
    auto r = content::ReadRecords(f.Path());
    std::string error = ErrorOf([&] { content::CompileScript(r[0]); });
    EXPECT_NE(error.find(message), std::string::npos) << text << " gave: " << error;
  }
}

TEST(ContentSounds, PositionsFillTheWaveListAndGapsAreSilent) {
  SourceFile f(
      "bases group0=0 group1=10 group2=20 group3=30 group4=40 group5=50 group6=60\n"
      "sound Tick at=1,3 synth=click\n");
  content::Sounds s = content::BuildSounds(content::ReadRecords(f.Path()));
  EXPECT_EQ(s.Bases[6], 60);
  // The highest position used is 3, so the list has entries 0 to 3, and the unclaimed 0 and 2 are
  // filled with silence. Names repeat per position but waves do not: the four entries need just
  // two waves, one silent and one for Tick.
  EXPECT_EQ(s.Names, (std::vector<std::string>{"Silence", "Tick", "Silence", "Tick"}));
  ASSERT_EQ(s.Waves.size(), 2u);
  SourceFile twice("sound A at=2 synth=click\nsound B at=2 synth=click\n");
  std::string error = ErrorOf([&] { content::BuildSounds(content::ReadRecords(twice.Path())); });
  EXPECT_NE(error.find("wave position used twice"), std::string::npos) << error;
  SourceFile unknown("sound A at=1 synth=kazoo\n");
  error = ErrorOf([&] { content::BuildSounds(content::ReadRecords(unknown.Path())); });
  EXPECT_NE(error.find("unknown sound recipe"), std::string::npos) << error;
}

TEST(ContentGenerators, DrawTheSameBytesEveryTime) {
  art::Params p(std::map<std::string, std::string>{{"color", "#D04040"}, {"label", "E"}});
  // The list of recipe names ends with a null pointer. Walking it means that a newly listed recipe
  // is checked here without a change to the test.
  for (const char* const* r = art::RecipeNames(); *r; ++r) {
    const char* recipe = *r;
    art::Image a = art::RenderPicture(recipe, p, {40, 20, 2, 1});
    art::Image b = art::RenderPicture(recipe, p, {40, 20, 2, 1});
    // Equal inputs are rendered twice in one process, so a recipe that drew on leftover random
    // state or unset memory would differ between the two.
    EXPECT_EQ(a.EncodeBmp(), b.EncodeBmp()) << recipe;
  }
  EXPECT_EQ(sfx::EncodeWave(sfx::Render("explosion", {{"seed", "4"}})),
            sfx::EncodeWave(sfx::Render("explosion", {{"seed", "4"}})));
  EXPECT_EQ(music::Compose({{"seed", "9"}}), music::Compose({{"seed", "9"}}));
  EXPECT_THROW(sfx::Render("kazoo", {}), sfx::SoundError);
  EXPECT_THROW(music::Compose({{"chords", "1 9"}}), music::MusicError);
  EXPECT_THROW(art::RenderPicture("nothing", p, {8, 8, 1, 1}), art::PictureError);
}

TEST(ContentGenerators, TransparentPixelsBecomeTheColourKeyAndOpaqueOnesNeverDo) {
  art::Image img(2, 1);
  img.At(0, 0) = art::Color{0, 0, 0, 0};
  img.At(1, 0) = art::Color{0, 0, 0, 1};  // opaque black must stay visible
  auto bmp = img.EncodeBmp();
  // The headers take 14 + 40 = 54 bytes. Two pixels of three bytes make 6, and a bitmap row is
  // padded to a multiple of four, hence 8 more.
  ASSERT_EQ(bmp.size(), 54u + 8u);
  // The three bytes of a pixel are combined with OR, so the result is 0 only if all of them are.
  // The transparent pixel must be exactly that key; the opaque black one must have at least one
  // bit set.
  EXPECT_EQ(bmp[54] | bmp[55] | bmp[56], 0);
  EXPECT_NE(bmp[57] | bmp[58] | bmp[59], 0);
  auto wave = sfx::EncodeWave(sfx::Render("click", {}));
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  EXPECT_EQ(wave[22], 1);  // mono
}

// The top-list page's pictures: one per stored name, named as the page names it; a name
// without a picture, or a picture for no name, stops the build.
TEST(ContentTopList, PicturesAreNamedAfterTheStoredNamesAndNoneIsMissing) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::temp_directory_path() / (std::string("zv_content_toplist_") + info->name());
  // The folder's name is fixed for this test, so remains of an interrupted run are cleared before
  // it is filled again.
  fs::remove_all(dir);
  fs::create_directories(dir / "content" / "main");
  fs::create_directories(dir / "content" / "toplist");
  // Only the difficulty and rank names call for a picture; "Other" needs none. The two spaces in
  // the rank's name are deliberate: they must turn into a single underscore in the file name
  // expected below.
  std::ofstream(dir / "content" / "main" / "strings_common.txt", std::ios::binary)
      << "# names\nName_Difficulty_1=Easy\nName_Rank_3=Second  Sergeant\nOther=x\n";
  std::ofstream(dir / "content" / "toplist" / "header.htm", std::ios::binary) << "<TITLE>Зал</TITLE>";
  content::Options o;
  o.ContentDir = (dir / "content").string();
  o.OutDir = (dir / "out").string();
  // Overwrites the picture list in the same folder, so the three builds below differ only in that
  // file. The stream is a temporary and closes at the end of the statement, which puts the text on
  // disk before the build reads it.
  const auto pictures = [&](const std::string& text) {
    std::ofstream(dir / "content" / "toplist" / "pictures.txt", std::ios::binary) << text;
  };
  const std::string easy = "picture Name_Difficulty_1 w=96 h=32 art=plate art.text=\"ЛЕГКО\"\n";
  const std::string rank = "picture Name_Rank_3 w=32 h=32 ss=2 art=insignia art.kind=rank art.n=3\n";
  pictures(easy);
  EXPECT_NE(ErrorOf([&] { content::BuildTopListData(o); }).find("no picture for Name_Rank_3"), std::string::npos);
  // Both needed pictures are present here, so the failure can come only from the extra one, whose
  // name is not among the stored strings.
  pictures(easy + rank + "picture Name_Medals_4 w=32 h=32 art=insignia\n");
  EXPECT_NE(ErrorOf([&] { content::BuildTopListData(o); }).find("Name_Medals_4 is no difficulty, rank or medal name"),
            std::string::npos);
  pictures(easy + rank);
  EXPECT_EQ(ErrorOf([&] { content::BuildTopListData(o); }), "");
  const fs::path data = dir / "out" / "TopList" / "Data";
  EXPECT_TRUE(fs::is_regular_file(data / "Easy.png"));
  EXPECT_TRUE(fs::is_regular_file(data / "Second_Sergeant.png"));
  std::ifstream header(data / "header.htm", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
  // The header was written with a two-byte sequence for each Cyrillic letter and comes out with
  // one byte for each: C7, E0, EB.
  EXPECT_EQ(text, "<TITLE>\xC7\xE0\xEB</TITLE>");  // Windows-1251, as the library reads it
  fs::remove_all(dir);
}

}  // namespace
