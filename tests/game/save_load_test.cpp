// Save and load on the program's own services and the default content, headless: the
// level-start snapshot, saving it through the save panel's slot pictures, loading a slot back
// into its level, and what a damaged, full or missing save archive does.
#include "game/save_load.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/image_widgets.h"
#include "engine/interface/label.h"
#include "engine/interface/interfaces_stream.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/save_file.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/menu_panels.h"
#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/input.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An unset variable gives an empty string, which SetUp turns into a skipped test instead of a
// failure.
std::string BinDir() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin != nullptr ? std::string(bin) : std::string();
}

using Record = std::array<uint8_t, TGameStateRecord::kSize>;

// Runs the real form, services and kernel on the built content, with saves, registry and instance
// data kept in a temporary folder. Tests drive it by ticking the kernel and clicking widgets, then
// check the panels, the log and the archive on disk. Slot 0 of the archive holds the level-start
// snapshot; the higher numbers are the player's slots.
class SaveLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (BinDir().empty()) GTEST_SKIP() << "ZV_BIN_DIR not set";
    ASSERT_TRUE(fs::exists(BinDir() + "/Resource/Zarvelune3.bif")) << "the default content is not built";
    // Taken before Start, because these are globals that would otherwise carry one test's game
    // tuning into the next.
    SavedLimits = {BallSpeedLimit, PaddleSpeedLimit};
    SavedSpeeds = SpeedDifficulty;
    Work = UniqueTempPath("zv_save_load");
    fs::remove_all(Work);
    fs::create_directories(Work);
    Start(Work / "user");
  }
  // Brings the program up in start-up order: resource folders first, then services, then the form
  // that refers to them. A test may call it again for another folder layout, but must first
  // destroy the form and the services. The fatal checks leave this function and not the calling
  // test.
  void Start(const fs::path& UserDir, const std::string& ProgramDir = BinDir()) {
    SetProgramParams({});
    InitResourceDirs(plat::IncludeTrailingSlash(ProgramDir));
    InstallPlacedObjectHook();
    ResetKernelGuard();
    // The platform application outlives a single start, so a later Start in the same process must
    // not initialize it again.
    if (!plat::App().Initialized()) plat::App().Initialize();
    Services = std::make_unique<TGameServices>();
    TDlg_Zarvelune::TPlaces Places;
    Places.programDir = ProgramDir;
    // A registry inside Work keeps the options of one test, or of a real installation, out of the
    // next.
    Places.registryDatabase = (Work / "registry.db").string();
    Places.instanceFolder = Work.string();
    Places.writableData.userDir = UserDir.string() + "/";
    // The installed content stays as built: saves go to the per-user folder.
    Places.writableData.canWrite = [](const std::string&) { return false; };
    Form = std::make_unique<TDlg_Zarvelune>(*Services, Places, TProgramSwitches{false});
    Form->FormCreate();
    // FormCreate can end in a closing form; going on to FormShow makes sense just for one that
    // stays open.
    ASSERT_FALSE(Form->Closing());
    Form->FormShow();
    K = Services->Kernel();
    ASSERT_NE(K, nullptr);
    ASSERT_NE(Services->SaveLoad(), nullptr);
    Saves = Services->SaveLoad();
    // From here time moves through Ticks, so the number of frames between two steps does not
    // depend on the machine's speed.
    Services->SuspendFrameTimer();
  }
  void TearDown() override {
    // Comes first, since a test that failed with a fault armed would otherwise disturb the writes
    // made during shutdown.
    plat::SetWriteFault(0, plat::TWriteFault::None);
    if (Form) Form->FormDestroy();
    // The form was built on a reference to the services, so it has to go before them.
    Form.reset();
    Services.reset();
    ResetKernelGuard();
    // Work is still empty when SetUp skipped the test, and there is then no folder to remove.
    if (!Work.empty()) fs::remove_all(Work);
    // A started game sets the speed limits from the level set's tuning values.
    BallSpeedLimit = SavedLimits[0];
    PaddleSpeedLimit = SavedLimits[1];
    SpeedDifficulty = SavedSpeeds;
  }

  void Ticks(int32_t N) {
    for (int32_t I = 0; I < N; ++I) K->Tick();
  }
  TGPForm* Panel(const char* Name) { return dynamic_cast<TGPForm*>(K->FindChild(Name)); }
  // Being visible is not enough: a panel lying under a message box is visible but not active, and
  // counts as not shown.
  bool Shown(const char* Name) {
    TGPForm* F = Panel(Name);
    return F != nullptr && F->Visible && K->ActiveForm == F;
  }
  void ToMainPanel() {
    // The limit of 400 ticks turns a start-up that never reaches the menu into a failure instead
    // of a hang.
    for (int32_t I = 0; I < 400 && !Shown("MainPanel"); ++I) Ticks(1);
    ASSERT_TRUE(Shown("MainPanel"));
  }
  // Goes through the mouse and the kernel as a player's click would, so the widget's own handlers
  // run. The pointer is put at the widget's middle: at X 100 with a width of 40 it lands on 120. A
  // widget that was not found arrives as null and fails the first check.
  void Click(TGPStructure* Widget) {
    auto* W = dynamic_cast<TGPInterface*>(Widget);
    ASSERT_NE(W, nullptr);
    int32_t X = 0, Y = 0;
    W->GetScreenPos(X, Y);
    K->SetMouseX(X + W->PatternWidth / 2);
    K->SetMouseY(Y + W->PatternHeight / 2);
    auto* M = dynamic_cast<TGPMouse*>(K->Mouse);
    ASSERT_NE(M, nullptr);
    // The kernel gets ticks with the pointer in place before the press, and again between press
    // and release, so that it sees them as separate states.
    Ticks(2);
    M->MouseDown(0);
    Ticks(2);
    M->MouseUp();
    Ticks(1);
  }
  std::string Log() {
    const std::string Path = Form->Log().Path();
    // A log that was not written yet reads as empty, so searches in it simply find nothing.
    return plat::FileExists(Path) ? plat::ReadFile(Path) : std::string();
  }
  // A new game from the new-game panel, its first message answered.
  void NewGame(const std::string& Player, const char* Difficulty = "CB_Difficulty_1") {
    ToMainPanel();
    Click(Panel("MainPanel")->FindChild("BT_NewGames"));
    ASSERT_TRUE(Shown("NewGames"));
    if (auto* Edit = dynamic_cast<TGPEdit*>(Panel("NewGames")->FindChild("Ed_User_Name"))) Edit->Text = Player;
    Click(Panel("NewGames")->FindChild(Difficulty));
    Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
    ASSERT_TRUE(Services->Rules()->LevelSetLoaded()) << Log();
    Ticks(1);
    // The opening message is optional: it is answered if it came up, and either way the game must
    // be playing afterwards.
    if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
    ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);
  }
  // Opens a panel over the game (F2 / F3) or from the main panel's button.
  void OpenPanel(const char* Name) {
    // Passes the kernel's present condition along with the request, so the same helper serves
    // during a game and from the menu.
    K->OpenForm(Name, nullptr, static_cast<int32_t>(K->GetCondition()));
    Ticks(2);
    ASSERT_TRUE(Shown(Name));
  }
  std::string Label(const char* PanelName, const std::string& Name) {
    auto* L = dynamic_cast<TGPLabel*>(Panel(PanelName)->FindChild(Name));
    // "<missing>" keeps a label that does not exist apart from the empty text an unused slot
    // shows.
    return L != nullptr ? L->GetText() : "<missing>";
  }
  TGPImage* Image(const char* PanelName, const std::string& Name) {
    return dynamic_cast<TGPImage*>(Panel(PanelName)->FindChild(Name));
  }
  // A game record written straight into a slot.
  static TGameStateRecord Game(int32_t Level, int32_t Score) {
    // Lives, rank, medals and prizes get values that can be told apart after loading; level and
    // score are left to the caller.
    TGameStateRecord R;
    R.AliveFlag = 1;
    R.PlayerName = "Tester";
    R.LevelSetFile = "Zarvelune.LV";
    R.LevelSetName = "Set";
    R.Difficulty = 2;
    R.LevelNumber = Level;
    R.Lives = 2;
    R.Score = Score;
    R.SpeedFactor = 1.0;
    R.Rank = 4;
    R.MedalList[0] = 1;
    R.MedalList[1] = 5;
    R.PrizeList[0] = 2;
    return R;
  }
  // Writes the bytes straight into the archive without a snapshot or a panel, so a test can also
  // store a record that the program itself would refuse.
  void PutSlot(int32_t Slot, const Record& Bytes) {
    EditSaveFile(Saves->ArchivePath(), 6, [&](TGPResource& A) {
      ASSERT_TRUE(A.WriteSaveRecord(kSaveUserGroup, SaveEntryName(Slot), Bytes.data()));
    });
  }
  // Reads the preview from the level set itself, as the expected value for the copy kept with a
  // save. Gives an empty string when the level has none.
  std::string LevelPreview(const std::string& LevelSet, int32_t Number) {
    TGPResource A(ResourceDirs().ResourceDir + LevelSet, 64);
    std::unique_ptr<plat::TStream> E = A.OpenEntry("PreView_Level", "LevelPreView_" + std::to_string(Number));
    if (E == nullptr) return {};
    std::string B(static_cast<size_t>(E->Size()), '\0');
    // Shrinks the buffer to the bytes really read, so a short read does not leave zeros that would
    // pass for picture data.
    B.resize(static_cast<size_t>(E->Read(B.data(), E->Size())));
    // Cut to the size of a blank preview, so that bytes stored after the picture do not upset the
    // comparison.
    return B.substr(0, std::min<size_t>(B.size(), BlankSavePreview().size()));
  }
  std::string SlotPreview(int32_t Slot) {
    std::string P;
    // If the archive cannot be read, P stays empty and the comparison in the test fails.
    ReadSaveFile(Saves->ArchivePath(), 6, [&](TGPResource& A) { P = ReadSavePreview(A, Slot); });
    return P;
  }

  fs::path Work;
  std::unique_ptr<TGameServices> Services;
  std::unique_ptr<TDlg_Zarvelune> Form;
  // K and Saves are borrowed from Services. They dangle once Services is reset, until Start
  // fetches them again.
  TGPKernel* K = nullptr;
  TSaveLoad* Saves = nullptr;
  // Index 0 is the ball's limit and index 1 the paddle's, as TearDown puts them back.
  std::array<double, 2> SavedLimits{};
  std::array<std::array<int32_t, 2>, 3> SavedSpeeds{};
};

TEST_F(SaveLoadTest, TheSaveArchiveIsMadeAtStartUpInThePerUserFolder) {
  EXPECT_EQ(Saves->ArchivePath(), (Work / "user" / "Zarvelune3.sav").string());
  TGPResource A(Saves->ArchivePath(), 64);
  // An empty fault text means a sound archive, so a new one must pass the full check before
  // anything is saved in it.
  EXPECT_EQ(SaveFileFault(A, 6), "");
}

TEST_F(SaveLoadTest, ALevelStartIsKeptAndCanBeSavedOnce) {
  NewGame("Saver", "CB_Difficulty_2");
  // Starting the level alone has filled slot 0; no save was asked for yet.
  std::optional<TGameStateRecord> Snapshot = Saves->ReadSlot(0);
  ASSERT_TRUE(Snapshot) << Log();
  EXPECT_EQ(Snapshot->PlayerName, "Saver");
  EXPECT_EQ(Snapshot->LevelSetFile, plat::ExtractFileName(Services->Rules()->LevelSetFile()));
  // The record holds a bare file name, which must lead to the level set again when joined to the
  // resource folder.
  EXPECT_TRUE(plat::FileExists(ResourceDirs().ResourceDir + Snapshot->LevelSetFile));
  EXPECT_EQ(Snapshot->LevelNumber, 1);
  EXPECT_EQ(Snapshot->Difficulty, 2);
  EXPECT_EQ(Snapshot->Lives, 3);
  EXPECT_EQ(Snapshot->LevelSetRef, 1);
  EXPECT_GT(Snapshot->SpeedFactor, 0.0);
  EXPECT_FALSE(Snapshot->LevelSetName.empty());
  const std::string Preview = LevelPreview(Snapshot->LevelSetFile, 1);
  ASSERT_TRUE(IsSavePreview(Preview));
  // Compared inside EXPECT_TRUE so that a failure does not print the raw picture bytes.
  EXPECT_TRUE(SlotPreview(0) == Preview) << "the level's own preview goes with the snapshot";

  OpenPanel("Save_Games");
  TGPImage* Slot2 = Image("Save_Games", "Im_Save_2");
  ASSERT_NE(Slot2, nullptr);
  EXPECT_EQ(Slot2->Paint, "Save_Default");
  // The hover handler is called directly; the cursor it picks tells the player whether a click
  // would save anything.
  Saves->EnterImageSave(Slot2);
  EXPECT_EQ(Slot2->Cursor, TSaveLoad::kCursorReady) << "a snapshot waits to be saved";
  Click(Slot2);
  std::optional<TGameStateRecord> Saved = Saves->ReadSlot(2);
  ASSERT_TRUE(Saved) << Log();
  // Comparing the serialized bytes covers the whole record, including fields not checked one by
  // one above.
  EXPECT_EQ(Saved->Serialize(), Snapshot->Serialize());
  EXPECT_FALSE(Saves->ReadSlot(0)) << "a snapshot is saved once";
  EXPECT_TRUE(SlotPreview(2) == Preview);
  EXPECT_EQ(Slot2->Paint, TSaveLoad::PreviewName(2, Snapshot->LevelSetName));
  EXPECT_TRUE(Slot2->FromFile);
  EXPECT_TRUE(plat::FileExists((Work / "user").string() + "/" + plat::ToUtf8(Slot2->Paint + ".BMP")))
      << "the installed folder is read-only: the preview goes beside the save archive";
  EXPECT_EQ(Label("Save_Games", "Save_Name_2"), "Saver");
  EXPECT_EQ(Label("Save_Games", "Save_Level_2"), plat::FromUtf8("Уровень 1"));
  // The save used up the snapshot, so the slot under the pointer no longer offers to save.
  EXPECT_EQ(Slot2->Cursor, TSaveLoad::kCursorEmpty);
  Ticks(2);
  EXPECT_FALSE(Shown("Save_Games")) << "saving closes the panel";
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing);

  // A second save after the same level start finds no snapshot and changes nothing.
  OpenPanel("Save_Games");
  TGPImage* Slot3 = Image("Save_Games", "Im_Save_3");
  Saves->EnterImageSave(Slot3);
  EXPECT_EQ(Slot3->Cursor, TSaveLoad::kCursorEmpty);
  // Called directly and not by a click, to show that the save itself refuses without a snapshot,
  // whatever the cursor says.
  Saves->SaveGames(Slot3);
  EXPECT_FALSE(Saves->ReadSlot(3));
  // The panel shows what the slots hold.
  Saves->SaveShow(Panel("Save_Games"));
  EXPECT_EQ(Label("Save_Games", "Save_Name_2"), "Saver");
  EXPECT_EQ(Label("Save_Games", "Save_Name_3"), "");
  EXPECT_EQ(Image("Save_Games", "Im_Save_3")->Paint, "Save_Default");
}

TEST_F(SaveLoadTest, ALoadedGameRestartsItsLevelWithItsScoreRankMedalsAndSpeeds) {
  // Level 3 with 5000 points in slot 3, so neither value can be mistaken for the start of a new
  // game.
  PutSlot(3, Game(3, 5000).Serialize());
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_LoadGame"));
  ASSERT_TRUE(Shown("Load_Games"));
  EXPECT_EQ(Label("Load_Games", "Lb_Load_3"), "Tester");
  EXPECT_EQ(Label("Load_Games", "Lb_Load_Count_3"), plat::FromUtf8("Очки: 5000"));
  EXPECT_EQ(Label("Load_Games", "Lb_Load_Level_3"), plat::FromUtf8("Уровень 3"));
  TGPImage* Slot3 = Image("Load_Games", "Im_Load_3");
  Saves->EnterImageLoad(Slot3);
  EXPECT_EQ(Slot3->Cursor, TSaveLoad::kCursorReady);
  Saves->EnterImageLoad(Image("Load_Games", "Im_Load_4"));
  EXPECT_EQ(Image("Load_Games", "Im_Load_4")->Cursor, TSaveLoad::kCursorEmpty);
  Click(Slot3);
  TGameRules* Rules = Services->Rules();
  ASSERT_TRUE(Rules->LevelSetLoaded()) << Log();
  EXPECT_EQ(GetFieldValue(FieldLevel), 2) << "level 3 is index 2";
  EXPECT_EQ(GetFieldValue(FieldScore), 5000);
  EXPECT_EQ(GetFieldValue(FieldLife), 2);
  EXPECT_EQ(GetFieldValue(FieldRank), 4);
  std::bitset<256> Set;
  GetFieldValueSet(FieldMedals, Set);
  EXPECT_TRUE(Set.test(1) && Set.test(5) && Set.count() == 2);
  // Set still holds the medals 1 and 5 from above. A count of one proves that the call replaces
  // its contents and does not add to them.
  GetFieldValueSet(FieldPrizes, Set);
  EXPECT_TRUE(Set.test(2) && Set.count() == 1);
  // Difficulty 2 selects row 1 of the table, whose first entry is for the ball and second for the
  // paddle. An entry of 300 would give a limit of 200.
  EXPECT_EQ(BallSpeedLimit, static_cast<double>(plat::Round(SpeedDifficulty[1][0] / 1.5)));
  EXPECT_EQ(PaddleSpeedLimit, static_cast<double>(plat::Round(SpeedDifficulty[1][1] / 1.5)));
  EXPECT_EQ(Rules->GameState().PlayerName, "Tester");
  // The loaded level's start is the new snapshot.
  std::optional<TGameStateRecord> Snapshot = Saves->ReadSlot(0);
  ASSERT_TRUE(Snapshot);
  // Slot 0 follows the loaded game: it holds level 3 with the 5000 points brought along, so this
  // start can be saved again at once.
  EXPECT_EQ(Snapshot->LevelNumber, 3);
  EXPECT_EQ(Snapshot->Score, 5000);
  Ticks(2);
  if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
  EXPECT_FALSE(Shown("Load_Games"));
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing);
}

TEST_F(SaveLoadTest, AGameWhoseLevelSetIsGoneLoadsNothingAndSaysSo) {
  // The first name does not exist. The second climbs out of the resource folder and has to be
  // refused as well, with the name shown to the player.
  for (const char* File : {"Gone.LV", "../Zarvelune.LV"}) {
    TGameStateRecord R = Game(1, 10);
    R.LevelSetFile = File;
    PutSlot(1, R.Serialize());
    ToMainPanel();
    Click(Panel("MainPanel")->FindChild("BT_LoadGame"));
    ASSERT_TRUE(Shown("Load_Games"));
    Click(Image("Load_Games", "Im_Load_1"));
    Ticks(1);
    EXPECT_FALSE(Services->Rules()->LevelSetLoaded()) << File;
    ASSERT_TRUE(Shown("MessageBox")) << File;
    EXPECT_NE(Label("MessageBox", "Ed_Text").find(File), std::string::npos) << Label("MessageBox", "Ed_Text");
    Click(Panel("MessageBox")->FindChild("Ok_Message"));
    Ticks(2);
    EXPECT_TRUE(Shown("Load_Games")) << "the message returns to the panel";
    // Back to the main panel, because the second name is tried on the same running program.
    K->CloseForm("Load_Games");
    K->OpenForm("MainPanel", nullptr, 4);
    Ticks(2);
  }
}

TEST_F(SaveLoadTest, ADamagedSlotShowsEmptyAndTheOthersStay) {
  PutSlot(1, Game(2, 111).Serialize());
  Record Bad = Game(4, 222).Serialize();
  // The record keeps its size and its place in the archive, so nothing but a check of its contents
  // can reject it.
  Bad[72] = 0;  // no lives, yet in use
  Bad[73] = 0;
  PutSlot(2, Bad);
  PutSlot(3, Game(5, 333).Serialize());
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_LoadGame"));
  ASSERT_TRUE(Shown("Load_Games"));
  EXPECT_EQ(Label("Load_Games", "Lb_Load_1"), "Tester");
  EXPECT_EQ(Label("Load_Games", "Lb_Load_2"), "");
  EXPECT_EQ(Image("Load_Games", "Im_Load_2")->Paint, "Save_Default");
  EXPECT_EQ(Label("Load_Games", "Lb_Load_3"), "Tester");
  EXPECT_NE(Log().find("Save_2 is damaged"), std::string::npos);
  // The slot looks empty, and a click on it must treat it as empty too.
  Click(Image("Load_Games", "Im_Load_2"));
  EXPECT_FALSE(Services->Rules()->LevelSetLoaded()) << "a damaged slot loads nothing";
}

TEST_F(SaveLoadTest, ADamagedArchiveIsMadeAnewKeepingTheWholeSlots) {
  const std::string Path = Saves->ArchivePath();
  PutSlot(1, Game(2, 111).Serialize());
  PutSlot(6, Game(3, 666).Serialize());
  // The undamaged bytes are the base for the cases, so one case's damage does not carry over into
  // the next.
  const std::string Whole = plat::ReadFile(Path);
  // KeepsSlot1 tells whether slot 1 can still be recovered. Cutting 100 bytes off the end costs
  // slot 6 and leaves slot 1, while a zeroed file or a broken directory leaves nothing to recover.
  const struct {
    const char* What;
    std::string Bytes;
    bool KeepsSlot1;
  } Cases[] = {
      {"cut inside the last preview", Whole.substr(0, Whole.size() - 100), true},
      {"zero-filled", std::string(Whole.size(), '\0'), false},
      {"a flipped bit in the directory", [&] { std::string B = Whole; B[200] ^= 0x04; return B; }(), false},
  };
  for (const auto& C : Cases) {
    plat::WriteFile(Path, C.Bytes);
    // Filling the load panel is what finds the damage and rebuilds the archive; no separate repair
    // call is made.
    Saves->LoadShow(Panel("Load_Games"));
    {
      // Opened in its own scope, so the archive is closed again before the slots are read and the
      // next case overwrites the file.
      TGPResource A(Path, 64);
      EXPECT_EQ(SaveFileFault(A, 6), "") << C.What << ": the archive is whole again";
    }
    EXPECT_EQ(Saves->ReadSlot(1).has_value(), C.KeepsSlot1) << C.What;
    EXPECT_FALSE(Saves->ReadSlot(6)) << C.What;
    EXPECT_EQ(Label("Load_Games", "Lb_Load_1"), C.KeepsSlot1 ? "Tester" : "") << C.What;
    EXPECT_NE(Log().find("the save archive was made anew"), std::string::npos) << C.What;
  }
}

TEST_F(SaveLoadTest, AFullDiskChangesNoSlotAndIsLogged) {
  NewGame("Full");
  // The target slot already holds a game, so a save that fails halfway would show up as lost or
  // mixed data.
  PutSlot(4, Game(2, 444).Serialize());
  const std::string Before = plat::ReadFile(Saves->ArchivePath());
  OpenPanel("Save_Games");
  // Every write point of a save in turn fails as a full disk would.
  for (int64_t N = 1; N <= 12; ++N) {
    // N picks which write fails. Raising it by one moves the failure one step further through the
    // save, until a save gets through.
    plat::SetWriteFault(N, plat::TWriteFault::Fail);
    Saves->SaveGames(Image("Save_Games", "Im_Save_4"));
    // Disarmed before the checks, which open the archive again.
    plat::SetWriteFault(0, plat::TWriteFault::None);
    if (plat::ReadFile(Saves->ArchivePath()) != Before) {
      // The fault came after the file was in place: the save went through whole.
      EXPECT_FALSE(Saves->ReadSlot(0));
      break;
    }
    // After a failed save the old game is still in slot 4 and the snapshot is still there, so the
    // player can try again.
    EXPECT_EQ(Saves->ReadSlot(4)->Score, 444) << N;
    EXPECT_TRUE(Saves->ReadSlot(0)) << N;
  }
  EXPECT_NE(Log().find("the game was not saved, the saved games are as they were"), std::string::npos);

  // A level start that cannot be kept leaves the archive and its slots in place.
  PutSlot(4, Game(2, 444).Serialize());
  // The very first write fails this time, on the path that runs at a level start and not on a
  // player's save.
  plat::SetWriteFault(1, plat::TWriteFault::Fail);
  Saves->SaveLevelSnapshot();
  plat::SetWriteFault(0, plat::TWriteFault::None);
  EXPECT_TRUE(Saves->SnapshotFailed);
  ASSERT_TRUE(Saves->ReadSlot(4));
  EXPECT_NE(Log().find("the level start was not kept for saving"), std::string::npos);
  // The next level start succeeds, which clears the flag and fills slot 0 without rebuilding the
  // archive.
  Saves->SaveLevelSnapshot();
  EXPECT_FALSE(Saves->SnapshotFailed);
  EXPECT_TRUE(Saves->ReadSlot(0));
  EXPECT_TRUE(Saves->ReadSlot(4)) << "a snapshot after a failed one keeps the archive";
}

// A folder the player may not write into (the test's child drops its root rights first).
TEST_F(SaveLoadTest, AReadOnlyFolderChangesNoSlot) {
  NewGame("ReadOnly");
  const std::string Before = plat::ReadFile(Saves->ArchivePath());
  // Read and enter rights without write: the archive can be opened, but no file can be created or
  // replaced beside it.
  fs::permissions(Work / "user", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The attempt runs in a child process because giving up root rights cannot be undone. What the
  // child changes in memory does not reach this process; its exit code carries the result.
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  if (Pid == 0) {
    // Root ignores the permission bits, so the test means nothing while it has those rights. Exit
    // code 3 reports that they could not be dropped.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    // The child leaves through _exit, so it does not run TearDown and delete the folder its parent
    // still uses. Code 1 means the save went through, 0 that it was refused.
    const bool Saved = Saves->SaveSnapshotTo(5);
    ::_exit(Saved ? 1 : 0);
  }
  int Status = 0;
  // A signal can interrupt the wait before the child has ended; the wait is then simply repeated.
  while (::waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  // Write access comes back before the checks, so TearDown can remove the folder even when one of
  // them fails.
  fs::permissions(Work / "user", fs::perms::owner_all, fs::perm_options::add);
  ASSERT_TRUE(WIFEXITED(Status));
  if (WEXITSTATUS(Status) == 3) GTEST_SKIP() << "cannot drop root rights here";
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "nothing can be saved into a read-only folder";
  EXPECT_TRUE(plat::ReadFile(Saves->ArchivePath()) == Before);
  // The snapshot is still there in the archive, since the child's attempt changed nothing on disk.
  EXPECT_TRUE(Saves->SaveSnapshotTo(5)) << "and it works once the folder can be written";
}

std::vector<std::string> FilesUnder(const fs::path& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : fs::recursive_directory_iterator(Dir)) Names.push_back(E.path().string());
  // Directory order is not fixed, so the names are sorted to make two listings comparable. Links
  // to folders are listed but not entered.
  std::sort(Names.begin(), Names.end());
  return Names;
}

// A read-only install: the run's pictures (level-set previews, save previews, screenshots)
// go to the player's folder, beside the save archive, and the player sees them from there.
TEST_F(SaveLoadTest, AReadOnlyInstallKeepsTheRunsPicturesInThePlayersFolder) {
  // SetUp has already started the program on the built folder. It is shut down here so that Start
  // can run on another one.
  Form->FormDestroy();
  Form.reset();
  Services.reset();
  // The program folder: the built one's files, without the pictures and saves runs made.
  const fs::path Prog = Work / "prog";
  fs::create_directories(Prog / "Resource");
  // Links stand in for the files, so the built content is neither copied nor changed.
  for (const auto& E : fs::directory_iterator(BinDir()))
    if (E.path().filename() != "Resource" && E.path().extension() != ".Log")
      fs::create_symlink(E.path(), Prog / E.path().filename());
  for (const auto& E : fs::directory_iterator(fs::path(BinDir()) / "Resource")) {
    std::string Ext = E.path().extension().string();
    // Extensions occur in both cases, so they are compared in lower case. The cast matters because
    // tolower is undefined for negative char values.
    for (char& C : Ext) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Ext != ".bmp" && Ext != ".sav" && E.path().filename() != "PRNSCR")
      fs::create_symlink(E.path(), Prog / "Resource" / E.path().filename());
  }
  // Listed before the program starts, so that any file a run adds shows up in the comparison at
  // the end.
  const std::vector<std::string> Installed = FilesUnder(Prog);
  const fs::path User = Work / "user2";
  Start(User, Prog.string());
  ASSERT_EQ(Saves->ArchivePath(), (User / "Zarvelune3.sav").string());

  // The new-game panel shows the chosen set's preview.
  ToMainPanel();
  Click(Panel("MainPanel")->FindChild("BT_NewGames"));
  ASSERT_TRUE(Shown("NewGames"));
  TGPImage* SetPreview = Image("NewGames", "Im_PreViewSubject");
  ASSERT_NE(SetPreview, nullptr);
  EXPECT_FALSE(SetPreview->Paint.empty()) << Log();
  // A name in Paint is not enough: the picture must also load, which proves that the player's
  // folder is searched for it.
  EXPECT_NE(SetPreview->GetPicture(true), nullptr) << Log();
  EXPECT_TRUE(plat::FileExists((User / (SetPreview->Paint + ".BMP")).string()));
  Click(Panel("NewGames")->FindChild("CB_Difficulty_1"));
  Click(Panel("NewGames")->FindChild("TB_Start_NewGame"));
  ASSERT_TRUE(Services->Rules()->LevelSetLoaded()) << Log();
  Ticks(1);
  if (Shown("MessageBox")) Click(Panel("MessageBox")->FindChild("Ok_Message"));
  ASSERT_EQ(K->GetCondition(), TConditionKernel::Playing);

  // The screenshot key.
  ASSERT_NE(K->Input, nullptr);
  // The key is held over two ticks and then released, so the kernel sees one full key press and
  // makes one picture.
  K->Input->InjectKey(plat::VK_F7, true);
  Ticks(2);
  K->Input->InjectKey(plat::VK_F7, false);
  Ticks(2);
  std::vector<std::string> Shots;
  // Iterating a folder that does not exist would throw; this way a missing screenshot fails the
  // count below and prints the log.
  if (fs::exists(User / "PRNSCR"))
    for (const auto& E : fs::directory_iterator(User / "PRNSCR")) Shots.push_back(E.path().filename().string());
  ASSERT_EQ(Shots.size(), 1u) << Log();
  EXPECT_EQ(Shots[0].rfind("Arc", 0), 0u);
  // A BMP file begins with the letters BM, so an empty or cut file would not pass.
  EXPECT_EQ(plat::ReadFile((User / "PRNSCR" / Shots[0]).string()).compare(0, 2, "BM"), 0);

  // A saved slot shows its picture; its file has the level set's name in UTF-8.
  OpenPanel("Save_Games");
  TGPImage* Slot1 = Image("Save_Games", "Im_Save_1");
  ASSERT_NE(Slot1, nullptr);
  Click(Slot1);
  std::optional<TGameStateRecord> Saved = Saves->ReadSlot(1);
  ASSERT_TRUE(Saved) << Log();
  EXPECT_TRUE(Slot1->FromFile);
  EXPECT_EQ(Slot1->Paint, TSaveLoad::PreviewName(1, Saved->LevelSetName));
  EXPECT_NE(Slot1->GetPicture(true), nullptr) << Log();
  EXPECT_TRUE(fs::exists(User / plat::ToUtf8(Slot1->Paint + ".BMP")));

  EXPECT_EQ(FilesUnder(Prog), Installed) << "nothing is written into the program folder";
  // These are the log entries of failed picture writes. The last one stops inside its message, so
  // it matches whatever could not be written.
  for (const char* Tag : {"Class SavePreview", "Class Screenshot", "Class NewGame with message 'Cannot"})
    EXPECT_EQ(Log().find(Tag), std::string::npos) << Log();
}

// A preview that cannot be written is logged with its name as it is on disk, converted once.
TEST_F(SaveLoadTest, AFailedPreviewIsLoggedWithItsNameReadable) {
  // The name is held in the program's own encoding and becomes UTF-8 when it is used as a file
  // name.
  const std::string Name = plat::FromUtf8("Зарвелюна");
  const std::string Bmp = BlankSavePreview();
  const fs::path User = Work / "user";
  // A folder in the preview's place: the write fails.
  fs::create_directories(User / plat::ToUtf8(TSaveLoad::PreviewName(3, Name) + ".BMP"));
  Record Bytes = Game(2, 10).Serialize();
  TGameStateRecord R = Game(2, 10);
  R.LevelSetName = Name;
  Bytes = R.Serialize();
  // Record and preview both go into the archive, because opening the load panel writes the stored
  // preview out as a file.
  EditSaveFile(Saves->ArchivePath(), 6, [&](TGPResource& A) {
    ASSERT_TRUE(A.WriteSaveRecord(kSaveUserGroup, SaveEntryName(3), Bytes.data()));
    ASSERT_TRUE(WriteSavePreview(A, 3, Bmp));
  });
  ToMainPanel();
  OpenPanel("Load_Games");
  const std::string Logged = Log();
  EXPECT_NE(Logged.find("Save_3_Зарвелюна.BMP"), std::string::npos) << Logged;
  // Converting a name that is already UTF-8 once more gives unreadable text; that form must not
  // appear in the log.
  EXPECT_EQ(Logged.find(plat::ToUtf8(plat::ToUtf8("Зарвелюна"))), std::string::npos) << Logged;
  // Written where it can be, the file has the same readable name.
  fs::remove(User / plat::ToUtf8(TSaveLoad::PreviewName(3, Name) + ".BMP"));
  // The panel has to close and open again, since the preview is written when the panel is filled.
  K->CloseForm("Load_Games");
  Ticks(2);
  OpenPanel("Load_Games");
  EXPECT_TRUE(fs::is_regular_file(User / "Save_3_Зарвелюна.BMP")) << Log();
}

// Calls CreateSaveArchive by itself, without the fixture, so it runs even where the content is not
// built.
TEST(SaveArchivePlace, WhenNoFolderCanHoldItStartUpIsToldAndGoesOn) {
  TempDir Dir("zv_save_place");
  // A plain file used as a parent folder: nothing can be created below it, even with root rights,
  // which permission bits would not ensure.
  const std::string File = (Dir.path() / "plain").string();
  plat::WriteFile(File, "x");
  std::vector<std::string> Logged;
  auto Log = [&Logged](const std::string& Tag, const std::string& Text) { Logged.push_back(Tag + ": " + Text); };
  TWritableDataPlace Nowhere;
  Nowhere.userDir = File + "/user/";
  // An empty path is the answer for no archive, and one log line tells why.
  EXPECT_EQ(CreateSaveArchive(File + "/Resource/", "Zarvelune3.sav", Nowhere, Log), "");
  ASSERT_EQ(Logged.size(), 1u);
  EXPECT_NE(Logged[0].find("CreateSaveArchive: the save archive can be made nowhere"), std::string::npos);
  // A writable resource folder takes it; an existing per-user one is used as it is.
  TWritableDataPlace User;
  User.userDir = (Dir.path() / "user").string() + "/";
  const std::string Made = CreateSaveArchive(Dir.path().string() + "/", "Zarvelune3.sav", User, Log);
  EXPECT_EQ(Made, (Dir.path() / "Zarvelune3.sav").string());
  // From here the resource folder counts as not writable, although it is, so the archive must land
  // in the per-user folder.
  User.canWrite = [](const std::string&) { return false; };
  const std::string Copy = CreateSaveArchive(Dir.path().string() + "/", "Zarvelune3.sav", User, Log);
  EXPECT_EQ(Copy, (Dir.path() / "user" / "Zarvelune3.sav").string());
  EXPECT_TRUE(plat::FileExists(Copy));
  // The unfinished copy of a save that was killed goes at the next start.
  plat::WriteFile(Copy + ".tmp~123.0", "cut short");
  // Returns the same path as before: clearing the leftover must not touch the finished archive
  // beside it.
  EXPECT_EQ(CreateSaveArchive(Dir.path().string() + "/", "Zarvelune3.sav", User, Log), Copy);
  EXPECT_FALSE(plat::FileExists(Copy + ".tmp~123.0"));
  EXPECT_TRUE(plat::FileExists(Copy));
}

TEST_F(SaveLoadTest, StartUpWithoutAPlaceForTheArchivePlaysOnWithoutSaves) {
  Form->FormDestroy();
  Form.reset();
  Services.reset();
  const fs::path Blocked = Work / "blocked";
  plat::WriteFile(Blocked.string(), "not a folder");
  // The user folder would lie below a plain file and the installed folder counts as read-only, so
  // no place is left for the archive.
  Start(Blocked / "user");
  EXPECT_EQ(Saves->ArchivePath(), "");
  EXPECT_NE(Log().find("the save archive can be made nowhere"), std::string::npos);
  // The level start tries to keep its snapshot without an archive, and that must not stop the game
  // from being played.
  NewGame("NoSaves");
  OpenPanel("Save_Games");
  // With an empty archive path, saving, hovering and reading a slot must come to nothing instead
  // of failing.
  Saves->SaveGames(Image("Save_Games", "Im_Save_1"));
  Saves->EnterImageSave(Image("Save_Games", "Im_Save_1"));
  EXPECT_EQ(Image("Save_Games", "Im_Save_1")->Cursor, TSaveLoad::kCursorEmpty);
  EXPECT_FALSE(Saves->ReadSlot(1));
}

}  // namespace
