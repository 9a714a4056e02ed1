// The menus on the program's own services and the default content, headless: start-up to
// the main panel, the new-game path into a level set, back to the main panel, and the
// handlers the definitions name.
#include "game/menu_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <bitset>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/mouse.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/core/object_tuning.h"
#include "engine/interface/button.h"
#include "engine/interface/form.h"
#include "engine/interface/edit.h"
#include "engine/interface/grid.h"
#include "engine/interface/image_widgets.h"
#include "engine/interface/label.h"
#include "engine/interface/interfaces_stream.h"
#include "engine/media/draw.h"
#include "engine/media/surface.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "platform/format.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "support/game_globals.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin != nullptr ? std::string(bin) : std::string();
}

class MenuPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinDir().empty()) GTEST_SKIP() << "ZV_BIN_DIR not set";
    ASSERT_TRUE(fs::exists(BinDir() + "/Resource/Zarvelune3.bif")) << "the default content is not built";
    Work = UniqueTempPath("zv_menu_panels");
    fs::remove_all(Work);
    fs::create_directories(Work);
    SetProgramParams({});
    InitResourceDirs(plat::IncludeTrailingSlash(BinDir()));
    InstallPlacedObjectHook();
    ResetKernelGuard();
    if (!plat::App().Initialized()) plat::App().Initialize();
    Services = std::make_unique<TGameServices>();
    TDlg_Zarvelune::TPlaces Places;
    Places.programDir = BinDir();
    Places.registryDatabase = (Work / "registry.db").string();
    Places.writableData.userDir = (Work / "user").string() + "/";
    Places.instanceFolder = Work.string();
    Places.writableData.canWrite = [](const std::string&) { return false; };
    Form = std::make_unique<TDlg_Zarvelune>(*Services, Places, TProgramSwitches{false});
    Form->FormCreate();
    ASSERT_FALSE(Form->Closing());
    Form->FormShow();
    K = Services->Kernel();
    ASSERT_NE(K, nullptr);
    ASSERT_NE(Services->Menus(), nullptr);
    // The test is the clock.
    Services->SuspendFrameTimer();
  }
  void TearDown() override {
    if (Form) Form->FormDestroy();
    Form.reset();
    Services.reset();
    ResetKernelGuard();
    if (!Work.empty()) fs::remove_all(Work);
  }

  void Ticks(int32_t N) {
    // Whole ticks: widgets take their clicks while they are drawn.
    for (int32_t I = 0; I < N; ++I) K->Tick();
  }
  TGPForm* Panel(const char* Name) { return dynamic_cast<TGPForm*>(K->FindChild(Name)); }
  bool Shown(const char* Name) {
    TGPForm* F = Panel(Name);
    return F != nullptr && F->Visible && K->ActiveForm == F;
  }
  // The logo closes by its time; the main panel follows.
  void ToMainPanel() {
    for (int32_t I = 0; I < 400 && !Shown("MainPanel"); ++I) Ticks(1);
    ASSERT_TRUE(Shown("MainPanel"));
  }
  // A press of the left button on Widget, as the player's mouse gives it.
  void Click(TGPStructure* Widget) {
    auto* W = dynamic_cast<TGPInterface*>(Widget);
    ASSERT_NE(W, nullptr);
    int32_t X = 0, Y = 0;
    W->GetScreenPos(X, Y);
    K->SetMouseX(X + W->PatternWidth / 2);
    K->SetMouseY(Y + W->PatternHeight / 2);
    auto* M = dynamic_cast<TGPMouse*>(K->Mouse);
    ASSERT_NE(M, nullptr);
    // Hover first, then the press.
    Ticks(2);
    M->MouseDown(0);
    Ticks(2);
    M->MouseUp();
    Ticks(1);
  }
  std::string Log() {
    const std::string Path = Form->Log().Path();
    return plat::FileExists(Path) ? plat::ReadFile(Path) : std::string();
  }

  TGameGlobalsGuard Globals;  // a game started here loads the level set's tuning values
  fs::path Work;
  std::unique_ptr<TGameServices> Services;
  std::unique_ptr<TDlg_Zarvelune> Form;
  TGPKernel* K = nullptr;
};

TEST_F(MenuPanelsTest, StartUpShowsTheLogoThenTheMainPanel) {
  ASSERT_NE(Panel("MainPanel"), nullptr) << "the default content's panels are built at start-up";
  ASSERT_NE(K->Mouse, nullptr);
  Ticks(1);
  EXPECT_TRUE(Shown("Logo"));
  EXPECT_EQ(K->GetCondition(), TConditionKernel::InterfaceOnly);
  ToMainPanel();
  auto* Update = dynamic_cast<TGPButton*>(Panel("MainPanel")->FindChild("TB_Updata"));
  ASSERT_NE(Update, nullptr);
  EXPECT_FALSE(Update->Visible) << "the update button is hidden without the internet library";
  EXPECT_EQ(GlobalCharset, 204) << "the buttons' bitmap fonts are the Cyrillic ones";
}

TEST_F(MenuPanelsTest, NewGamePathStartsTheLevelSetAndQuitReturnsToTheMainPanel) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  TMenuPanels& Menus = *Services->Menus();
  ASSERT_FALSE(Menus.Subjects().empty()) << "the default level set is listed";
  EXPECT_EQ(Menus.Subjects()[0].TypeIG, TMenuPanels::kPlayableSubject);
  auto* Grid = dynamic_cast<TGPCustomGrid*>(Panel("NewGames")->FindChild("CG_ListSubject"));
  ASSERT_NE(Grid, nullptr);
  EXPECT_EQ(Grid->GetCell(0, 0), Menus.Subjects()[0].Title);
  EXPECT_FALSE(Menus.ChosenSubjectFile().empty()) << "the first row is selected";

  // Difficulty 3 and a name, then start.
  Click(Panel("NewGames")->FindChild("CB_Difficulty_3"));
  EXPECT_EQ(Menus.Difficulty, 3);
  auto* Name = dynamic_cast<TGPEdit*>(Panel("NewGames")->FindChild("Ed_User_Name"));
  ASSERT_NE(Name, nullptr);
  Name->Text = "BOB";
  // Start as the button does; the panel's hiding waits for the end of the tick, but the level
  // start already shows the player's name.
  Menus.StartNewGame(nullptr);
  EXPECT_EQ(Menus.PlayerName, "BOB") << "the first level is shown with the name typed";
  Ticks(1);
  TGameRules* Rules = Services->Rules();
  ASSERT_NE(Rules, nullptr);
  EXPECT_TRUE(Rules->LevelSetLoaded()) << Log();
  EXPECT_EQ(Rules->GameState().Difficulty, 3);
  EXPECT_FALSE(Panel("NewGames")->Visible);
  // The level's message waits for its Ok; then the game runs.
  if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
  EXPECT_FALSE(Shown("MessageBox"));
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing) << "the game runs once the panels are gone";
  // The next level's start does not take the panels away from a game of the menus.
  Services->Menus()->GameStarted();
  EXPECT_TRUE(Services->Menus()->PanelsOn());

  // The quit question over the game; its Ok returns to the main panel.
  Rules->ShowGameMessage(9, 9, [Rules] { Rules->QuitToMainPanel(nullptr); }, nullptr, {});
  Ticks(1);
  ASSERT_TRUE(Shown("MessageBox"));
  EXPECT_EQ(K->GetCondition(), TConditionKernel::FormOverGame);
  Click(Panel("MessageBox")->FindChild("Ok_Message"));
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));
  EXPECT_FALSE(Rules->LevelSetLoaded()) << "showing the main panel ends the game";
}

// The name field takes no more than the game keeps (21 characters) and no more than it can
// show with the caret, so the name shown while typing and after Enter is the name played.
TEST_F(MenuPanelsTest, TheNameFieldStopsAtWhatTheGameKeepsAndShowsIt) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  auto* Name = dynamic_cast<TGPEdit*>(Panel("NewGames")->FindChild("Ed_User_Name"));
  ASSERT_NE(Name, nullptr);
  auto Key = [&](uint16_t Vk) {
    uint16_t Code = Vk;
    Form->FormKeyDown(Code, 0);
    Ticks(1);
  };
  auto Width = [&](const std::string& Text) { return plat::TextExtent(Name->Font->GetHandle(), Text).X; };
  for (const char Typed : {'1', 'W', 'M'}) {
    SCOPED_TRACE(std::string(1, Typed));
    Click(Name);
    ASSERT_TRUE(Name->Editing);
    while (!Name->Text.empty()) Key(8);
    for (int32_t I = 0; I < 40; ++I) Key(static_cast<uint16_t>(Typed));
    EXPECT_LE(Name->Text.size(), 21u) << "the save record's field";
    EXPECT_FALSE(Name->Text.empty());
    EXPECT_EQ(Name->Text, std::string(Name->Text.size(), Typed));
    EXPECT_LE(Width(Name->Text + "|"), Name->PatternWidth) << "the caret stays in the field";
    EXPECT_TRUE(Name->Text.size() == 21 || Width(Name->Text + Typed + "|") > Name->PatternWidth)
        << "typing stops only where the field is full";
    Key(8);
    Key(static_cast<uint16_t>(Typed));
    EXPECT_EQ(Name->Text, std::string(Name->Text.size(), Typed)) << "Backspace makes room again";
    Key(13);
    EXPECT_FALSE(Name->Editing);
    std::this_thread::sleep_for(std::chrono::milliseconds(650));  // the field's click pause
  }
  const std::string Typed = Name->Text;
  Services->Menus()->StartNewGame(nullptr);
  EXPECT_EQ(Services->Menus()->PlayerName, Typed) << "the whole name shown is the one played";
}

// The well under the difficulty holds the letters caught (L U N A R I S), one picture each
// from the left; a medal is announced by its message and is not put there.
TEST_F(MenuPanelsTest, TheWellUnderTheDifficultyShowsTheLettersCaught) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
  if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing) << Log();
  ASSERT_NE(FieldPrizes, nullptr);
  ASSERT_NE(FieldMedals, nullptr);
  // The well: x 20..200, y 403..446 of the side panel at (576, 0).
  auto Well = [&] {
    Ticks(2);
    std::vector<uint32_t> Pixels;
    for (int32_t Y = 405; Y < 444; ++Y)
      for (int32_t X = 576 + 22; X < 576 + 198; ++X) Pixels.push_back(K->BackSurface->GetISurface()->Pixel(X, Y));
    return Pixels;
  };
  auto Differ = [](const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
    size_t N = 0;
    for (size_t I = 0; I < A.size(); ++I) N += A[I] != B[I];
    return N;
  };
  const std::vector<uint32_t> Empty = Well();
  SetFieldValue(FieldMedals, 1);
  EXPECT_EQ(Differ(Empty, Well()), 0u) << "a medal is not a letter";
  SetFieldValue(FieldPrizes, 0);
  const std::vector<uint32_t> OneLetter = Well();
  EXPECT_GT(Differ(Empty, OneLetter), 40u) << "the L is shown";
  SetFieldValue(FieldPrizes, 3);
  EXPECT_GT(Differ(OneLetter, Well()), 40u) << "and the A beside it";
}

// The chain of messages that ends a level (a medal, then the next level) gives the game back:
// the next level plays and takes input once the last message is answered.
TEST_F(MenuPanelsTest, AMedalAtALevelEndLeadsIntoTheNextLevelWhichPlays) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
  TGameRules* Rules = Services->Rules();
  ASSERT_NE(Rules, nullptr);
  ASSERT_TRUE(Rules->LevelSetLoaded()) << Log();
  auto AnswerMessage = [&] {
    for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
    ASSERT_TRUE(Shown("MessageBox"));
    Click(Panel("MessageBox")->FindChild("Ok_Message"));
    Ticks(2);
    EXPECT_FALSE(Shown("MessageBox"));
  };
  AnswerMessage();  // the first level's message
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);

  struct Case {
    const char* What;
    std::function<void()> Arrange;
    const char* Picture;  // what the message box shows
    bool CancelEnabled;
    int32_t Medals;  // owned after the level end
  };
  const Case Cases[] = {
      {"level 1 ends: no award, the next level's message", [] {}, "MessageImage_3", true, 0},
      {"level 2 ends with a medal", [Rules] { Rules->LevelsSinceLifeLost = MedalPaddleThreshold + 1; },
       "Crafty_paddle", false, 1},
      {"level 3 ends with the same medal again: an extra life",
       [Rules] { Rules->LevelsSinceLifeLost = MedalPaddleThreshold + 1; }, "MessageImage_27", true, 1},
  };
  int32_t Level = GetFieldValue(FieldLevel);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    C.Arrange();
    Rules->LevelCleared();
    Ticks(1);
    ASSERT_EQ(GetFieldValue(FieldLevel), Level + 1);
    ++Level;
    for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
    auto* Picture = dynamic_cast<TGPImage*>(Panel("MessageBox")->FindChild("Image_Message"));
    auto* Cancel = dynamic_cast<TGPButton*>(Panel("MessageBox")->FindChild("Cancel_Message"));
    ASSERT_NE(Picture, nullptr);
    ASSERT_NE(Cancel, nullptr);
    EXPECT_EQ(Picture->Paint, C.Picture);
    EXPECT_EQ(Cancel->GetEnabled(), C.CancelEnabled);
    AnswerMessage();
    std::bitset<256> Owned;
    GetFieldValueSet(FieldMedals, Owned);
    EXPECT_EQ(static_cast<int32_t>(Owned.count()), C.Medals);
    EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing) << "the game is given back";

    // The ball leaves the paddle on Space, and moves.
    TGPObject* P = TGameRules::LivePaddle(*K);
    ASSERT_NE(P, nullptr);
    Ticks(3);
    ASSERT_NE(P->KindFlags & ObjectKind::Carrying, 0u) << "the ball waits on the paddle";
    plat::TDXInput* In = Services->Input();
    In->ActiveOnly = false;
    In->InjectKey(plat::VK_SPACE, true);
    Ticks(1);
    In->InjectKey(plat::VK_SPACE, false);
    Ticks(1);
    EXPECT_EQ(P->KindFlags & ObjectKind::Carrying, 0u) << "Space launched the ball";
    TGPNation* Balls = K->NationByKey(NationKeys[4]);
    ASSERT_NE(Balls, nullptr);
    ASSERT_NE(Balls->NationObjects.First(), nullptr);
    const int32_t Y = Balls->NationObjects.First()->GetY();
    Ticks(5);
    EXPECT_NE(Balls->NationObjects.First()->GetY(), Y) << "the world moves";
  }
}

// The click that answers a message is the message's: the ball waits on the paddle. A click
// in play launches it. Both come through the device, as a player's mouse gives them.
TEST_F(MenuPanelsTest, TheClickThatAnswersAMessageDoesNotLaunchTheBall) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
  TGameRules* Rules = Services->Rules();
  ASSERT_TRUE(Rules != nullptr && Rules->LevelSetLoaded()) << Log();
  for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
  ASSERT_TRUE(Shown("MessageBox"));
  plat::TDXInput* In = Services->Input();
  In->ActiveOnly = false;
  auto Press = [&] {
    In->InjectMouseButton(0, true);
    Ticks(3);
    In->InjectMouseButton(0, false);
    Ticks(3);
  };
  auto* Ok = dynamic_cast<TGPInterface*>(Panel("MessageBox")->FindChild("Ok_Message"));
  ASSERT_NE(Ok, nullptr);
  int32_t X = 0, Y = 0;
  Ok->GetScreenPos(X, Y);
  K->SetMouseX(X + Ok->PatternWidth / 2);
  K->SetMouseY(Y + Ok->PatternHeight / 2);
  Ticks(2);
  Press();
  EXPECT_FALSE(Shown("MessageBox")) << "the click answered the message";
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);
  TGPObject* P = TGameRules::LivePaddle(*K);
  ASSERT_NE(P, nullptr);
  EXPECT_NE(P->KindFlags & ObjectKind::Carrying, 0u) << "the answering click launched the ball";
  Press();
  EXPECT_EQ(P->KindFlags & ObjectKind::Carrying, 0u) << "a click in play launches the ball";
}

// The quit question during play: its Cancel (button or Esc) goes back to the game, its Ok
// (button or Enter) to the main panel.
TEST_F(MenuPanelsTest, TheQuitQuestionIsAnsweredByEitherButtonOrKey) {
  struct Case {
    const char* What;
    const char* Button;  // pressed with the mouse, or nullptr
    int32_t Key;         // else this key
    bool BackToMenu;
  };
  const Case Cases[] = {
      {"Cancel button", "Cancel_Message", 0, false},
      {"Esc", nullptr, plat::VK_ESCAPE, false},
      {"Enter", nullptr, plat::VK_RETURN, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ToMainPanel();
    Click(Panel("MainPanel")->FindChild("BT_NewGames"));
    ASSERT_TRUE(Shown("NewGames"));
    Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
    TGameRules* Rules = Services->Rules();
    ASSERT_TRUE(Rules != nullptr && Rules->LevelSetLoaded()) << Log();
    for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
    Click(Panel("MessageBox")->FindChild("Ok_Message"));
    Ticks(2);
    ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);

    plat::TDXInput* In = Services->Input();
    In->ActiveOnly = false;
    auto Tap = [&](int32_t Vk) {
      In->InjectKey(Vk, true);
      Ticks(1);
      In->InjectKey(Vk, false);
      Ticks(3);
    };
    Tap(plat::VK_ESCAPE);
    ASSERT_TRUE(Shown("MessageBox")) << "Esc in play asks";
    auto* Cancel = dynamic_cast<TGPButton*>(Panel("MessageBox")->FindChild("Cancel_Message"));
    ASSERT_NE(Cancel, nullptr);
    EXPECT_TRUE(Cancel->GetEnabled());
    if (C.Button != nullptr) {
      Click(Panel("MessageBox")->FindChild(C.Button));
      Ticks(2);
    } else {
      Tap(C.Key);
    }
    EXPECT_FALSE(Shown("MessageBox"));
    if (C.BackToMenu) {
      Ticks(2);
      EXPECT_TRUE(Shown("MainPanel"));
    } else {
      EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing) << "back in the game";
      EXPECT_TRUE(Rules->LevelSetLoaded());
      Rules->QuitToMainPanel(nullptr);
      Ticks(2);
    }
  }
}

TEST_F(MenuPanelsTest, CancelAndEscReturnToTheMainPanel) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_Help"));
  ASSERT_TRUE(Shown("Help"));
  Services->Menus()->PanelKeyDown(Panel("Help"), plat::TDXInputStates{plat::ButtonState(10)});
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));

  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  Click(Panel("NewGames")->FindChild("TB_Cancel_NewGame"));
  EXPECT_TRUE(Shown("MainPanel")) << "the back button";
  EXPECT_EQ(K->Mouse->KindFlags & 0x80000, 0u) << "the cursor stays shown";

  Click(Panel("MainPanel")->FindChild("BT_Credits"));
  ASSERT_TRUE(Shown("Credits"));
  Click(Panel("Credits")->FindChild("TB_Credits_Cancel"));
  EXPECT_TRUE(Shown("MainPanel"));
}

// The help names every key as the options panel does, in the run's language; the credits
// give their job titles and version line in it too.
TEST_F(MenuPanelsTest, HelpAndCreditsSpeakTheRunsLanguage) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_Help"));
  ASSERT_TRUE(Shown("Help"));
  auto* Keys = dynamic_cast<TGPCustomGrid*>(Panel("Help")->FindChild("CG_KeyHelp"));
  auto* More = dynamic_cast<TGPCustomGrid*>(Panel("Help")->FindChild("CG_ExpanKeyHelp"));
  ASSERT_TRUE(Keys != nullptr && More != nullptr);
  EXPECT_EQ(plat::ToUtf8(Keys->GetCell(0, 0)), "Стрелка вверх");
  EXPECT_EQ(plat::ToUtf8(Keys->GetCell(0, 4)), "Пробел");
  bool PauseShown = false;
  for (int32_t Row = 1; Row + 1 < More->RowCount; ++Row) {  // rows 1 to RowCount - 2 are written
    EXPECT_FALSE(More->GetCell(0, Row).empty()) << "row " << Row;
    EXPECT_FALSE(More->GetCell(1, Row).empty()) << "row " << Row << " names no key";
    PauseShown = PauseShown || plat::ToUtf8(More->GetCell(1, Row)) == "P, Пауза";
  }
  EXPECT_TRUE(PauseShown);
  Click(Panel("Help")->FindChild("TB_Cancel_Help"));
  ASSERT_TRUE(Shown("MainPanel"));

  Click(Panel("MainPanel")->FindChild("BT_Credits"));
  ASSERT_TRUE(Shown("Credits"));
  auto* Credits = dynamic_cast<TGPCustomGrid*>(Panel("Credits")->FindChild("TGrid_Credits"));
  ASSERT_NE(Credits, nullptr);
  EXPECT_EQ(plat::ToUtf8(Credits->GetCell(0, 0)), "Продюсер");
  EXPECT_EQ(plat::ToUtf8(Credits->GetCell(0, 7)), "Веб-мастер");
  auto* Version = dynamic_cast<TGPLabel*>(Panel("Credits")->FindChild("L_Version_PRG"));
  ASSERT_NE(Version, nullptr);
  EXPECT_EQ(plat::ToUtf8(Version->GetText()).rfind("Версия ", 0), 0u) << plat::ToUtf8(Version->GetText());
  Click(Panel("Credits")->FindChild("TB_Credits_Cancel"));
  ASSERT_TRUE(Shown("MainPanel"));

  // The about box gives the same version line.
  Click(Panel("MainPanel")->FindChild("BT_About"));
  ASSERT_TRUE(Shown("MessageBox"));
  auto* About = dynamic_cast<TGPLabel*>(Panel("MessageBox")->FindChild("Ed_Text"));
  ASSERT_NE(About, nullptr);
  EXPECT_NE(plat::ToUtf8(About->GetText()).find("Версия "), std::string::npos) << plat::ToUtf8(About->GetText());
}

TEST_F(MenuPanelsTest, EscFromTheKeyboardReachesTheActivePanel) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_Help"));
  ASSERT_TRUE(Shown("Help"));
  plat::TDXInput* In = Services->Input();
  ASSERT_NE(In, nullptr);
  In->ActiveOnly = false;
  In->InjectKey(plat::VK_ESCAPE, true);
  Ticks(1);
  EXPECT_TRUE(Shown("Help")) << "a key acts when it is released";
  In->InjectKey(plat::VK_ESCAPE, false);
  Ticks(3);
  EXPECT_TRUE(Shown("MainPanel"));
}

// Keys on the panels as the player presses them: Enter on the main panel opens the new-game
// panel, Esc on the pause panel goes back to the game (not to the quit question).
TEST_F(MenuPanelsTest, EnterOnTheMainPanelStartsANewGameAndEscEndsThePause) {
  ToMainPanel();
  plat::TDXInput* In = Services->Input();
  In->ActiveOnly = false;
  auto Press = [&](uint16_t Vk) {
    In->InjectKey(Vk, true);
    uint16_t Key = Vk;
    Form->FormKeyDown(Key, 0);
    Ticks(2);
    In->InjectKey(Vk, false);
    Ticks(3);
  };
  Press(plat::VK_RETURN);
  ASSERT_TRUE(Shown("NewGames")) << "Enter on the main panel";
  Press(plat::VK_RETURN);
  TGameRules* Rules = Services->Rules();
  ASSERT_TRUE(Rules != nullptr && Rules->LevelSetLoaded()) << "Enter on the new-game panel starts the set" << Log();
  for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
  Press(plat::VK_RETURN);
  ASSERT_FALSE(Shown("MessageBox"));
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);

  Press('P');
  ASSERT_TRUE(Shown("Pause"));
  EXPECT_EQ(K->GetCondition(), TConditionKernel::FormOverGame) << "the world stands still";
  Press(plat::VK_ESCAPE);
  EXPECT_FALSE(Panel("Pause")->Visible) << "Esc ends the pause";
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing) << "the game goes on";
  EXPECT_FALSE(Shown("MessageBox")) << "the Esc that ended the pause does not ask to quit";
  Press(plat::VK_ESCAPE);
  EXPECT_TRUE(Shown("MessageBox")) << "Esc in play asks to quit";
}

TEST_F(MenuPanelsTest, AboutAndTheExitQuestionReturnToTheMainPanel) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_About"));
  ASSERT_TRUE(Shown("MessageBox")) << Log();
  Click(Panel("MessageBox")->FindChild("Ok_Message"));
  EXPECT_TRUE(Shown("MainPanel"));
  EXPECT_EQ(Services->Menus()->RememberedPanel(), "");

  Click(Panel("MainPanel")->FindChild("BT_Exit"));
  ASSERT_TRUE(Shown("MessageBox"));
  Click(Panel("MessageBox")->FindChild("Cancel_Message"));
  EXPECT_TRUE(Shown("MainPanel")) << "Cancel stays in the game";
}

TEST_F(MenuPanelsTest, TheHelpButtonOpensTheHtmlHelpElseTheTextOne) {
  std::vector<std::string> Opened;
  plat::SetShellRecorder([&Opened](const std::vector<std::string>& Argv) {
    Opened.push_back(Argv.empty() ? std::string() : Argv.back());
    return Opened.size() == 1 ? 2 : 42;  // the HTML help is missing
  });
  Services->Menus()->HelpHTML(nullptr);
  plat::SetShellRecorder(nullptr);
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_NE(Opened[0].find("Index.htm"), std::string::npos) << Opened[0];
  EXPECT_NE(Opened[1].find("_419.TXT"), std::string::npos) << Opened[1];
}

// No program opens either help document (no browser): the game says so over the panel, and
// its Ok goes back there.
TEST_F(MenuPanelsTest, HelpThatCannotBeOpenedIsToldInTheGame) {
  ToMainPanel();
  plat::SetShellRecorder([](const std::vector<std::string>&) { return plat::kShellNoAssociation; });
  Services->Menus()->HelpHTML(nullptr);
  plat::SetShellRecorder(nullptr);
  Ticks(2);
  ASSERT_TRUE(Shown("MessageBox"));
  auto* Text = dynamic_cast<TGPLabel*>(Panel("MessageBox")->FindChild("Ed_Text"));
  ASSERT_NE(Text, nullptr);
  const std::string Told = plat::ToUtf8(Text->GetText());
  EXPECT_EQ(Told.rfind("Не удалось открыть файл справки: ", 0), 0u) << "the run's language: " << Told;
  EXPECT_NE(Told.find("Index.htm"), std::string::npos) << Told;
  auto* Title = dynamic_cast<TGPLabel*>(Panel("MessageBox")->FindChild("Ed_Title"));
  ASSERT_NE(Title, nullptr);
  EXPECT_EQ(plat::ToUtf8(Title->GetText()), "Справка");
  Click(Panel("MessageBox")->FindChild("Ok_Message"));
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));
}

// The manual's button with no browser, through the real spawn: xdg-open looks for a browser
// for seconds and then fails (exit 3), after the game stopped waiting; the game still says so.
TEST_F(MenuPanelsTest, HelpThatTheDesktopRefusesLateIsToldInTheGame) {
  ToMainPanel();
  TempDir Tools("zv_late_xdg_open");
  const std::string Tool = (Tools.path() / "xdg-open").string();
  plat::WriteFile(Tool, "#!/bin/sh\nsleep 2\nexit 3\n");
  fs::permissions(Tool, fs::perms::owner_all);
  const char* OldPath = std::getenv("PATH");
  const std::string SavedPath = OldPath != nullptr ? OldPath : "";
  ::setenv("PATH", (Tools.path().string() + ":" + SavedPath).c_str(), 1);
  Services->Menus()->HelpHTML(nullptr);
  EXPECT_FALSE(Shown("MessageBox")) << "nothing is known yet";
  for (int32_t I = 0; I < 600 && !Shown("MessageBox"); ++I) {
    plat::App().HandleMessage(50);
    Ticks(1);
  }
  ::setenv("PATH", SavedPath.c_str(), 1);
  ASSERT_TRUE(Shown("MessageBox"));
  auto* Text = dynamic_cast<TGPLabel*>(Panel("MessageBox")->FindChild("Ed_Text"));
  ASSERT_NE(Text, nullptr);
  const std::string Told = plat::ToUtf8(Text->GetText());
  EXPECT_EQ(Told.rfind("Не удалось открыть файл справки: ", 0), 0u) << Told;
  EXPECT_NE(Told.find("Index.htm"), std::string::npos) << Told;
  Click(Panel("MessageBox")->FindChild("Ok_Message"));
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));
}

TEST_F(MenuPanelsTest, AHandlerMissingFromTheRegistryIsLoggedNotFatal) {
  TMenuPanels& Menus = *Services->Menus();
  const std::string Missing = "On_Link_Missing_" + Work.filename().string();
  const std::string Definition =
      "object P:TGPForm\r\nName=P\r\nOnGPShow=On_Link_MainPanel_Show\r\nOnGPHide=" + Missing + "\r\nend\r\n";
  EXPECT_EQ(Menus.LogMissingHandlers(Definition), 1);
  EXPECT_NE(Log().find("no handler " + Missing), std::string::npos);
  EXPECT_FALSE(Form->Closing());

  // Every handler the default content names is known.
  ASSERT_NE(Form->MainArchive(), nullptr);
  std::unique_ptr<plat::TStream> Entry = Form->MainArchive()->OpenEntry("Forms", "GPInterface");
  ASSERT_NE(Entry, nullptr);
  std::string Text(static_cast<size_t>(Entry->Size()), '\0');
  Entry->ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  EXPECT_EQ(Menus.LogMissingHandlers(Text), 0);
}

TEST_F(MenuPanelsTest, PanelTogglesAreDebounced) {
  ToMainPanel();
  TMenuPanels& Menus = *Services->Menus();
  K->SetCondition(TConditionKernel::Playing);
  EXPECT_EQ(Menus.HidePanel("Pause"), 1);
  EXPECT_EQ(Menus.HidePanel("Pause"), 255) << "a second press at once is ignored";
  K->SetCondition(TConditionKernel::Loading);
}

// The level-set list of the new-game panel on a bare kernel and a resource folder of
// made-up level sets.
class SubjectListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = UniqueTempPath("zv_subjects");
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    ResetKernelGuard();
    Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr);
    TMenuHost Host;
    Host.Log = [this](const std::string& Tag, const std::string& Text) { Logged.push_back(Tag + ": " + Text); };
    Host.ResourceDir = Dir.string() + "/";
    Menus = std::make_unique<TMenuPanels>(*Kernel, std::move(Host));
    const std::vector<std::string> Lines = {
        "object NewGames:TGPForm", "Name=NewGames", "PatternWidth=800", "PatternHeight=600",
        "OnGPHide=On_Link_NewGame_Hide",
        "object Im_PreViewSubject:TGPImage", "Name=Im_PreViewSubject", "end",
        "object CG_ListSubject:TGPCustomGrid", "Name=CG_ListSubject", "ColCount=1", "RowCount=10",
        "OnGPClick=On_Link_OnClick_Tema", "end",
        "object Acr_Panel_PreView:TGPImage", "Name=Acr_Panel_PreView",
        "object lb_Message_PreView:TGPLabel", "Name=lb_Message_PreView", "end", "end",
        "object TB_Start_NewGame:TGPButton", "Name=TB_Start_NewGame", "Enabled=False",
        "OnGPClick=On_Link_OnClick_StartNewGame", "end",
        "end"};
    std::string Body;
    for (const std::string& L : Lines) Body += L + "\r\n";
    TLevelStreamHeader H;
    H.Version = kInterfaceStreamVersion;
    uint8_t Raw[TLevelStreamHeader::kSize];
    H.Serialize(Raw);
    std::string Definition(reinterpret_cast<const char*>(Raw), sizeof Raw);
    Definition += std::string("\x01\x00\x00\x00", 4) + Body;
    plat::TMemoryStream S(Definition);
    TLevelStreamHeader Template;
    Template.Version = kInterfaceStreamVersion;
    Reader = TBaseInterfacesStream::CreateFromText("", &S, &Menus->Handlers(), Kernel.get(), Template,
                                                   plat::fmOpenReadWrite);
    Panel = dynamic_cast<TGPForm*>(Kernel->FindChild("NewGames"));
    ASSERT_NE(Panel, nullptr);
    Grid = dynamic_cast<TGPCustomGrid*>(Panel->FindChild("CG_ListSubject"));
    Start = dynamic_cast<TGPButton*>(Panel->FindChild("TB_Start_NewGame"));
    ASSERT_NE(Grid, nullptr);
    ASSERT_NE(Start, nullptr);
  }
  void TearDown() override {
    Reader.reset();
    Menus.reset();
    Kernel.reset();
    ResetKernelGuard();
    fs::remove_all(Dir);
  }

  // A level set: its kind, its preview entry and a level stream naming its class archive.
  void WriteLevelSet(const std::string& File, int32_t TypeIG, const std::string& Title, bool Preview = true,
                     const std::string& Classes = "sets.cls") {
    TGPResourceBuilder B;
    B.AddGroup("Default");
    B.AddEntry("Default", "TypeIG", std::string(reinterpret_cast<const char*>(&TypeIG), 4));
    B.AddGroup("PreView_Level");
    if (Preview) B.AddEntry("PreView_Level", File.substr(0, File.rfind('.')), "BM");
    B.AddGroup("Subjects");
    TLevelStreamHeader H;
    H.SetClassArchiveName(Classes);
    uint8_t Raw[TLevelStreamHeader::kSize];
    H.Serialize(Raw);
    Raw[12] = static_cast<uint8_t>(Title.size());
    std::copy(Title.begin(), Title.end(), Raw + 13);
    B.AddEntry("Subjects", "Subject", std::string(reinterpret_cast<const char*>(Raw), sizeof Raw));
    B.Write((Dir / File).string());
  }
  void Open() {
    plat::WriteFile((Dir / "sets.cls").string(), "classes");
    Menus->NewGameShow(nullptr);
  }

  fs::path Dir;
  std::unique_ptr<TGPKernel> Kernel;
  std::unique_ptr<TMenuPanels> Menus;
  std::unique_ptr<TBaseInterfacesStream> Reader;
  std::vector<std::string> Logged;
  TGPForm* Panel = nullptr;
  TGPCustomGrid* Grid = nullptr;
  TGPButton* Start = nullptr;
};

TEST_F(SubjectListTest, OnlyPlayableAndPreviewSetsAreListedAndTheFirstIsChosen) {
  WriteLevelSet("a.lv", TMenuPanels::kPlayableSubject, "Alpha");
  WriteLevelSet("b.lv", 5, "Beta");
  WriteLevelSet("c.lv", TMenuPanels::kPreviewSubject, "Gamma");
  WriteLevelSet("d.lv", TMenuPanels::kPlayableSubject, "Delta", /*Preview=*/false);
  WriteLevelSet("e.lv", TMenuPanels::kPlayableSubject, "Epsilon", true, "missing.cls");
  plat::WriteFile((Dir / "f.lv").string(), "not an archive");
  Open();
  ASSERT_EQ(Menus->Subjects().size(), 2u);
  EXPECT_EQ(Grid->RowCount, 6) << "a row for every file found";
  EXPECT_EQ(Grid->GetCell(0, 0), "Alpha");
  EXPECT_EQ(Grid->GetCell(0, 1), "Gamma");
  EXPECT_EQ(Grid->GetCell(0, 2), "");
  EXPECT_EQ(Menus->ChosenSubjectFile(), "a.lv");
  EXPECT_TRUE(Start->GetEnabled());
  EXPECT_EQ(plat::ReadFile((Dir / "a.BMP").string()), "BM") << "the preview is written out once";
  // Every file left out says why.
  for (const char* Why : {"b.lv: not listed: not a level set of this game", "d.lv: not listed: no preview picture",
                          "e.lv: not listed: its class archive is missing", "f.lv: not listed: the archive is damaged"})
    EXPECT_NE(std::find(Logged.begin(), Logged.end(), std::string("NewGame: ") + Why), Logged.end()) << Why;
  auto* Preview = dynamic_cast<TGPImage*>(Panel->FindChild("Im_PreViewSubject"));
  ASSERT_NE(Preview, nullptr);
  EXPECT_EQ(Preview->Paint, "a");

  // A preview-only set cannot be started.
  Grid->SelRow = 1;
  Menus->ClickSubject(Grid);
  EXPECT_EQ(Menus->ChosenSubjectFile(), "");
  EXPECT_FALSE(Start->GetEnabled());

  // An empty row changes nothing.
  Grid->SelRow = 0;
  Menus->ClickSubject(Grid);
  Grid->SelRow = 2;
  Menus->ClickSubject(Grid);
  EXPECT_EQ(Menus->ChosenSubjectFile(), "a.lv");
  EXPECT_TRUE(Start->GetEnabled());
}

// A preview cut short by a run stopped while writing it is written again; a whole one is kept.
TEST_F(SubjectListTest, ACutPreviewIsWrittenAgainAndAWholeOneKept) {
  WriteLevelSet("a.lv", TMenuPanels::kPlayableSubject, "Alpha");
  WriteLevelSet("c.lv", TMenuPanels::kPlayableSubject, "Gamma");
  plat::WriteFile((Dir / "a.BMP").string(), "");
  plat::WriteFile((Dir / "c.BMP").string(), "BZ");
  Open();
  EXPECT_EQ(plat::ReadFile((Dir / "a.BMP").string()), "BM");
  EXPECT_EQ(plat::ReadFile((Dir / "c.BMP").string()), "BM");
  plat::WriteFile((Dir / "a.BMP").string(), "BM");
  const auto Before = fs::last_write_time(Dir / "a.BMP");
  Menus->NewGameShow(nullptr);
  EXPECT_EQ(fs::last_write_time(Dir / "a.BMP"), Before) << "a whole preview is not rewritten";
  for (const auto& E : fs::directory_iterator(Dir))
    EXPECT_EQ(E.path().string().find(".tmp~"), std::string::npos) << E.path();
}

TEST_F(SubjectListTest, OnlyTheFirstTenSetsAreReachable) {
  for (int32_t I = 0; I < 12; ++I)
    WriteLevelSet(plat::Format("s%0.2D.lv", {I}), TMenuPanels::kPlayableSubject, plat::Format("Set %D", {I}));
  Open();
  EXPECT_EQ(Grid->RowCount, TMenuPanels::kMaxListedSubjects);
  EXPECT_EQ(Grid->GetCell(0, 9), "Set 9");
  Grid->SelRow = 10;
  Menus->ClickSubject(Grid);
  EXPECT_EQ(Menus->ChosenSubjectFile(), "s00.lv");
}

}  // namespace

// The safety floor a capsule brings is seen: a bright line right across the bottom of the
// field, under the paddle, drawn over the level's background.
TEST_F(MenuPanelsTest, TheSafetyFloorIsSeenAcrossTheFieldBottom) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
  for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
  if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
  Ticks(2);
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);
  ASSERT_TRUE(Services->Display() != nullptr && Services->Display()->Back != nullptr && K->Map != nullptr);
  // Columns of the field with a light blue pixel in the rows around the floor's line.
  auto LitColumns = [&] {
    const plat::Surface* S = Services->Display()->Back->GetISurface();
    int32_t Lit = 0;
    for (int32_t X = 0; X < 576; ++X)
      for (int32_t Y = 545; Y < 570; ++Y) {
        const uint16_t V = S->Pixel(X, Y);
        if (((V >> 5) & 63) >= 32 && (V & 31) >= 20) {
          ++Lit;
          break;
        }
      }
    return Lit;
  };
  const int32_t Before = LitColumns();
  K->Map->SetKind(static_cast<int32_t>(SafetyFloorFlag));
  Ticks(2);
  EXPECT_GE(LitColumns() - Before, 400) << "lit columns before: " << Before;
}

// Every listed level set can be chosen, with the mouse on its row or with the arrow keys: its
// row shows highlighted, its preview shows, and Start plays that set. The choice stays in
// sight while the rest of the panel is used.
TEST_F(MenuPanelsTest, EachLevelSetIsChosenByMouseOrKeysShownHighlightedAndStarted) {
  ToMainPanel();
  TMenuPanels& Menus = *Services->Menus();
  plat::TDXInput* In = Services->Input();
  In->ActiveOnly = false;
  auto Key = [&](uint16_t Code) {
    In->InjectKey(Code, true);
    Ticks(2);
    In->InjectKey(Code, false);
    Ticks(2);
  };
  TGPCustomGrid* Grid = nullptr;
  auto ClickRow = [&](int32_t Row) {
    int32_t X = 0, Y = 0;
    Grid->GetScreenPos(X, Y);
    K->SetMouseX(X + Grid->PatternWidth / 2);
    K->SetMouseY(Y + Grid->PatternHeight * Row + Grid->PatternHeight / 2);
    auto* M = dynamic_cast<TGPMouse*>(K->Mouse);
    Ticks(2);
    M->MouseDown(0);
    Ticks(2);
    M->MouseUp();
    Ticks(2);
  };
  // Text pixels of a row in the highlight colour (the grid's background font colour).
  auto Highlighted = [&](int32_t Row) {
    int32_t X = 0, Y = 0;
    Grid->GetScreenPos(X, Y);
    const uint32_t C = static_cast<uint32_t>(Grid->Font->ColorBackground);
    const uint32_t R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
    const auto Lit = static_cast<uint16_t>((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
    int32_t N = 0;
    for (int32_t PY = Y + Row * Grid->PatternHeight; PY < Y + (Row + 1) * Grid->PatternHeight; ++PY)
      for (int32_t PX = X; PX < X + Grid->PatternWidth; ++PX) N += K->BackSurface->GetISurface()->Pixel(PX, PY) == Lit;
    return N;
  };
  struct Case {
    const char* What;
    std::function<void()> Choose;  // picks row 1
    std::function<void()> Start;
  };
  const Case Cases[] = {
      {"by mouse", [&] { ClickRow(1); }, [&] { Click(Panel("NewGames")->FindChild("TB_Start_NewGame")); }},
      {"by keys", [&] { Key(plat::VK_DOWN); }, [&] { Key(plat::VK_RETURN); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Click(Panel("MainPanel")->FindChild("BT_NewGames"));
    ASSERT_TRUE(Shown("NewGames"));
    Grid = dynamic_cast<TGPCustomGrid*>(Panel("NewGames")->FindChild("CG_ListSubject"));
    auto* Preview = dynamic_cast<TGPImage*>(Panel("NewGames")->FindChild("Im_PreViewSubject"));
    ASSERT_TRUE(Grid != nullptr && Preview != nullptr);
    ASSERT_GE(Menus.Subjects().size(), 2u) << "the default content has two level sets";
    const TSubjectEntry Second = Menus.Subjects()[1];
    EXPECT_GT(Highlighted(0), 0) << "the first set shows chosen when the panel opens";
    EXPECT_EQ(Highlighted(1), 0);

    C.Choose();
    EXPECT_EQ(Grid->GetCurrentRow(), 1);
    EXPECT_GT(Highlighted(1), 0) << "the second set's row shows chosen";
    EXPECT_EQ(Highlighted(0), 0) << "the first set's row no more";
    EXPECT_EQ(Preview->Paint, Second.BaseName) << "its preview shows";
    EXPECT_EQ(Menus.ChosenSubjectFile(), Second.FileName);
    // The rest of the panel does not take the choice out of sight; a row without a set
    // chooses nothing.
    Click(Panel("NewGames")->FindChild("CB_Difficulty_2"));
    ClickRow(5);
    EXPECT_GT(Highlighted(1), 0) << "still shown chosen";
    EXPECT_EQ(Preview->Paint, Second.BaseName);

    C.Start();
    Ticks(2);
    TGameRules* Rules = Services->Rules();
    ASSERT_TRUE(Rules != nullptr && Rules->LevelSetLoaded()) << Log();
    EXPECT_EQ(fs::path(Rules->LevelSetFile()).filename().string(), Second.FileName) << "the second set plays";
    Rules->QuitToMainPanel(nullptr);
    Ticks(3);
    ASSERT_TRUE(Shown("MainPanel"));
  }
}

// A level starts with its ball waiting on the paddle: it sits on the paddle's top, goes
// along when the paddle moves, and leaves from the paddle when it launches by itself.
TEST_F(MenuPanelsTest, TheBallWaitsOnThePaddleGoesAlongAndLeavesFromIt) {
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
  for (int32_t I = 0; I < 5 && !Shown("MessageBox"); ++I) Ticks(1);
  ASSERT_TRUE(Shown("MessageBox"));
  Click(Panel("MessageBox")->FindChild("Ok_Message"));
  Ticks(2);
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);
  TGPObject* P = TGameRules::LivePaddle(*K);
  TGPNation* Balls = K->NationByKey(NationKeys[4]);
  ASSERT_TRUE(P != nullptr && Balls != nullptr && Balls->NationObjects.First() != nullptr);
  TGPObject* B = Balls->NationObjects.First();
  auto ExpectOnThePaddle = [&](const char* When) {
    SCOPED_TRACE(When);
    const TRect PB = P->GetBoundsRect();
    const TRect BB = B->GetBoundsRect();
    const int32_t Centre = (BB.Left + BB.Right) / 2;
    EXPECT_NE(P->KindFlags & ObjectKind::Carrying, 0u) << "the paddle carries the ball";
    EXPECT_EQ(B->Parent, P);
    EXPECT_GE(Centre, PB.Left) << "the ball is over the paddle";
    EXPECT_LE(Centre, PB.Right) << "the ball is over the paddle";
    EXPECT_LE(BB.Bottom, PB.Top) << "the ball rests on the paddle's top";
    EXPECT_GE(BB.Bottom, PB.Top - 5) << "the ball rests on the paddle's top";
  };
  ExpectOnThePaddle("at the level start");

  // The paddle moves: the ball goes with it.
  plat::TDXInput* In = Services->Input();
  In->ActiveOnly = false;
  const int32_t PaddleX = P->GetX(), BallX = B->GetX();
  In->InjectKey(plat::VK_LEFT, true);
  Ticks(8);
  In->InjectKey(plat::VK_LEFT, false);
  Ticks(2);
  ASSERT_LT(P->GetX(), PaddleX - 20) << "the arrow key moved the paddle";
  EXPECT_LT(B->GetX(), BallX - 20) << "the ball went along";
  ExpectOnThePaddle("after the paddle moved");

  // Left alone, the ball leaves by itself, from where the paddle is.
  int32_t Waited = 0;
  while ((P->KindFlags & ObjectKind::Carrying) != 0 && Waited < 600) {
    Ticks(1);
    ++Waited;
  }
  ASSERT_EQ(P->KindFlags & ObjectKind::Carrying, 0u) << "the ball never left by itself";
  EXPECT_GT(Waited, 400) << "it waits its time on the paddle first";
  const TRect PB = P->GetBoundsRect();
  const int32_t LeftFrom = (B->GetBoundsRect().Left + B->GetBoundsRect().Right) / 2;
  EXPECT_GE(LeftFrom, PB.Left - 20);
  EXPECT_LE(LeftFrom, PB.Right + 20);
  const int32_t Y = B->GetY();
  Ticks(5);
  EXPECT_LT(B->GetY(), Y) << "it rises from the paddle";

  // Each new life's ball waits on the paddle too, wherever on its top it is put.
  TGameRules* Rules = Services->Rules();
  for (int32_t Life = 0; Life < 2; ++Life) {
    Rules->LifeLost();
    for (int32_t I = 0; I < 200 && K->GetCondition() != TConditionKernel::Playing; ++I) Ticks(1);
    ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);
    P = TGameRules::LivePaddle(*K);
    ASSERT_TRUE(P != nullptr && Balls->NationObjects.First() != nullptr);
    B = Balls->NationObjects.First();
    Ticks(3);
    ExpectOnThePaddle("after a life lost");
  }
}
