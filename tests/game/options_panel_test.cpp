// The options panel as a player uses it: the program's own services and the built default
// content, headless, clicks through the mouse sprite and keys through the form's key handler
// and the input object; settings checked in the live objects and again after a restart.
#include "game/options_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/command_queue.h"
#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/core/object.h"
#include "engine/interface/button.h"
#include "engine/interface/check_box.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/grid.h"
#include "engine/interface/label.h"
#include "engine/interface/track_bar.h"
#include "engine/media/music.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/sound_registry.h"
#include "engine/resources/utils.h"
#include "game/draw_option.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/menu_panels.h"
#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/input.h"
#include "support/dialog_fixture.h"
#include "support/game_globals.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives an empty string when the variable is unset, which the fixture takes as the signal to skip;
// a null pointer must not reach the string constructor.
std::string BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin != nullptr ? std::string(bin) : std::string();
}

// A machine without a sound device: the sound object cannot be made.
class SilentServices : public TGameServices {
 public:
  // Throwing here takes the program down its own path for a failed device, after which the
  // kernel's Sound is null.
  void CreateSound() override { throw plat::Exception("no sound device"); }
};

// Runs the whole program inside the test process. Start and Stop bracket one run, and Work holds
// what has to outlive it: the registry database and the user folder. K and In are borrowed from
// Services and are valid only between the two calls.
class OptionsPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinDir().empty()) GTEST_SKIP() << "ZV_BIN_DIR not set";
    ASSERT_TRUE(fs::exists(BinDir() + "/Resource/Zarvelune3.bif")) << "the default content is not built";
    Work = UniqueTempPath("zv_options_panel");
    fs::remove_all(Work);
    fs::create_directories(Work);
    SetProgramParams({});
    InitResourceDirs(plat::IncludeTrailingSlash(BinDir()));
    InstallPlacedObjectHook();
    // The platform application is shared by all tests of the process, so it is initialized once
    // and not again for each fixture.
    if (!plat::App().Initialized()) plat::App().Initialize();
    Start();
  }
  void TearDown() override {
    Stop();
    // TearDown also runs after a skipped SetUp, when Work is still empty and there is nothing to
    // remove.
    if (!Work.empty()) fs::remove_all(Work);
  }

  // One run of the program, with or without a sound device; the settings of earlier runs
  // are kept in the test's folder.
  void Start(bool WithSound = true, bool WithJoystick = false) {
    ResetKernelGuard();
    Services = WithSound ? std::make_unique<TGameServices>() : std::make_unique<SilentServices>();
    TDlg_Zarvelune::TPlaces Places;
    Places.programDir = BinDir();
    Places.registryDatabase = (Work / "registry.db").string();
    Places.writableData.userDir = (Work / "user").string() + "/";
    // Refusing every folder as writable leaves userDir, inside the test's own folder, as the place
    // to write, so the built content stays unchanged.
    Places.writableData.canWrite = [](const std::string&) { return false; };
    Places.instanceFolder = Work.string();  // tests running side by side each hold their own lock
    Form = std::make_unique<TDlg_Zarvelune>(*Services, Places, TProgramSwitches{false});
    Form->FormCreate();
    ASSERT_FALSE(Form->Closing());
    // The input object exists once FormCreate has run. Attaching the joystick before FormShow lets
    // the form come up with the device already present.
    if (WithJoystick && Services->Input() != nullptr) Services->Input()->AttachSyntheticJoystick();
    Form->FormShow();
    K = Services->Kernel();
    ASSERT_NE(K, nullptr);
    In = Services->Input();
    ASSERT_NE(In, nullptr);
    // A headless run has no active window, and injected keys have to count all the same.
    In->ActiveOnly = false;
    // With the frame timer stopped, the kernel advances only through Ticks, so a test decides
    // exactly how many frames pass between two checks.
    Services->SuspendFrameTimer();  // the test is the clock
  }
  void Stop() {
    // The form is destroyed before the services because it was built on a reference to them. Every
    // step tolerates a run that never started.
    if (Form) Form->FormDestroy();
    Form.reset();
    Services.reset();
    ResetKernelGuard();
    K = nullptr;
    In = nullptr;
  }
  // Work is left alone, so the new run reads the settings of the last one. Widget and paddle
  // pointers from before the call are dead afterwards and must be fetched again.
  void Restart(bool WithSound = true, bool WithJoystick = false) {
    Stop();
    Start(WithSound, WithJoystick);
  }

  void Ticks(int32_t N) {
    for (int32_t I = 0; I < N; ++I) K->Tick();
  }
  TGPForm* Panel(const char* Name) { return dynamic_cast<TGPForm*>(K->FindChild(Name)); }
  bool Shown(const char* Name) {
    TGPForm* F = Panel(Name);
    // Visible alone is not enough: a panel lying under another is not the active form and counts
    // as not shown.
    return F != nullptr && F->Visible && K->ActiveForm == F;
  }
  template <class W>
  W* Widget(const char* Name) {
    // Looks only inside the options panel, which must exist by then. A wrong name or a widget of
    // another type gives null.
    return dynamic_cast<W*>(Panel("OptionPanel")->FindChild(Name));
  }
  TGPCustomGrid* Grid() { return Widget<TGPCustomGrid>("CG_KeyAssigns"); }
  TGPEdit* Editor() { return Widget<TGPEdit>("Ed_KeyAssign"); }
  bool OkEnabled() { return Widget<TGPButton>("TB_Start_Option")->GetEnabled(); }
  const plat::TKeyAssignList& Keys() { return In->Keyboard.KeyAssigns; }

  void ToMainPanel() {
    // The start of the program may take many frames, so this ticks until the panel is up and gives
    // up after 400.
    for (int32_t I = 0; I < 400 && !Shown("MainPanel"); ++I) Ticks(1);
    ASSERT_TRUE(Shown("MainPanel"));
  }
  // A press of the left button at a screen point, as the player's mouse gives it.
  void ClickAt(int32_t X, int32_t Y) {
    K->SetMouseX(X);
    K->SetMouseY(Y);
    auto* M = dynamic_cast<TGPMouse*>(K->Mouse);
    ASSERT_NE(M, nullptr);
    // The kernel notices the mouse only while ticking. The pointer gets two ticks to arrive before
    // the press, and the press is held for two more so that it is seen before the release.
    Ticks(2);
    M->MouseDown(0);
    Ticks(2);
    M->MouseUp();
    Ticks(1);
  }
  void Click(TGPStructure* Widget) {
    auto* W = dynamic_cast<TGPInterface*>(Widget);
    // A widget that was not found arrives as null and fails here, before its position is used.
    ASSERT_NE(W, nullptr);
    int32_t X = 0, Y = 0;
    W->GetScreenPos(X, Y);
    ClickAt(X + W->PatternWidth / 2, Y + W->PatternHeight / 2);
  }
  // Check boxes take one click per 600 ms.
  void ClickBox(const char* Name) {
    // The limit runs on real time, not on kernel ticks, so the test has to sleep a little longer
    // than the 600 ms.
    std::this_thread::sleep_for(650ms);
    Click(Widget<TGPCheckBox>(Name));
  }
  void OpenOptions() {
    ToMainPanel();
    Click(Panel("MainPanel")->FindChild("BT_Options"));
    ASSERT_TRUE(Shown("OptionPanel"));
  }
  // Two clicks on the key cell of a row open its editor.
  void EditRow(int32_t Row) {
    TGPCustomGrid* G = Grid();
    int32_t X = 0, Y = 0;
    G->GetScreenPos(X, Y);
    for (int32_t I = 0; I < 2; ++I) {
      std::this_thread::sleep_for(20ms);
      // Aims at the middle of the row: for row 2 that is two and a half cell heights below the
      // grid's top.
      ClickAt(X + G->PatternWidth / 2, Y + G->PatternHeight * Row + G->PatternHeight / 2);
    }
    ASSERT_TRUE(Editor()->Visible) << "row " << Row;
    ASSERT_EQ(G->EditRow, Row);
    // The question mark is the editor's placeholder until a key is accepted; later checks use it
    // to tell that a key was refused.
    ASSERT_EQ(Editor()->Text, "?");
  }
  // A key pressed and released: the window's key event reaches the form, the input object
  // sees it held for a tick.
  void Press(int32_t Vk) {
    // The key goes in by both routes because the panel's edit listens to the form's key event
    // while play reads the input object. It stays held for one tick, and the ticks after the
    // release let the panel react.
    In->InjectKey(Vk, true);
    uint16_t Key = static_cast<uint16_t>(Vk);
    Form->FormKeyDown(Key, 0);
    Ticks(1);
    In->InjectKey(Vk, false);
    Ticks(3);
  }
  // Asks the panel's own name table, so expectations hold in whatever language the run uses.
  std::string ShownName(int32_t Vk) { return Services->Menus()->Options().KeyNames().Name(Vk); }
  std::string Log() {
    const std::string Path = Form->Log().Path();
    return plat::FileExists(Path) ? plat::ReadFile(Path) : std::string();
  }

  // Starts the first level set from the menus; the paddle is the kernel's selection.
  TGPObject* StartGame() {
    // Needs the main panel on screen. The result is null when no paddle is selected, which callers
    // check before using it.
    Click(Panel("MainPanel")->FindChild("BT_NewGames"));
    EXPECT_TRUE(Shown("NewGames"));
    Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
    // A message box may or may not come between the button and the game, so it is confirmed only
    // when it is there.
    if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
    EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing) << Log();
    return dynamic_cast<TGPObject*>(K->Selection);
  }
  int32_t PaddleMoveWhileHeld(TGPObject* Paddle, int32_t Vk) {
    const int32_t From = Paddle->GetX();
    In->InjectKey(Vk, true);
    Ticks(10);
    In->InjectKey(Vk, false);
    Ticks(2);
    // The sign gives the direction, negative for left. The two ticks after the release are part of
    // the distance, so the next measurement starts with the key already up.
    return Paddle->GetX() - From;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans every run
  // that a test starts.
  TGameGlobalsGuard Globals;  // a game started here loads the level set's tuning values
  fs::path Work;
  std::unique_ptr<TGameServices> Services;
  std::unique_ptr<TDlg_Zarvelune> Form;
  TGPKernel* K = nullptr;
  plat::TDXInput* In = nullptr;
};

TEST_F(OptionsPanelTest, ShowingFillsTheGridAndTheSwitchesFromTheLiveObjects) {
  OpenOptions();
  for (int32_t Row = 0; Row < 6; ++Row) EXPECT_EQ(Grid()->GetCell(0, Row), ShownName(Keys()[Row][0])) << Row;
  // Captions are held in the program's single-byte code page and are converted before being
  // compared with UTF-8 literals.
  EXPECT_EQ(plat::ToUtf8(Grid()->GetCell(0, 2)), "Стрелка влево") << "the run's language names the keys";
  EXPECT_EQ(plat::ToUtf8(Grid()->GetCell(0, 4)), "Пробел");
  EXPECT_EQ(Grid()->GetCell(0, 5), "Shift");
  EXPECT_FALSE(Editor()->Visible);
  EXPECT_TRUE(OkEnabled());
  EXPECT_FALSE(Widget<TGPButton>("TB_Option_Option")->GetEnabled());
  EXPECT_TRUE(Widget<TGPCheckBox>("CB_cWav")->Checked) << "effects are on with the default records";
  EXPECT_TRUE(Widget<TGPCheckBox>("CB_cMouse")->Checked);
  EXPECT_FALSE(Widget<TGPCheckBox>("CB_cJoystick")->GetEnabled()) << "no joystick here";
  // The default effects volume, -200, on a 0..10 slider.
  EXPECT_EQ(Widget<TGPTrackBar>("TB_WavValue")->Value, 9);
}

TEST_F(OptionsPanelTest, ReassignedLeftMovesThePaddleAndLastsAfterARestart) {
  OpenOptions();
  EditRow(2);
  EXPECT_FALSE(OkEnabled()) << "Ok waits while a key is edited";
  Press('A');
  EXPECT_FALSE(Editor()->Visible);
  EXPECT_EQ(Grid()->GetCell(0, 2), "A");
  EXPECT_TRUE(OkEnabled());
  EXPECT_TRUE(Shown("OptionPanel"));
  // The grid already shows A but the live table still has the old key; cell edits are collected
  // and written together when the panel goes away.
  EXPECT_EQ(Keys()[plat::isLeft][0], plat::VK_LEFT) << "edits reach the key table when the panel hides";
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel")) << "Ok closes the panel";
  EXPECT_EQ(Keys()[plat::isLeft][0], 'A');
  EXPECT_EQ(Keys()[plat::isRight][0], plat::VK_RIGHT) << "the other keys stay";

  TGPObject* Paddle = StartGame();
  ASSERT_NE(Paddle, nullptr);
  EXPECT_LT(PaddleMoveWhileHeld(Paddle, 'A'), 0) << "the new key moves the paddle left";
  // Exactly zero is required, since a key that was merely added beside the old one would still
  // move the paddle here.
  EXPECT_EQ(PaddleMoveWhileHeld(Paddle, plat::VK_LEFT), 0) << "the old one no longer does";
  EXPECT_GT(PaddleMoveWhileHeld(Paddle, plat::VK_RIGHT), 0);

  // The first checks read only this run's memory; a fresh kernel and input object prove that the
  // key was stored.
  Restart();
  EXPECT_EQ(Keys()[plat::isLeft][0], 'A') << "the key table is kept between runs";
  OpenOptions();
  EXPECT_EQ(Grid()->GetCell(0, 2), "A");
}

TEST_F(OptionsPanelTest, AKeyShownOnAnotherRowOrOutsideTheFilterIsRefused) {
  OpenOptions();
  EditRow(3);
  // Up is a permitted key as such, so this refusal comes from the duplicate check and not from the
  // filter that the next two keys run into.
  Press(plat::VK_UP);  // row 0's key
  EXPECT_TRUE(Editor()->Visible) << "a key cannot be assigned twice; the editor stays open";
  EXPECT_EQ(Editor()->Text, "?");
  EXPECT_FALSE(OkEnabled());
  Press(plat::VK_NUMPAD5);
  EXPECT_TRUE(Editor()->Visible) << "keypad digits are not taken";
  Press(plat::VK_HOME);
  EXPECT_TRUE(Editor()->Visible) << "nor the navigation block";
  // Esc and Enter each have two meanings here. While an edit is open it takes the key for itself,
  // and only without one do they act on the panel.
  Press(plat::VK_ESCAPE);
  EXPECT_FALSE(Editor()->Visible) << "Esc ends the edit";
  EXPECT_EQ(Grid()->GetCell(0, 3), ShownName(plat::VK_RIGHT)) << "and keeps the key";
  EXPECT_TRUE(OkEnabled());
  EXPECT_TRUE(Shown("OptionPanel")) << "the Esc that ended the edit does not also close the panel";

  EditRow(1);
  Press(plat::VK_RETURN);
  EXPECT_FALSE(Editor()->Visible) << "Enter ends the edit";
  EXPECT_EQ(Grid()->GetCell(0, 1), ShownName(plat::VK_DOWN)) << "a cell still showing ? keeps its key";
  EXPECT_TRUE(Shown("OptionPanel")) << "the Enter that ended the edit does not also press Ok";

  EditRow(1);
  // An accepted key closes the editor by itself, so the Enter that follows finds no edit open and
  // goes to Ok.
  Press(plat::VK_F5);
  EXPECT_EQ(Grid()->GetCell(0, 1), "F5");
  Press(plat::VK_RETURN);
  EXPECT_FALSE(Shown("OptionPanel")) << "Enter with no edit open is Ok";
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));
  EXPECT_EQ(Keys()[plat::isDown][0], plat::VK_F5);
}

// An edit that a refused key left open never locks the panel: another row's double click,
// Esc or a click anywhere else ends it, the rows keep their keys and Ok works again.
TEST_F(OptionsPanelTest, AnEditLeftOpenByARefusedKeyNeverLocksThePanel) {
  OpenOptions();
  EditRow(2);
  Press(plat::VK_UP);  // row 0's key
  ASSERT_TRUE(Editor()->Visible);
  ASSERT_FALSE(OkEnabled());

  // Row 2 is still being edited when row 3 is opened. The helper's own checks confirm that the
  // editor moved over and shows the placeholder again.
  EditRow(3);
  EXPECT_EQ(Grid()->GetCell(0, 2), ShownName(plat::VK_LEFT)) << "the row left keeps its key";
  Press(plat::VK_ESCAPE);
  EXPECT_FALSE(Editor()->Visible);
  EXPECT_EQ(Grid()->GetCell(0, 3), ShownName(plat::VK_RIGHT));
  EXPECT_TRUE(OkEnabled());
  EXPECT_TRUE(Shown("OptionPanel")) << "that Esc was the edit's";

  EditRow(4);
  Press(plat::VK_UP);
  ASSERT_FALSE(OkEnabled());
  // The label does nothing when clicked, so the edit can end only because the click landed outside
  // it.
  Click(Widget<TGPLabel>("L_Keys"));
  EXPECT_FALSE(Editor()->Visible) << "a click elsewhere ends the edit";
  EXPECT_EQ(Grid()->GetCell(0, 4), ShownName(plat::VK_SPACE));
  EXPECT_TRUE(OkEnabled());
  EXPECT_EQ(K->FocusedControl, nullptr) << "the keys are the panel's again";

  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel")) << "Ok closes the panel";
  EXPECT_EQ(Keys()[plat::isLeft][0], plat::VK_LEFT);
  EXPECT_EQ(Keys()[plat::isButton1][0], plat::VK_SPACE);
}

TEST_F(OptionsPanelTest, MutedEffectsAreSilentAtOnceAndStayMutedAfterARestart) {
  OpenOptions();
  ASSERT_TRUE(Widget<TGPCheckBox>("CB_cWav")->GetEnabled()) << "the headless sound device is open";
  ClickBox("CB_cWav");
  EXPECT_FALSE(Widget<TGPCheckBox>("CB_cWav")->Checked);
  // The filter is a bit mask, and all the sound bits have to be set for effects to be muted.
  EXPECT_EQ(K->Commands.Filter & kSoundCommandFilter, kSoundCommandFilter);
  EXPECT_FALSE(Widget<TGPTrackBar>("TB_WavValue")->GetEnabled());
  // The queue's end position serves as the probe: a filtered command leaves it where it was, while
  // an accepted one would move it on.
  const int32_t Before = K->Commands.EndPos;
  K->Commands.PutSound(1, Panel("OptionPanel"), 100, 100, 1, 0, 1);
  EXPECT_EQ(K->Commands.EndPos, Before) << "no effect is queued any more";
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  ASSERT_TRUE(Shown("MainPanel"));

  Restart();
  EXPECT_EQ(K->Commands.Filter & kSoundCommandFilter, kSoundCommandFilter);
  OpenOptions();
  EXPECT_FALSE(Widget<TGPCheckBox>("CB_cWav")->Checked);
  // Switching back on in the second run shows that the stored mute is an ordinary setting that the
  // player can undo.
  ClickBox("CB_cWav");
  EXPECT_EQ(K->Commands.Filter & kSoundCommandFilter, 0);
  EXPECT_TRUE(Widget<TGPTrackBar>("TB_WavValue")->GetEnabled());
}

TEST_F(OptionsPanelTest, ResetGivesTheDefaultKeysAtOnceAndCancelKeepsThem) {
  OpenOptions();
  EditRow(0);
  Press('W');
  Click(Widget<TGPButton>("TB_Start_Option"));
  // A changed key is stored first; otherwise Reset would put defaults over defaults and prove
  // nothing.
  Ticks(2);
  ASSERT_EQ(Keys()[plat::isUp][0], 'W');
  Click(Panel("MainPanel")->FindChild("BT_Options"));
  ASSERT_TRUE(Shown("OptionPanel"));
  EXPECT_EQ(Grid()->GetCell(0, 0), "W");
  Click(Widget<TGPButton>("TB_Reset_Option"));
  EXPECT_EQ(Grid()->GetCell(0, 0), ShownName(plat::VK_UP));
  plat::TKeyAssignList Defaults;
  DefaultKeyAssignments(Defaults);
  EXPECT_EQ(Keys(), Defaults) << "Reset replaces the whole table at once";
  // Reset has already written the live table, so Cancel has nothing left to take back and W does
  // not return.
  Click(Widget<TGPButton>("TB_Cancel_Option"));
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));
  EXPECT_EQ(Keys(), Defaults);
}

TEST_F(OptionsPanelTest, VolumesFollowTheSlidersAndSurviveARunWithoutASoundDevice) {
  OpenOptions();
  auto* Wav = Widget<TGPTrackBar>("TB_WavValue");
  ASSERT_TRUE(Wav->GetEnabled());
  int32_t X = 0, Y = 0;
  Wav->GetScreenPos(X, Y);
  // The left half of the slider lowers it by one step: 9 -> 8 is -400.
  ClickAt(X + 4, Y + Wav->Height / 2);
  // A step down from 9 to 8 doubles the distance from full volume, from -200 to -400.
  EXPECT_EQ(Wav->Value, 8);
  ASSERT_NE(K->SoundRegistry, nullptr);
  EXPECT_EQ(K->SoundRegistry->GetVolume(), -400);
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);

  // In this run the effects controls are disabled because nothing can play. The run after it
  // checks that the disabled state was not stored as the player's choice.
  Restart(false);
  EXPECT_EQ(K->Sound, nullptr);
  OpenOptions();
  EXPECT_FALSE(Widget<TGPCheckBox>("CB_cWav")->GetEnabled()) << "without a device the box is disabled";
  EXPECT_FALSE(Widget<TGPTrackBar>("TB_WavValue")->GetEnabled());

  Restart(true);
  EXPECT_EQ(K->Commands.Filter & kSoundCommandFilter, 0) << "a run without a device does not switch effects off";
  EXPECT_EQ(K->SoundRegistry->GetVolume(), -400) << "nor lose their volume";
  OpenOptions();
  EXPECT_TRUE(Widget<TGPCheckBox>("CB_cWav")->Checked);
  EXPECT_EQ(Widget<TGPTrackBar>("TB_WavValue")->Value, 8);
}

TEST_F(OptionsPanelTest, AStoredKeyThePanelCannotShowGivesTheRowsDefaultAndALogLine) {
  // A table from elsewhere with a navigation key on up, which has no name to show.
  In->Keyboard.KeyAssigns[plat::isUp][0] = plat::VK_HOME;
  OpenOptions();
  // The key has no name, so its cell is empty. When the panel hides, an empty cell cannot be
  // turned back into a key, and the row falls back to its own default instead of being left
  // without one.
  EXPECT_EQ(Grid()->GetCell(0, 0), "");
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  ASSERT_TRUE(Shown("MainPanel"));
  EXPECT_EQ(Keys()[plat::isUp][0], plat::VK_UP) << "the row's default key";
  EXPECT_NE(Log().find("names no key"), std::string::npos) << Log();
}

TEST_F(OptionsPanelTest, MouseAndJoystickExcludeEachOtherAndTheChoiceLasts) {
  // SetUp has already started a run without a joystick, so the program is started again with one
  // attached.
  Restart(true, true);
  OpenOptions();
  auto* Mouse = Widget<TGPCheckBox>("CB_cMouse");
  auto* Joystick = Widget<TGPCheckBox>("CB_cJoystick");
  ASSERT_TRUE(Joystick->GetEnabled()) << "a joystick is attached";
  EXPECT_FALSE(Joystick->Checked) << "off in the default records";
  EXPECT_FALSE(In->Joystick.Enabled());
  ClickBox("CB_cJoystick");
  EXPECT_TRUE(Joystick->Checked);
  EXPECT_FALSE(Mouse->Checked);
  EXPECT_FALSE(MouseControl) << "the mouse no longer moves the paddle";
  EXPECT_TRUE(In->Joystick.Enabled());
  ClickBox("CB_cMouse");
  EXPECT_TRUE(Mouse->Checked);
  EXPECT_FALSE(Joystick->Checked);
  EXPECT_TRUE(MouseControl);
  EXPECT_FALSE(In->Joystick.Enabled());
  // The joystick is left as the final choice because it differs from the default; a setting that
  // was lost would show as the mouse again.
  ClickBox("CB_cJoystick");
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);

  // A run without the joystick shows its box disabled and keeps the choice for the next.
  Restart(true, false);
  EXPECT_FALSE(In->Joystick.Enabled());
  OpenOptions();
  EXPECT_FALSE(Widget<TGPCheckBox>("CB_cJoystick")->GetEnabled());
  // Ok is pressed although the box is disabled. That makes the panel store its settings in a run
  // without the device, which must not overwrite the joystick choice.
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  Restart(true, true);
  EXPECT_TRUE(In->Joystick.Enabled()) << "the joystick is on again";
  EXPECT_FALSE(MouseControl);
}

TEST_F(OptionsPanelTest, OpenedDuringPlayOkGoesBackToTheGameWithTheNewKey) {
  ToMainPanel();
  TGPObject* Paddle = StartGame();
  ASSERT_NE(Paddle, nullptr);
  Press(plat::VK_F8);
  Ticks(2);
  ASSERT_TRUE(Shown("OptionPanel")) << "F8 opens the options over the game";
  // The game was not restarted, so Paddle still points to the live paddle when the new key is
  // tried at the end.
  EditRow(2);
  Press('J');
  EXPECT_EQ(Grid()->GetCell(0, 2), "J");
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  EXPECT_FALSE(Shown("OptionPanel"));
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing) << "the game goes on";
  EXPECT_LT(PaddleMoveWhileHeld(Paddle, 'J'), 0) << "at once with the new key";
}

TEST_F(OptionsPanelTest, MusicSwitchesAndItsVolumeFollowTheSlider) {
  OpenOptions();
  auto* Box = Widget<TGPCheckBox>("CB_cMIDI");
  auto* Slider = Widget<TGPTrackBar>("TB_MIDIValue");
  ASSERT_NE(K->Music, nullptr);
  ASSERT_TRUE(Box->GetEnabled()) << "the synthesizer is a music device";
  EXPECT_TRUE(Box->Checked);
  EXPECT_TRUE(K->Music->Enabled);
  ASSERT_TRUE(Slider->GetEnabled());
  const int32_t Value = Slider->Value;
  int32_t X = 0, Y = 0;
  Slider->GetScreenPos(X, Y);
  // The right half raises it by one step of 65534 / 10.
  ClickAt(X + Slider->Width - 4, Y + Slider->Height / 2);
  // The default must lie below the top of the slider, or the click could not raise it. This is
  // asserted because the volume below is worked out from the new step.
  ASSERT_EQ(Slider->Value, Value + 1);
  const int32_t Volume = K->Music->GetVolume();
  // At step 9 the expected volume is 65534 - 65534 / 10 = 58981, and at step 8 it is 52428. The
  // tolerance of 2 absorbs integer rounding.
  EXPECT_NEAR(Volume, 65534 - (10 - Slider->Value) * 65534 / 10, 2);
  ClickBox("CB_cMIDI");
  EXPECT_FALSE(K->Music->Enabled) << "music stops at once";
  EXPECT_FALSE(Slider->GetEnabled());
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);

  Restart();
  EXPECT_FALSE(K->Music->Enabled) << "and stays off";
  EXPECT_NEAR(K->Music->GetVolume(), Volume, 2);
}

// The slider shows the step it was left on, however often the panel is reopened or the
// program restarted, in both directions.
TEST_F(OptionsPanelTest, TheMusicSliderKeepsItsStepThroughReopeningAndRestarts) {
  OpenOptions();
  auto* Slider = Widget<TGPTrackBar>("TB_MIDIValue");
  ASSERT_TRUE(Slider->GetEnabled());
  // One click on an arrow half is one step; the slider takes a click per 300 ms.
  auto StepTo = [&](int32_t Target) {
    int32_t X = 0, Y = 0;
    Slider->GetScreenPos(X, Y);
    // Twelve tries are more than the ten steps of the slider, so any target can be reached while a
    // slider that does not respond still ends the loop.
    for (int32_t I = 0; I < 12 && Slider->Value != Target; ++I) {
      std::this_thread::sleep_for(320ms);
      ClickAt(Slider->Value < Target ? X + Slider->Width - 4 : X + 4, Y + Slider->Height / 2);
    }
    ASSERT_EQ(Slider->Value, Target);
  };
  auto Ok = [&] {
    Click(Widget<TGPButton>("TB_Start_Option"));
    Ticks(2);
    ASSERT_TRUE(Shown("MainPanel"));
  };
  auto Reopen = [&] {
    Ok();
    Click(Panel("MainPanel")->FindChild("BT_Options"));
    ASSERT_TRUE(Shown("OptionPanel"));
    // The widget is looked up again after reopening. StepTo captures the variable by reference and
    // so clicks the fresh one.
    Slider = Widget<TGPTrackBar>("TB_MIDIValue");
  };
  // Going down to 2 first makes sure that 4 is reached by steps up, whatever the default is; the
  // later move to 1 covers the other direction.
  StepTo(2);
  StepTo(4);  // two steps up, as the player did
  Reopen();
  EXPECT_EQ(Slider->Value, 4) << "reopened after steps up";
  StepTo(1);
  Reopen();
  EXPECT_EQ(Slider->Value, 1) << "reopened after steps down";
  StepTo(7);
  Ok();
  // The restart leaves Slider dangling, so the last check fetches the widget anew.
  Restart();
  OpenOptions();
  EXPECT_EQ(Widget<TGPTrackBar>("TB_MIDIValue")->Value, 7) << "after a restart";
}

// "ГРАФИКА" opens the graphics-options dialog, from the main menu's options and from F8 in a
// game.
TEST_F(OptionsPanelTest, TheGraphicsButtonOpensTheOptionsDialog) {
  auto ClickGraphics = [&] {
    auto* Button = Widget<TGPButton>("TB_Graphics_Option");
    ASSERT_NE(Button, nullptr);
    EXPECT_EQ(plat::ToUtf8(Button->GetCaption()), "ГРАФИКА");
    EXPECT_TRUE(Button->GetEnabled());
    bool Opened = false;
    // The closing callback has to be set up before the click, since a modal dialog holds the click
    // until it is closed. It closes whatever dialog is on top, even one of the wrong type, so that
    // the test fails instead of hanging.
    dlgtest::Later Close(50, [&] {
      plat::DlgForm* Dialog = plat::TopModalForm();
      // The type is recorded while the dialog is still open; after the click there is no modal
      // form left to ask.
      Opened = dynamic_cast<TGlg_DrawOption*>(Dialog) != nullptr;
      if (Dialog != nullptr) Dialog->Close(plat::mrCancel);
    });
    Click(Button);
    EXPECT_TRUE(Opened) << "the dialog came up";
    EXPECT_EQ(plat::TopModalForm(), nullptr) << "and went again";
    EXPECT_TRUE(Shown("OptionPanel")) << "the panel stays";
  };
  OpenOptions();
  ClickGraphics();
  Click(Widget<TGPButton>("TB_Start_Option"));
  Ticks(2);
  ASSERT_TRUE(Shown("MainPanel"));
  // The second pass opens the panel over a running game, where the dialog has to work just as it
  // does from the menu.
  ASSERT_NE(StartGame(), nullptr);
  Press(plat::VK_F8);
  Ticks(2);
  ASSERT_TRUE(Shown("OptionPanel"));
  ClickGraphics();
}

TEST(KeyFilterTest, RefusesTheKeysThePlayerCannotAssign) {
  // The codes sit mostly at the edges of the refused ranges: 33 to 36 are refused while 32 and 37
  // pass, and 96 to 105 are refused while 95 and 106 pass. Values that are no real key, such as 0
  // and -1, are not refused by this filter.
  struct Case {
    int32_t code;
    bool refused;
  } cases[] = {{0, false},   {1, true},    {8, true},    {15, true},  {16, false}, {19, false}, {20, true},
               {31, true},   {32, false},  {33, true},   {36, true},  {37, false}, {40, false}, {44, false},
               {45, true},   {47, true},   {48, false},  {65, false}, {90, false}, {91, true},  {93, true},
               {95, false},  {96, true},   {105, true},  {106, false}, {112, false}, {144, true}, {145, true},
               {146, false}, {186, true},  {192, true},  {193, false}, {219, true},  {222, true}, {223, false},
               {224, true},  {266, true},  {-1, false}};
  for (const Case& c : cases) EXPECT_EQ(KeyRefusedForAssignment(c.code), c.refused) << c.code;
}

// The two lookups mark failure differently: a code without a name gives an empty string, and an
// empty name gives -1. A nameless key therefore does not survive the trip through its name.
TEST(KeyNamesTest, LocalNamesReadBackToTheirCodes) {
  TKeyNames Engine;  // no table: the engine's names
  EXPECT_EQ(Engine.Name(plat::VK_LEFT), "Left");
  EXPECT_EQ(Engine.Code("Left"), plat::VK_LEFT);
  EXPECT_EQ(Engine.Code(""), -1);
  EXPECT_EQ(Engine.Name(plat::VK_NUMPAD5), "") << "a key without a name";
}

}  // namespace
