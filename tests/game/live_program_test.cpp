// The program on its own services and the default content, headless: what reaches the real
// music player and window (level music, pausing with the focus), the start level, leaving
// through the window's close button, and a second copy that must end before it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/object_tuning.h"
#include "engine/core/prize_effects.h"
#include "engine/core/mouse.h"
#include "engine/interface/form.h"
#include "engine/media/draw.h"
#include "engine/media/music.h"
#include "engine/media/sound.h"
#include "engine/media/surface.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/sound_registry.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/gp_message.h"
#include "game/main_form.h"
#include "game/menu_panels.h"
#include "game/program.h"
#include "platform/app.h"
#include "platform/delphi.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin != nullptr ? std::string(bin) : std::string();
}

class LiveProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinDir().empty() || !fs::exists(BinDir() + "/Resource/Zarvelune3.bif"))
      GTEST_SKIP() << "the default content is not built";
    Work = UniqueTempPath("zv_live_program");
    fs::remove_all(Work);
    fs::create_directories(Work);
    SetProgramParams({});
    InitResourceDirs(plat::IncludeTrailingSlash(BinDir()));
    InstallPlacedObjectHook();
    ResetKernelGuard();
    if (!plat::App().Initialized()) plat::App().Initialize();
    plat::App().ResetTerminated();
  }
  void TearDown() override {
    UnwireWindowEvents();
    if (Form) Form->FormDestroy();
    Form.reset();
    Services.reset();
    ResetKernelGuard();
    plat::App().ResetTerminated();
    if (!Work.empty()) fs::remove_all(Work);
  }

  TDlg_Zarvelune::TPlaces Places() const {
    TDlg_Zarvelune::TPlaces P;
    P.programDir = BinDir();
    P.registryDatabase = (Work / "registry.db").string();
    P.writableData.userDir = (Work / "user").string() + "/";
    P.writableData.canWrite = [](const std::string&) { return false; };
    P.instanceFolder = Work.string();
    return P;
  }
  // Start-up to the running kernel, with the test as the clock.
  void Start() {
    Services = std::make_unique<TGameServices>();
    Form = std::make_unique<TDlg_Zarvelune>(*Services, Places(), TProgramSwitches{false});
    Form->FormCreate();
    ASSERT_FALSE(Form->Closing());
    Form->FormShow();
    K = Services->Kernel();
    ASSERT_NE(K, nullptr);
    Services->SuspendFrameTimer();
  }
  void Ticks(int32_t N) {
    for (int32_t I = 0; I < N; ++I) K->Tick();
  }
  bool Shown(const char* Name) {
    TGPStructure* F = K->FindChild(Name);
    return F != nullptr && F->Visible && K->ActiveForm == F;
  }
  void ToMainPanel() {
    for (int32_t I = 0; I < 400 && !Shown("MainPanel"); ++I) Ticks(1);
    ASSERT_TRUE(Shown("MainPanel"));
  }
  std::string LevelSet() const { return BinDir() + "/Resource/Zarvelune.LV"; }
  std::string Log() const {
    const std::string Path = Form->Log().Path();
    return plat::FileExists(Path) ? plat::ReadFile(Path) : std::string();
  }

  fs::path Work;
  std::unique_ptr<TGameServices> Services;
  std::unique_ptr<TDlg_Zarvelune> Form;
  TGPKernel* K = nullptr;
};

TEST_F(LiveProgramTest, ALevelsMusicPlaysAndPausesWhileTheGameIsAway) {
  Start();
  TGPMidi* Music = K->Music;
  ASSERT_NE(Music, nullptr);
  if (!K->SoundState.MusicAvailable) GTEST_SKIP() << "no MIDI output (SoundFont) here";
  // Whatever the menus played is gone: what plays next is the level's.
  Music->Queue.clear();
  Music->Stop();
  Music->FileName.clear();
  TGameRules* Rules = Services->Rules();
  ASSERT_NE(Rules, nullptr);
  Rules->NewGame(LevelSet(), 1);
  ASSERT_TRUE(Rules->LevelSetLoaded()) << Log();
  ASSERT_FALSE(Rules->MusicList().empty());
  Ticks(1);
  const std::string Playing = fs::path(Music->FileName).filename().string();
  const auto& List = Rules->MusicList();
  EXPECT_NE(std::find(List.begin(), List.end(), Playing), List.end()) << "'" << Playing << "'";
  EXPECT_EQ(Music->GetMode(), mmPlaying);

  // Losing the focus pauses the music (and the game); getting it back resumes the music.
  Form->KernelSuspend();
  EXPECT_EQ(Music->GetMode(), mmPaused);
  Form->KernelResume();
  EXPECT_EQ(Music->GetMode(), mmPlaying);
  EXPECT_EQ(fs::path(Music->FileName).filename().string(), Playing) << "the same piece goes on";
}

TEST_F(LiveProgramTest, ALostLifeStopsTheLoopingSoundsAndTheFloorsPiecesDoNotFlickerInStep) {
  Start();
  TGameRules* Rules = Services->Rules();
  ASSERT_NE(Rules, nullptr);
  Rules->NewGame(LevelSet(), 1);
  ASSERT_TRUE(Rules->LevelSetLoaded()) << Log();

  // The safety floor's pieces start at random frames of their effect.
  plat::Randomize(7);
  K->Map->SetKind(static_cast<int32_t>(SafetyFloorFlag));
  std::set<int32_t> Frames;
  int32_t Pieces = 0;
  for (int32_t I = 0; I < K->Map->AttachedEffects->Count(); ++I) {
    TGPStructure* E = (*K->Map->AttachedEffects)[I];
    if (E->IDClass != 16) continue;
    ++Pieces;
    Frames.insert(E->Frame);
  }
  ASSERT_GT(Pieces, 2);
  EXPECT_GT(Frames.size(), 1u) << "not every piece at frame 0";

  // A looping sound of the collection stops with the life.
  TDXRegisterSound* Sounds = K->SoundRegistry;
  if (Sounds == nullptr || Sounds->GetCount() == 0) {
    // Load one the way the game does.
    if (Sounds != nullptr) Sounds->GetWave(1, 0, K);
  }
  if (Sounds == nullptr || Sounds->GetCount() == 0) GTEST_SKIP() << "no sound device here";
  TWaveCollectionItem* Loop = Sounds->GetItem(0);
  Loop->SetLooped(true);
  Loop->Play();
  if (!Loop->IsPlaying()) GTEST_SKIP() << "the sound device does not play";
  Rules->LifeLost();
  EXPECT_FALSE(Loop->IsPlaying());
}

TEST_F(LiveProgramTest, ANewGameKeepsTheMedalCountersButTheExtraLivesOfRepeatedMedals) {
  Start();
  TGameRules* Rules = Services->Rules();
  ASSERT_NE(Rules, nullptr);
  Rules->LevelsSinceLifeLost = 3;
  Rules->ChargedShots = 2;
  WorldTuning.PaddleHits = 4;
  WorldTuning.SpecialsByBall1 = 5;
  ExtraLivesCounter = 2;
  Rules->NewGame(LevelSet(), 1);
  ASSERT_TRUE(Rules->LevelSetLoaded()) << Log();
  EXPECT_EQ(Rules->LevelsSinceLifeLost, 3);
  EXPECT_EQ(Rules->ChargedShots, 2);
  EXPECT_EQ(WorldTuning.PaddleHits, 4);
  EXPECT_EQ(WorldTuning.SpecialsByBall1, 5);
  EXPECT_EQ(ExtraLivesCounter, 0);
}

TEST_F(LiveProgramTest, ANewGameStartsAtTheStartLevel) {
  struct Case {
    int32_t Start, Level;
  } Cases[] = {{0, 0}, {1, 1}, {9999, 0}};  // a level the set does not have: its first
  Start();
  TGameRules* Rules = Services->Rules();
  ASSERT_NE(Rules, nullptr);
  for (const Case& C : Cases) {
    ::StartLevel = C.Start;
    Rules->NewGame(LevelSet(), 1);
    ASSERT_TRUE(Rules->LevelSetLoaded()) << Log();
    EXPECT_EQ(GetFieldValue(FieldLevel), C.Level) << C.Start;
  }
}

// The opening panel is on the screen when start-up ends, not one or two ticks later: the
// player sees a picture as soon as the window can show one.
TEST_F(LiveProgramTest, TheFirstFrameShowsTheOpeningPanelBeforeAnyTick) {
  Start();
  EXPECT_TRUE(Shown("Logo") || Shown("MainPanel"));
  TGPDraw* Draw = Services->Display();
  ASSERT_NE(Draw, nullptr);
  ASSERT_TRUE(Draw->Primary && Draw->Primary->GetISurface() != nullptr);
  const plat::Surface& Screen = *Draw->Primary->GetISurface();
  int64_t Lit = 0;
  for (int Y = 0; Y < Screen.Height(); ++Y)
    for (int X = 0; X < Screen.Width(); ++X) Lit += Screen.Pixel(X, Y) != 0 ? 1 : 0;
  EXPECT_GT(Lit, int64_t{Screen.Width()} * Screen.Height() / 100) << "the shown frame is (nearly) black";
}

TEST_F(LiveProgramTest, TheCloseButtonAsksBeforeLeaving) {
  Start();
  ToMainPanel();
  ASSERT_TRUE(Services->Display()->HasWindow());
  WireWindowEvents(*Form, *Services);
  const uint32_t Window = Services->Display()->Window().WindowId();
  // The question is the skinned message box over the game: Esc answers Cancel, Enter OK.
  plat::App().PostClose(Window);
  plat::PushKeyEvent(plat::VK_ESCAPE, true);
  plat::App().ProcessMessages();
  EXPECT_FALSE(plat::App().Terminated()) << "the close button alone does not end the game";
  ASSERT_TRUE(GPMessageDialog) << "message 10 was asked in the skinned box";
  EXPECT_FALSE(GPMessageDialog->MessageTitle.Caption.empty());
  EXPECT_TRUE(GPMessageDialog->DB_Cancel.Enabled());
  Ticks(2);
  EXPECT_TRUE(Shown("MainPanel"));
  EXPECT_FALSE(plat::App().Terminated());
  plat::App().PostClose(Window);
  plat::PushKeyEvent(plat::VK_RETURN, true);
  plat::App().ProcessMessages();
  EXPECT_TRUE(plat::App().Terminated());
}

TEST_F(LiveProgramTest, AWindowSystemComplaintAboutAnotherWindowDoesNotEndTheGame) {
  Start();
  ASSERT_TRUE(Services->Display()->HasWindow());
  WireWindowEvents(*Form, *Services);
  // A refused request (as raising the window without a window manager gives): the game
  // window is still there.
  const size_t Before = Log().size();
  plat::App().NoteWindowLost();
  plat::App().ProcessMessages();
  EXPECT_FALSE(plat::App().Terminated());
  EXPECT_EQ(Log().substr(Before).find("the game window was lost"), std::string::npos);
}

TEST_F(LiveProgramTest, ASecondCopyBringsTheFirstForwardAndEndsBeforeWritingAnything) {
  // The first copy: the lock and its listener.
  plat::SingleInstance First(TDlg_Zarvelune::kInstanceGuardName, Work.string());
  ASSERT_TRUE(First.Acquire());
  std::vector<std::string> Heard;
  ASSERT_TRUE(First.Listen([&Heard](const std::string& M) { Heard.push_back(M); }));

  Services = std::make_unique<TGameServices>();
  Form = std::make_unique<TDlg_Zarvelune>(*Services, Places(), TProgramSwitches{false});
  Form->FormCreate();
  EXPECT_TRUE(Form->Closing());
  EXPECT_TRUE(plat::App().Terminated());
  Form->FormShow();
  EXPECT_EQ(Services->Kernel(), nullptr) << "no second stage";
  EXPECT_EQ(Services->Display(), nullptr) << "no window";
  EXPECT_EQ(Form->MainArchive(), nullptr);
  const std::string LogPath = Form->Log().Path();
  ASSERT_FALSE(LogPath.empty());
  Form->FormDestroy();
  EXPECT_FALSE(fs::exists(LogPath)) << "the running copy's log gets no session lines of this one";
  EXPECT_FALSE(fs::exists(Work / "registry.db")) << "the options were not written";
  EXPECT_FALSE(fs::exists(Work / "user" / "Zarvelune3.bif")) << "no per-user copy of the main archive";
  // This copy has asked the program to end, and right after another test's calls a wait for
  // messages then returns at once: wait by the clock.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Heard.empty() && std::chrono::steady_clock::now() < Until) {
    plat::App().HandleMessage(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Heard, std::vector<std::string>{"restore"});
}

TEST_F(LiveProgramTest, ASecondCopyEndsEvenWhenTheFirstDoesNotAnswer) {
  // The lock is held, but nobody listens (a first copy whose socket is flooded or gone).
  plat::SingleInstance First(TDlg_Zarvelune::kInstanceGuardName, Work.string());
  ASSERT_TRUE(First.Acquire());
  Services = std::make_unique<TGameServices>();
  Form = std::make_unique<TDlg_Zarvelune>(*Services, Places(), TProgramSwitches{false});
  Form->FormCreate();
  EXPECT_TRUE(Form->Closing());
  Form->FormDestroy();
  EXPECT_FALSE(fs::exists(Work / "registry.db"));
}

}  // namespace
