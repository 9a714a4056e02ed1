// The in-game display factory: the built-in layout's widgets and fields, script lines (what
// each builds, what a bad one leaves), the key and table syntax, and the values drawn as the
// fields change.
#include "game/ingame_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/phantom.h"
#include "engine/interface/display_widgets.h"
#include "engine/resources/archive.h"
#include "engine/resources/level_stream.h"
#include "game/game_rules.h"
#include "platform/format.h"
#include "support/game_globals.h"
#include "tests/engine/core/support/test_world.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

// One entry per class, in the order given, which is also the order in which the tests find the
// panels by index. The other members keep their defaults.
std::vector<THierarchyOfInterface> PanelList(const std::vector<int32_t>& Classes) {
  std::vector<THierarchyOfInterface> L;
  for (int32_t C : Classes) {
    THierarchyOfInterface E;
    E.IDClass = C;
    L.push_back(E);
  }
  return L;
}

class InGameDisplay : public ::testing::Test {
 protected:
  // The fields are globals, so a test starts by clearing those of the one before. The panel
  // elements are given as class, left, top, width, height; the pixel checks add these corners to a
  // widget's own position.
  void SetUp() override {
    ResetGameFields();
    World.DefineElement(1, 576, 0, 224, 520);
    World.DefineElement(2, 576, 520, 224, 80);
    World.DefineElement(3, 0, 0, 576, 20);
    for (int32_t C : {2, 18, 19, 26, 27}) World.DefineEffect(C, 8, 8, 4);
    World.DefineEffect(17, 4, 4, 10);
    // The difficulty pictures differ in width, so the drawn one can be told apart.
    World.DefineEffect(23, 10, 10, 1);
    World.DefineEffect(24, 20, 10, 1);
    World.DefineEffect(25, 30, 10, 1);
    Host.Log = [this](const std::string&, const std::string& Text) { Logged.push_back(Text); };
    Host.PlayerName = [] { return std::string("Mira"); };
  }

  TGPPanel* Panel(int32_t I) const { return dynamic_cast<TGPPanel*>((*K->GameInterfaces)[I]); }
  bool Logs(const std::string& Part) const {
    return std::any_of(Logged.begin(), Logged.end(),
                       [&](const std::string& L) { return L.find(Part) != std::string::npos; });
  }
  // Draws the panels' widgets (not the panel pictures) onto the cleared back surface.
  void DrawWidgets() {
    // Clearing first matters when a test draws twice: copies left from the first drawing would
    // otherwise pass for new ones. The child list is copied, so the loop does not depend on the
    // panel's own list staying the same while Draw runs.
    World.ClearBack();
    for (int32_t I = 0; I < K->GameInterfaces->Count(); ++I)
      for (TGPStructure* C : std::vector<TGPStructure*>(Panel(I)->GetChildren())) C->Draw(true);
  }
  // Covers X0 to X0 + W - 1 and the same downwards. Zero is the cleared surface, so a widget that
  // painted just zeros would count as not drawn.
  bool AnyLit(int32_t X0, int32_t Y0, int32_t W, int32_t H) const {
    for (int32_t Y = Y0; Y < Y0 + H; ++Y)
      for (int32_t X = X0; X < X0 + W; ++X)
        if (World.PixelAt(X, Y) != 0) return true;
    return false;
  }

  TWidgetWorld World;
  // Read from World, so World must stay declared before it: members are set up in the order of
  // declaration.
  TGPKernel* K = World.K;
  TInGameDisplayHost Host;
  std::vector<std::string> Logged;
};

// Widgets of one kind only (a TGPIcon is a TGPCount too).
template <class W>
std::vector<W*> OfClass(const TGPPanel* P, std::string_view Name) {
  // dynamic_cast alone would let derived widgets through, so the class name must match as well.
  // The children's order is kept, and the tests index the result by it.
  std::vector<W*> R;
  for (TGPStructure* C : P->GetChildren())
    if (auto* X = dynamic_cast<W*>(C); X != nullptr && X->ClassName() == Name) R.push_back(X);
  return R;
}

TEST_F(InGameDisplay, BuiltInLayoutBindsEveryWidgetToItsField) {
  TInGameDisplayFactory F(*K, Host);
  ASSERT_TRUE(F.Build(PanelList({1, 2, 3, 7}), nullptr));
  ASSERT_EQ(K->GameInterfaces->Count(), 4);
  TGPPanel* Side = Panel(0);
  EXPECT_EQ(Side->Left, 576);
  EXPECT_EQ(Side->GetChildCount(), 8);
  EXPECT_EQ(Panel(3)->GetChildCount(), 0) << "a panel of another class gets no widgets";

  auto Texts = OfClass<TGPDataText>(Side, "TGPDataText");
  ASSERT_EQ(Texts.size(), 2u);
  EXPECT_EQ(Texts[0]->Field, FieldLevel);
  EXPECT_EQ(Texts[0]->TxtFormat, "Level %D");
  // The offset is added to the field before it is shown: level 0 reads "Level 1".
  EXPECT_EQ(Texts[0]->Offset, 1);
  EXPECT_EQ(Texts[0]->Alignment, gaCenter);
  EXPECT_EQ(Texts[1]->Field, FieldScore);
  EXPECT_EQ(Texts[1]->Alignment, gaRightJustify);
  EXPECT_EQ(std::pair(Texts[1]->Left, Texts[1]->Top), std::pair(50, 185));
  // The link runs both ways: the field also points to its widget, and the gauge's maximum is set
  // through that pointer in ShownValuesFollowTheFields.
  EXPECT_EQ(FieldLevel->Widget, Texts[0]);

  // Every difficulty icon shares one field: the first made it.
  auto Icons = OfClass<TGPIcon>(Side, "TGPIcon");
  ASSERT_EQ(Icons.size(), 3u);
  ASSERT_NE(FieldDifficulty, nullptr);
  for (TGPIcon* I : Icons) EXPECT_EQ(I->Field, FieldDifficulty);
  EXPECT_EQ(OfClass<TGPIcon>(Panel(2), "TGPIcon").at(0)->Field, FieldDifficulty);
  // The table gives the picture class for a value counted from 1: difficulty 1 draws class 23, 2
  // draws 24. The first icon has no table.
  EXPECT_EQ(Icons[2]->ClassTable, (std::vector<int32_t>{23, 24, 25}));
  EXPECT_TRUE(Icons[0]->ClassTable.empty());

  auto Prizes = OfClass<TGPCountArray>(Side, "TGPCountArray");
  ASSERT_EQ(Prizes.size(), 1u);
  EXPECT_EQ(Prizes[0]->Field, FieldPrizes);
  EXPECT_EQ(FieldPrizes->Kind, TGPFieldType::ftArray);
  auto Gauge = OfClass<TGPProgress>(Side, "TGPProgress");
  ASSERT_EQ(Gauge.size(), 1u);
  EXPECT_EQ(Gauge[0]->Field, FieldCharge);
  EXPECT_FALSE(Gauge[0]->Visible);

  auto Lives = OfClass<TGPCount>(Panel(1), "TGPCount");
  ASSERT_EQ(Lives.size(), 1u);
  EXPECT_EQ(Lives[0]->Field, FieldLife);
  EXPECT_EQ(std::tuple(Lives[0]->Left, Lives[0]->Top, Lives[0]->MinValue, Lives[0]->MaxValue),
            std::tuple(18, 16, 0, 24));
  EXPECT_TRUE(F.FontNames().Count() == 0);
}

// Bound is what TopListLeader returns; Leader and Score are what it writes through its references.
// Top, Size and Text are the expected result.
struct PlayerCase {
  const char* Name;
  bool Bound;
  std::string Leader, Score;
  int32_t Top, Size;
  std::string Text;
};

TEST_F(InGameDisplay, BuiltInPlayerTextShowsTheLeaderOrThePlayer) {
  // Three outcomes: without a library the player's name in size 25, with one but no full entry the
  // name in size 20, and with both leader and score two lines in size 14, moved up from 55 to 49.
  const PlayerCase Cases[] = {
      {"no library", false, "", "", 55, 25, "Mira"},
      {"no leader", true, "", "", 55, 20, "Mira"},
      {"leader without score", true, "Ann", "", 55, 20, "Mira"},
      {"leader", true, "Ann", "1200", 49, 14, "Ann\n\r1200"},
  };
  for (const PlayerCase& C : Cases) {
    Host.TopListLeader = [&C](std::string& N, std::string& S) {
      N = C.Leader;
      S = C.Score;
      return C.Bound;
    };
    TInGameDisplayFactory F(*K, Host);
    auto* P = new TGPPanel(K, 1);
    F.BuildBuiltIn(*P, 1);
    auto T = OfClass<TGPText>(P, "TGPText");
    ASSERT_EQ(T.size(), 1u) << C.Name;
    EXPECT_EQ(T[0]->Top, C.Top) << C.Name;
    EXPECT_EQ(T[0]->Font->GetSize(), C.Size) << C.Name;
    EXPECT_EQ(T[0]->GetText(), C.Text) << C.Name;
  }
}

TEST_F(InGameDisplay, ScriptLinesBuildTheirWidgetsForTheirPanels) {
  plat::TStringList Script;
  Script.Add(
      "TGPCount.Create(OwnerClass=2, IDClass=18, Field=fd_Life, Left=18, Top=16, MaxValue=24);");
  Script.Add("; TGPText.Create(OwnerClass=1, IDClass=1, Left=5);");
  Script.Add("");
  Script.Add(
      "TGPDataText.Create(OwnerClass=1, IDClass=1, Field=fd_Level, Left=29, Top=122, Font.Size=16, "
      "Alignment=gaCenter, Offset=1, TxtFormat=Level %D);");
  Script.Add(
      "TGPIcon.Create(OwnerClass=1, IDClass=23, Field=fd_Difficulty, Left=43, Top=333, "
      "Correspondence=[1, 2, 3]);");
  Script.Add("TGPIcon.Create(OwnerClass=1, IDClass=26, Field=fd_Difficulty, Left=1, Top=2);");
  Script.Add(
      "TGPText.Create(OwnerClass=1, IDClass=1, Font.Size=12, Font.Name=Zv Display Face, "
      "UserName=1);");
  Script.Add(
      "TGPCountArray.Create(OwnerClass=1, IDClass=19, Field=fd_Prizes, Type=ftArray, Left=30, "
      "Top=416);");
  Script.Add(
      "TGPProgress.Create(OwnerClass=1, IDClass=17, Field=fd_Count_1, Left=21, Top=469, "
      "MaxValue=5);");
  Script.Add("TGPCount.Create(OwnerClass=5, IDClass=18, Field=fd_Life);");

  TInGameDisplayFactory F(*K, Host);
  // Build takes the lines it uses out of Script: seven of the ten go, one for panel 2 and six for
  // panel 1.
  ASSERT_TRUE(F.Build(PanelList({1, 2}), &Script));
  // Lines of a panel the level set does not list, and comments, stay unused.
  ASSERT_EQ(Script.Count(), 3);
  EXPECT_EQ(Script[0][0], ';');
  EXPECT_NE(Script[2].find("OwnerClass=5"), std::string::npos);

  TGPPanel* Side = Panel(0);
  EXPECT_EQ(Side->GetChildCount(), 6);
  auto Level = OfClass<TGPDataText>(Side, "TGPDataText").at(0);
  EXPECT_EQ(Level->Field, FieldLevel);
  EXPECT_EQ(std::tuple(Level->Left, Level->Top, Level->Font->GetSize(), Level->Offset),
            std::tuple(29, 122, 16, 1));
  EXPECT_EQ(Level->Alignment, gaCenter);
  EXPECT_EQ(Level->TxtFormat, "Level %D");
  auto Icons = OfClass<TGPIcon>(Side, "TGPIcon");
  ASSERT_EQ(Icons.size(), 2u);
  EXPECT_EQ(Icons[0]->ClassTable, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Icons[0]->Field, Icons[1]->Field) << "the second icon reuses the field the first made";
  auto Name = OfClass<TGPText>(Side, "TGPText").at(0);
  // UserName=1 puts the host's player name in place of a text from the line.
  EXPECT_EQ(Name->GetText(), "Mira");
  EXPECT_EQ(F.FontNames().Count(), 1);
  // The name is kept in capitals, whatever the script wrote.
  EXPECT_EQ(F.FontNames()[0], "ZV DISPLAY FACE");
  EXPECT_EQ(OfClass<TGPCountArray>(Side, "TGPCountArray").at(0)->Field->Kind,
            TGPFieldType::ftArray);
  // fd_Count_1 is the script's name for the field the built-in gauge uses.
  EXPECT_EQ(OfClass<TGPProgress>(Side, "TGPProgress").at(0)->Field, FieldCharge);

  // The lives line gives the built-in lives row.
  auto Lives = OfClass<TGPCount>(Panel(1), "TGPCount").at(0);
  EXPECT_EQ(Lives->Field, FieldLife);
  EXPECT_EQ(std::tuple(Lives->Left, Lives->Top, Lives->MinValue, Lives->MaxValue),
            std::tuple(18, 16, 0, 24));
}

TEST_F(InGameDisplay, EachPanelsLastLineMustNameAWidgetAndAPanelWithoutLinesLeansOnTheOneBefore) {
  // %D stands for the panel's class and is filled in by plat::Format for each line.
  const std::string Count = "TGPCount.Create(OwnerClass=%D, IDClass=18, Field=fd_Life, Left=1);";
  const std::string Note = "a note, OwnerClass=%D";
  struct Case {
    const char* What;
    std::vector<int32_t> Panels;
    std::vector<std::pair<std::string, int32_t>> Lines;  // line, owner
    // What counts after each panel is whether the last line taken named a widget, starting from
    // no. With panels 1 and 2, a lone line for 1 leaves yes standing through panel 2; a lone line
    // for 2 leaves panel 1 at no, and that already fails.
    bool Builds;
  } Cases[] = {
      {"a widget last", {1}, {{Note, 1}, {Count, 1}}, true},
      {"a note last", {1}, {{Count, 1}, {Note, 1}}, false},
      {"no lines for the second panel", {1, 2}, {{Count, 1}}, true},
      {"no lines for the first panel", {1, 2}, {{Count, 2}}, false},
      {"the second panel ends on a note", {1, 2}, {{Count, 1}, {Note, 2}}, false},
  };
  for (const Case& C : Cases) {
    plat::TStringList Script;
    for (const auto& [Line, Owner] : C.Lines) Script.Add(plat::Format(Line, {Owner}));
    TInGameDisplayFactory F(*K, Host);
    EXPECT_EQ(F.Build(PanelList(C.Panels), &Script), C.Builds) << C.What;
    K->GameInterfaces->Clear();
  }
}

TEST_F(InGameDisplay, BadLinesAreLoggedAndSkippedNeverFatal) {
  // Four lines build nothing: the note, the field name that is not known, the missing class and
  // the class that is not a number. The other three lose a single value and keep their widget.
  plat::TStringList Script;
  Script.Add("a stray note for panel one, OwnerClass=1");
  Script.Add(
      "TGPCount.Create(OwnerClass=1, IDClass=18, Field=fd_Score, Left=1);");  // unknown field
  Script.Add("TGPDataText.Create(OwnerClass=1, Field=fd_Level, Left=1);");    // no class
  Script.Add(
      "TGPIcon.Create(OwnerClass=1, IDClass=x2, Field=fd_Difficulty);");  // class not a number
  Script.Add(
      "TGPCount.Create(OwnerClass=1, IDClass=18, Field=fd_Life, Left=abc, Top=7, MaxValue=3);");
  Script.Add(
      "TGPDataText.Create(OwnerClass=1, IDClass=1, Field=fd_Count, Alignment=gaSideways, Top=9);");
  Script.Add(
      "TGPIcon.Create(OwnerClass=1, IDClass=26, Field=fd_Difficulty, Correspondence=[1,2,3]);");

  TInGameDisplayFactory F(*K, Host);
  // The last line still builds an icon, which is what lets Build succeed after the refused ones.
  // Refused lines leave the list too.
  ASSERT_TRUE(F.Build(PanelList({1}), &Script));
  EXPECT_EQ(Script.Count(), 0);
  TGPPanel* Side = Panel(0);
  ASSERT_EQ(Side->GetChildCount(), 3);
  auto Lives = OfClass<TGPCount>(Side, "TGPCount").at(0);
  EXPECT_EQ(std::tuple(Lives->Left, Lives->Top, Lives->MaxValue), std::tuple(0, 7, 3))
      << "a value that does not convert leaves the others set";
  auto Score = OfClass<TGPDataText>(Side, "TGPDataText").at(0);
  EXPECT_EQ(Score->Top, 9);
  EXPECT_EQ(Score->Alignment, gaNo);
  EXPECT_TRUE(OfClass<TGPIcon>(Side, "TGPIcon").at(0)->ClassTable.empty());
  for (const char* Part :
       {"fd_Score", "without a class", "Left=abc", "Alignment", "icon table", "no widget"})
    EXPECT_TRUE(Logs(Part)) << Part;
}

TEST_F(InGameDisplay, AScriptWithoutAnyWidgetForTheFirstPanelCannotBeShown) {
  plat::TStringList Script;
  Script.Add("nothing here, OwnerClass=1");
  Script.Add("TGPCount.Create(OwnerClass=2, IDClass=18, Field=fd_Life);");
  TInGameDisplayFactory F(*K, Host);
  // Panel 1 fails on its own line, and the good line for panel 2 does not make up for it.
  EXPECT_FALSE(F.Build(PanelList({1, 2}), &Script));

  // Once a line was recognised, a later panel without lines is fine.
  plat::TStringList Other;
  Other.Add("TGPCount.Create(OwnerClass=1, IDClass=18, Field=fd_Life);");
  TInGameDisplayFactory G(*K, Host);
  EXPECT_TRUE(G.Build(PanelList({1, 3}), &Other));
}

TEST(InGameDisplayScript, KeyValuesEndAtCommaBracketOrSemicolon) {
  struct Case {
    const char* Line;
    const char* Key;
    const char* Value;
  };
  // A value runs from the equals sign to the first comma, closing bracket or semicolon, or to the
  // end of the line, with its blanks kept: "Left= 10 ," gives " 10 ". A missing key gives an empty
  // text. So a format text cannot hold a comma.
  const Case Cases[] = {
      {"X(Left=10, Top=5)", "Left", "10"},
      {"X(Top=5, Left=10)", "Left", "10"},
      {"X(TxtFormat=Level %D);", "TxtFormat", "Level %D"},
      {"Left=10;", "Left", "10"},
      {"Left=10", "Left", "10"},
      {"Left= 10 ,", "Left", " 10 "},
      {"X(Top=5)", "Left", ""},
      {"OwnerClass=2, IDClass=18", "IDClass", "18"},
  };
  for (const Case& C : Cases) EXPECT_EQ(DisplayKeyValue(C.Line, C.Key), C.Value) << C.Line;
}

TEST(InGameDisplayScript, CorrespondenceWantsOneBlankAfterEachCommaAndComesLast) {
  struct Case {
    std::string Line;
    bool Read;
    std::vector<int32_t> Table;
  };
  std::string Long = "Correspondence=[";
  // One digit an item makes each take three characters with its comma and blank. After the 16 of
  // "Correspondence=[" there are 239 left of 255: 79 whole items take 237, and the last two
  // characters are the 80th digit and its comma.
  for (int32_t I = 0; I < 257; ++I) Long += (I ? ", " : "") + std::to_string(I % 10);
  Long += "]";
  // The character after a comma is passed over unread. In [10,20,30] that eats the 2 and the 3,
  // which leaves 10, 0, 0; in [1,2,3] it eats the whole 2, and no number is left to convert, so
  // the table is refused.
  const Case Cases[] = {
      {"TGPIcon.Create(Correspondence=[1, 2, 3]);", true, {1, 2, 3}},
      {"TGPIcon.Create(Correspondence=[23, 24, 25])", true, {23, 24, 25}},
      {"TGPIcon.Create(Correspondence=[1,2,3]);", false, {}},
      {"TGPIcon.Create(Correspondence=[10,20,30]);", true, {10, 0, 0}},
      {"TGPIcon.Create(Correspondence=[1, 2], Left=5);", false, {}},
      {"TGPIcon.Create(Left=5);", false, {}},
      {"Correspondence=1, 2", false, {}},
  };
  for (const Case& C : Cases) {
    // The 99 shows that the old content goes in either case: a refused line leaves the table
    // empty, not as it was.
    std::vector<int32_t> T{99};
    EXPECT_EQ(ParseCorrespondence(C.Line, T), C.Read) << C.Line;
    EXPECT_EQ(T, C.Table) << C.Line;
  }
  // At most 255 characters of the line are read: the list ends with the 80th item here.
  std::vector<int32_t> T;
  EXPECT_TRUE(ParseCorrespondence(Long, T));
  EXPECT_EQ(T.size(), 80u);
}

TEST_F(InGameDisplay, ShownValuesFollowTheFields) {
  TInGameDisplayFactory F(*K, Host);
  ASSERT_TRUE(F.Build(PanelList({1, 2}), nullptr));
  // As the level start does: the gauge fills up to the count target.
  dynamic_cast<TGPInterface*>(FieldCharge->Widget)->SetMaxValue(100);

  SetFieldValue(FieldLife, 3);
  SetFieldValue(FieldScore, 0);
  SetFieldValue(FieldLevel, 0);
  SetFieldValue(FieldDifficulty, 1);
  SetFieldValue(FieldCharge, 42);
  DrawWidgets();
  auto Texts = OfClass<TGPDataText>(Panel(0), "TGPDataText");
  EXPECT_EQ(Texts[0]->GetText(), "Level 1");
  EXPECT_EQ(Texts[1]->GetText(), "0");
  EXPECT_TRUE(AnyLit(576 + 50, 185, 130, 20)) << "the score is drawn in its well";
  // Lives: one 8-pixel copy per life at (18, 16) of the lives panel.
  EXPECT_NE(World.PixelAt(576 + 18 + 2 * 8, 536), 0);
  // Three copies take x 594 to 617 at y 520 + 16, so 610 is lit and 618 is the first column past
  // them.
  EXPECT_EQ(World.PixelAt(576 + 18 + 3 * 8, 536), 0);
  // The picture starts at x 619: class 23 is 10 wide and ends at 628, class 24 is 20 wide and ends
  // at 638, so x 634 tells the two apart.
  EXPECT_EQ(World.PixelAt(576 + 43 + 15, 338), 0) << "difficulty 1: the narrow picture";
  // The gauge picks one of its ten frames by share of the maximum, rounded down: 42 of 100 gives
  // frame 4, and 99 below gives frame 9.
  EXPECT_EQ(World.PixelAt(576 + 21, 469), PatternPixel(4));

  SetFieldValue(FieldLife, 5);
  SetFieldValue(FieldScore, 12345);
  SetFieldValue(FieldLevel, 6);
  SetFieldValue(FieldDifficulty, 2);
  SetFieldValue(FieldCharge, 99);
  SetFieldValue(FieldPrizes, 3);
  DrawWidgets();
  EXPECT_EQ(Texts[0]->GetText(), "Level 7");
  EXPECT_EQ(Texts[1]->GetText(), "12345");
  EXPECT_NE(World.PixelAt(576 + 18 + 4 * 8, 536), 0);
  EXPECT_EQ(World.PixelAt(576 + 18 + 5 * 8, 536), 0);
  EXPECT_NE(World.PixelAt(576 + 43 + 15, 338), 0) << "difficulty 2: the wide picture";
  EXPECT_EQ(World.PixelAt(576 + 21, 469), PatternPixel(9));
  EXPECT_EQ(World.PixelAt(576 + 30, 416), PatternPixel(3)) << "the prize held";
}

// The rules build the display while a level set loads, on the built default content.
class DisplayOfALevelSet : public ::testing::Test {
 protected:
  TGameGlobalsGuard Globals;  // the level set loads its tuning values
  // An unset ZV_BIN_DIR gives an empty text, which SetUp takes as a reason to skip.
  static std::string ResourceDir() {
    const char* Bin = std::getenv("ZV_BIN_DIR");
    return Bin != nullptr ? std::string(Bin) + "/Resource/" : std::string();
  }
  void SetUp() override {
    if (ResourceDir().empty() || !std::filesystem::exists(ResourceDir() + "Zarvelune.cls"))
      GTEST_SKIP() << "the default content is not built";
    ResetGameFields();
    W = std::make_unique<test_world::TTestWorld>();
    W->DefineStandardClasses();
    InitResourceDirs(std::string(std::getenv("ZV_BIN_DIR")) + "/");
    TRulesHost Host;
    Host.Log = [this](const std::string& Tag, const std::string& Text) {
      Logged.push_back(Tag + ": " + Text);
    };
    // The error number is just noted, and the code that raised it runs on. A test must look at
    // Fatal before it uses what was built.
    Host.FatalError = [this](int32_t N, const std::string&) { Fatal.push_back(N); };
    Host.PlayerName = [] { return std::string("Mira"); };
    Host.ResourceDir = ResourceDir();
    Rules = std::make_unique<TGameRules>(*W->K, Host);
    Rules->Wire();
  }
  void TearDown() override {
    // googletest runs TearDown after a skipped SetUp too, and Rules is then still null.
    if (!Rules) return;
    // A kernel without program services frees nothing itself: the test gives them back.
    std::unique_ptr<TGPResource> Classes(W->K->ClassArchive), Level(W->K->InterfaceArchive);
    std::unique_ptr<TLevelStream> Stream(W->K->LevelStream);
    // The archives and the stream are still there while this runs: their owners above let go at
    // the end of the function, after games, rules and world are gone.
    W->K->DestroyGames();
    Rules->Unwire();
    Rules.reset();
    W.reset();
  }
  // A level set on the default class archive whose game record lists Panels and allows the
  // script when FromScript is set.
  std::string WriteLevelSet(const std::vector<int32_t>& Panels, bool FromScript,
                            const std::string& Script) {
    TLevelSet Set;
    Set.Header.SetClassArchiveName("Zarvelune.cls");
    Set.GameRecord.Name = "Display";
    Set.GameRecord.InterfaceFromScript = FromScript ? 1 : 0;
    // The empty list drops whatever panels a new record starts with, so the set lists just those
    // asked for.
    Set.GameRecord.Panels = PanelList({});
    for (int32_t P : Panels) Set.GameRecord.Panels.push_back(PanelList({P}).front());
    Set.Levels.emplace_back();
    TGPResourceBuilder B;
    B.AddGroup("Subjects");
    // The leading :: reaches the level-set writer and not this method of the same name. Set is
    // captured by reference and must live until B.Write.
    B.AddEntryWriter("Subjects", "Subject", [&Set](plat::TStream& S) { ::WriteLevelSet(S, Set); });
    B.AddGroup("Strings");
    const int32_t Length = static_cast<int32_t>(Script.size());
    B.AddEntry("Strings", "Script_Interface",
               std::string(reinterpret_cast<const char*>(&Length), 4) + Script);
    std::filesystem::create_directories(Dir.Path());
    const std::string File = Dir.Path() + "/Display.LV";
    B.Write(File);
    return File;
  }

  zvtest::TempDir Dir;
  std::unique_ptr<test_world::TTestWorld> W;
  std::unique_ptr<TGameRules> Rules;
  std::vector<std::string> Logged;
  std::vector<int32_t> Fatal;
};

TEST_F(DisplayOfALevelSet, TheDefaultSetGetsTheBuiltInPanelsAndTheGaugeFillsToTheLevelTarget) {
  Rules->NewGame(ResourceDir() + "Zarvelune.LV", 2);
  ASSERT_TRUE(Fatal.empty()) << Fatal[0];
  ASSERT_NE(W->K->GameInterfaces, nullptr);
  ASSERT_EQ(W->K->GameInterfaces->Count(), 3);
  auto* Side = dynamic_cast<TGPPanel*>((*W->K->GameInterfaces)[0]);
  ASSERT_NE(Side, nullptr);
  EXPECT_EQ(Side->GetChildCount(), 8);
  ASSERT_NE(FieldLevel, nullptr);
  EXPECT_NE(dynamic_cast<TGPDataText*>(FieldLevel->Widget), nullptr);
  auto* Gauge = dynamic_cast<TGPProgress*>(FieldCharge->Widget);
  ASSERT_NE(Gauge, nullptr);
  EXPECT_EQ(Gauge->RangeMax, Rules->CountTarget);
  EXPECT_EQ(GetFieldValue(FieldDifficulty), 2);
}

TEST_F(DisplayOfALevelSet, AScriptBuildsTheDisplayOnlyWhenTheGameRecordAllowsIt) {
  const std::string Script =
      "TGPCount.Create(OwnerClass=2, IDClass=18, Field=fd_Life, Left=18, Top=16, MaxValue=24);\r\n"
      "TGPDataText.Create(OwnerClass=1, IDClass=1, Field=fd_Level, Left=10, Top=20, "
      "TxtFormat=%D);\r\n";
  Rules->KernelCreateGames(W->K, WriteLevelSet({1, 2}, true, Script));
  ASSERT_TRUE(Fatal.empty()) << Fatal[0];
  ASSERT_EQ(W->K->GameInterfaces->Count(), 2);
  auto* Level = dynamic_cast<TGPDataText*>(FieldLevel->Widget);
  ASSERT_NE(Level, nullptr);
  EXPECT_EQ(std::pair(Level->Left, Level->Top), std::pair(10, 20));
  EXPECT_EQ(dynamic_cast<TGPPanel*>((*W->K->GameInterfaces)[0])->GetChildCount(), 1);
  EXPECT_NE(dynamic_cast<TGPCount*>(FieldLife->Widget), nullptr);
  // The fields the script did not show exist all the same.
  EXPECT_NE(FieldScore, nullptr);
  EXPECT_NE(FieldCharge, nullptr);
  // The fixture is taken down and set up by hand to get a second world in one test. Pointers into
  // the first one, such as Level, are dead from here on. Fatal keeps its contents, and it was
  // empty at the check above.
  TearDown();
  SetUp();

  Rules->KernelCreateGames(W->K, WriteLevelSet({1, 2}, false, Script));
  ASSERT_TRUE(Fatal.empty());
  // Eight widgets are the built-in layout of panel 1: the script is in the file but is not used.
  EXPECT_EQ(dynamic_cast<TGPPanel*>((*W->K->GameInterfaces)[0])->GetChildCount(), 8);
  EXPECT_EQ(GetFieldValue(FieldDifficulty), 1)
      << "the difficulty field the icons made gets the game's difficulty";
}

TEST_F(DisplayOfALevelSet, AScriptWithNothingToShowIsError27) {
  // The one line names no widget, so Build refuses the script. The built-in layout does not step
  // in: the rules raise error 27 once and set Closing.
  Rules->KernelCreateGames(W->K, WriteLevelSet({1}, true, "only words here, OwnerClass=1\r\n"));
  EXPECT_EQ(Fatal, std::vector<int32_t>{27});
  EXPECT_TRUE(Rules->Closing);
}

}  // namespace
