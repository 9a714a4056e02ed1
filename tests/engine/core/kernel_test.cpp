/*
 * Drives a headless TGPKernel through its public calls and checks the resulting state, event order
 * and queued commands. Calls that would need a screen, sound or widgets go to a fake services
 * object, which records them and returns values the test has set. Only one kernel may be created
 * until ResetKernelGuard is called, so the tests reset that guard around each kernel's life. The
 * later tests cover forms, level clean-up and music, where the order of steps and the refusal of
 * bad input matter most.
 */
#include "engine/core/kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/nation.h"
#include "platform/clock.h"

namespace {

// Services of a headless kernel that note what the kernel asks of them.
struct FakeServices : TGPKernelServices {
  // Optional: with a null Log, Note does nothing.
  std::vector<std::string>* Log = nullptr;
  bool Restorable = true;
  int Flips = 0;
  bool ThreeD = false;
  // Added to Clock on each PlayWave, so that playing a sound can appear to take time. It has no
  // effect while Clock is null.
  uint64_t PlayCost = 0;
  plat::FakeClock* Clock = nullptr;
  std::vector<std::string> Sounds;
  TGPStructure* Hovered = nullptr;
  std::string Edit;
  TGPStructure* EditControl = nullptr;
  bool EditEnded = false;

  void Note(const std::string& S) {
    if (Log) Log->push_back(S);
  }
  bool RestoreSurfaces() override { return Restorable; }
  void Flip() override {
    ++Flips;
    Note("flip");
  }
  TWaveCollectionItem* FindWave(TGPKernel&, int32_t IDClass, int32_t Index) override {
    Sounds.push_back("find " + std::to_string(IDClass) + " " + std::to_string(Index));
    // Just a non-null token. The fake never reads through it, and neither may a caller, since no
    // wave object exists behind it.
    return reinterpret_cast<TWaveCollectionItem*>(this);
  }
  void SetLooped(TWaveCollectionItem*, bool Loop) override {
    Sounds.push_back(std::string("looped ") + (Loop ? "on" : "off"));
  }
  void PlayWave(TWaveCollectionItem*, bool, int32_t X, int32_t Y) override {
    Sounds.push_back("play " + std::to_string(X) + "," + std::to_string(Y));
    if (Clock) Clock->Advance(PlayCost);
  }
  bool Use3D() override { return ThreeD; }
  void SetUse3D(bool B) override { ThreeD = B; }
  TGPStructure* HoveredWidget(TGPStructure*) override { return Hovered; }
  void SetHoveredWidget(TGPStructure*, TGPStructure* W) override { Hovered = W; }
  // Depth is taken from Key, so a test sets how deep a widget lies by assigning its Key.
  int32_t WidgetDepth(TGPStructure* W) override { return W->Key; }
  bool IsControl(TGPStructure* S) override { return S == EditControl; }
  // Returns the address of Edit itself, so the kernel's typing changes the string the test later
  // compares. Structures other than EditControl have no text.
  std::string* EditText(TGPStructure* C) override { return C == EditControl ? &Edit : nullptr; }
  void EndEditing(TGPStructure*) override { EditEnded = true; }
  bool IsFormOrDescendant(TGPStructure* S) override { return S->ClassName() == "TGPForm"; }
  TGPStructure* Widget = nullptr;
  // (-1, -1) means the cursor has not been moved, as no test expects that position.
  TPoint Cursor{-1, -1};
  bool IsWidget(TGPStructure* S) override { return S == Widget; }
  TPoint WidgetPosition(TGPStructure*) override { return {100, 50}; }
  void SetCursorPos(int32_t X, int32_t Y) override { Cursor = {X, Y}; }
};

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The guard outlives a kernel, so a leftover one would make the constructor below throw.
    ResetKernelGuard();
    Services.Log = &Log;
    Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr, &Services);
  }
  void TearDown() override {
    Kernel.reset();
    ResetKernelGuard();
  }
  FakeServices Services;
  std::vector<std::string> Log;
  // Declared last and so destroyed first, while the Services and Log it uses still exist. TearDown
  // already releases it before resetting the guard.
  std::unique_ptr<TGPKernel> Kernel;
};

TEST_F(KernelTest, OnlyOneKernelUntilTheGuardIsReset) {
  EXPECT_EQ(ActiveKernel, Kernel.get());
  EXPECT_EQ(CurrentKernel, Kernel.get());
  EXPECT_THROW(TGPKernel(nullptr, nullptr, nullptr), EGPKernelError);
  Kernel.reset();
  EXPECT_EQ(CurrentKernel, nullptr);
  // The guard outlives the kernel.
  EXPECT_THROW(TGPKernel(nullptr, nullptr, nullptr), EGPKernelError);
  ResetKernelGuard();
  Kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr, &Services);
  EXPECT_EQ(Kernel->IDClass, -1);
  EXPECT_EQ(Kernel->GetCondition(), TConditionKernel::InterfaceOnly);
  EXPECT_EQ(Kernel->Options, 2);
  EXPECT_FALSE(Kernel->SoundState.SoundAvailable);
  EXPECT_EQ(Kernel->SoundState.Voices, 16);
}

TEST_F(KernelTest, StructuresTakeTheKernelOfWhatTheyAreGiven) {
  TGPStructure Child(Kernel.get(), 0);
  TGPStructure Grandchild(&Child, 0);
  EXPECT_EQ(Child.Kernel, Kernel.get());
  EXPECT_EQ(Grandchild.Kernel, Kernel.get());
  EXPECT_EQ(Grandchild.Parent, &Child);
  Grandchild.SetParent(nullptr);  // no parent: the kernel stays
  EXPECT_EQ(Grandchild.Kernel, Kernel.get());
  EXPECT_EQ(Grandchild.Parent, nullptr);
  TGPStructure Loose(nullptr, 0);
  EXPECT_EQ(Loose.Kernel, nullptr);
  EXPECT_TRUE(Loose.Visible);
}

// The creation handler runs before the sort, and the list already counts the new nation when it is
// sorted. The second lookup returns the same pointer and raises neither event.
TEST_F(KernelTest, NationByKeyAnnouncesANewNationBeforeSortingAndOnlyOnce) {
  std::vector<std::string> Events;
  Kernel->OnNationCreated = [&](TGPNation* N) { Events.push_back("created " + std::to_string(N->Key)); };
  Kernel->OnGPSortNation = [&](TListNation* L) { Events.push_back("sort " + std::to_string(L->Count())); };
  TGPNation* N = Kernel->NationByKey(4);
  EXPECT_EQ(Kernel->NationByKey(4), N);
  EXPECT_EQ(Events, (std::vector<std::string>{"created 4", "sort 1"}));
  EXPECT_EQ(N->Kernel, Kernel.get());
  EXPECT_EQ(N->IDClass, 1);
}

TEST_F(KernelTest, MoveMouseKeepsEachAxisInsideTheScreen) {
  struct Case {
    int32_t X, Y, DX, DY, WantX, WantY;
  };
  // A step that would leave 0..800 or 0..600 is dropped for that axis, not cut short: 795 + 10 =
  // 805 leaves X at 795, while 790 + 10 lands on the edge at 800. In the fourth case 5 - 5 = 0 and
  // 590 + 10 = 600 are both accepted.
  for (const Case& C : {Case{795, 300, 10, 0, 795, 300}, Case{790, 300, 10, 0, 800, 300},
                        Case{5, 595, -10, 10, 5, 595}, Case{5, 590, -5, 10, 0, 600},
                        Case{400, 0, 500, -1, 400, 0}}) {
    Kernel->SetMouseX(C.X);
    Kernel->SetMouseY(C.Y);
    Kernel->MoveMouse(C.DX, C.DY);
    EXPECT_EQ(Kernel->MouseX, C.WantX) << C.X << "," << C.DX;
    EXPECT_EQ(Kernel->MouseY, C.WantY) << C.Y << "," << C.DY;
    EXPECT_EQ(Kernel->WorldMouseX, C.WantX);  // no map: world = screen
  }
  Kernel->SetMouseX(100);
  Kernel->SetMouseX(130);
  EXPECT_EQ(Kernel->PrevMouseX, 100);
  // The difference from the previous position: 130 - 100 = 30.
  EXPECT_EQ(Kernel->MouseDX, 30);
  EXPECT_EQ(GlobalMouseX, 130);
}

TEST_F(KernelTest, ReleaseToNoPoolStillAnnouncesThePush) {
  int Pushes = 0;
  Kernel->OnPUSH = [&](TGPStructure*) { ++Pushes; };
  TGPStructure S(Kernel.get(), 0);
  Kernel->ReleaseStructure(0, &S);
  EXPECT_EQ(Pushes, 1);
  EXPECT_EQ(Kernel->AllocStructure(0, nullptr, 0, false, nullptr), nullptr);
  EXPECT_EQ(Kernel->AllocStructure(1, nullptr, 0, false, nullptr), nullptr);  // no effects pool
}

TEST_F(KernelTest, FinishNationsSetsConditionQuietlyAndReleasesWithoutPushEvents) {
  int Pushes = 0, Conditions = 0;
  Kernel->OnPUSH = [&](TGPStructure*) { ++Pushes; };
  Kernel->OnCondition = [&](TGPKernel*, TConditionKernel) { ++Conditions; };
  TGPNation* N = Kernel->NationByKey(0);
  // An attached effect that no pool takes back must not hang the release loop.
  auto* Effects = new TListStructure();
  N->AttachedEffects = Effects;
  // The test keeps ownership, since no pool takes this effect back; the release must detach it
  // without deleting it.
  auto Spark = std::make_unique<TGPStructure>(Kernel.get(), 1);
  Effects->Add(Spark.get());
  Kernel->Selection = Spark.get();
  Kernel->FinishNations();
  // Deleted only now because FinishNations still walks the list through the nation.
  delete Effects;
  EXPECT_EQ(Kernel->Selection, nullptr);  // the paddle went with the nations
  EXPECT_EQ(Kernel->GetCondition(), TConditionKernel::Finished);
  EXPECT_EQ(Conditions, 0);
  EXPECT_EQ(Pushes, 0);
  EXPECT_EQ(Kernel->Nations->Count(), 0);
  ASSERT_TRUE(Kernel->OnPUSH);  // restored afterwards
  Kernel->SetCondition(TConditionKernel::Playing);
  EXPECT_EQ(Conditions, 1);
}

// Without a pool nothing removes the members from the list, so a loop waiting for it to shrink
// would never end. Each member is still announced once, and the test goes on owning both.
TEST_F(KernelTest, ReleaseAllEndsWhenNoPoolDetachesTheMembers) {
  TListStructure L;
  auto A = std::make_unique<TGPStructure>(Kernel.get(), 0);
  auto B = std::make_unique<TGPStructure>(Kernel.get(), 0);
  L.Add(A.get());
  L.Add(B.get());
  int Pushes = 0;
  Kernel->OnPUSH = [&](TGPStructure*) { ++Pushes; };
  L.ReleaseAll();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(Pushes, 2);
}

TEST_F(KernelTest, AConsumedKeyNeverReachesTheFocusedEdit) {
  TGPStructure Edit(Kernel.get(), 200);
  Services.EditControl = &Edit;
  Kernel->SetFocusedControl(&Edit);
  ASSERT_EQ(Kernel->FocusedControl, &Edit);
  // KeyDown passes the key by reference, so a handler consumes it by changing it. Here Q becomes
  // 266 and the edit receives nothing.
  Kernel->OnGPKeyDown = [](TGPStructure*, uint16_t& Key, TShiftState) {
    if (Key == 'Q') Key = 266;
  };
  // The text grows as nothing for Q, then A, A7, A7 again for 97, A7B, and A7 after Backspace.
  for (uint16_t Key : {uint16_t{'Q'}, uint16_t{65}, uint16_t{'7'}, uint16_t{97}, uint16_t{'B'},
                       uint16_t{8}}) {
    uint16_t K = Key;
    Kernel->KeyDown(Kernel.get(), K, 0);
  }
  EXPECT_EQ(Services.Edit, "A7");  // numeric-pad 1 (97) is ignored, Backspace took the B
  // Enter ends the editing and drops the focus instead of adding a character.
  uint16_t Enter = 13;
  Kernel->KeyDown(Kernel.get(), Enter, 0);
  EXPECT_TRUE(Services.EditEnded);
  EXPECT_EQ(Kernel->FocusedControl, nullptr);
  // The fake calls only Edit a control, so focus on this structure is refused.
  TGPStructure NotAControl(Kernel.get(), 0);
  Kernel->SetFocusedControl(&NotAControl);
  EXPECT_EQ(Kernel->FocusedControl, nullptr);
}

TEST_F(KernelTest, HoverSwitchesOnlyToWidgetsAtLeastAsDeep) {
  auto* Mouse = new TGPStructure(Kernel.get(), 1);
  Kernel->SetMouse(Mouse);
  std::vector<std::string> Events;
  TGPStructure Low(Kernel.get(), 0), High(Kernel.get(), 0);
  Low.Key = 1;
  High.Key = 2;
  Low.Name = "low";
  High.Name = "high";
  for (TGPStructure* W : {&Low, &High}) {
    W->OnGPEnter = [&](TGPStructure* S) { Events.push_back("enter " + S->Name); };
    W->OnGPExit = [&](TGPStructure* S) { Events.push_back("exit " + S->Name); };
  }
  Kernel->UpdateMouseOver(&Low);
  Kernel->UpdateMouseOver(&High);
  Kernel->UpdateMouseOver(&Low);  // shallower: ignored
  Kernel->UpdateMouseOver(&High);  // already hovered
  // The new widget is entered before the old one is left, so handlers must cope with both being
  // hovered for a moment. The return to Low adds nothing, because its depth 1 is less than 2.
  EXPECT_EQ(Events, (std::vector<std::string>{"enter low", "enter high", "exit low"}));
  Kernel->UpdateMouseOver(nullptr);
  EXPECT_EQ(Services.Hovered, nullptr);
  EXPECT_EQ(Events.size(), 3u);  // no exit event when cleared
  // The kernel starts with Options at 2; with 0 the hover is not updated at all.
  Kernel->Options = 0;
  Kernel->UpdateMouseOver(&Low);
  EXPECT_EQ(Services.Hovered, nullptr);
}

// Names are matched without regard to case, and an unknown name gives null. These calls only queue
// a command and do not carry it out, so the test reads the queue to see their effect.
TEST_F(KernelTest, FormsByNameQueueTheirCommandsAndUnknownNamesDoNothing) {
  auto* Form = new TGPStructure(Kernel.get(), 200);
  Form->Name = "Pause";
  Kernel->InsertInterface(Form);
  EXPECT_EQ(Kernel->ShowForm("nothing", nullptr, 3), nullptr);
  EXPECT_EQ(Kernel->CloseForm("nothing"), nullptr);
  Form->Visible = false;
  EXPECT_EQ(Kernel->CloseForm("pause"), Form);  // hidden: nothing to hide
  EXPECT_EQ(Kernel->Commands.EndPos, 0);
  EXPECT_EQ(Kernel->OpenForm("PAUSE", nullptr, 4), Form);
  EXPECT_EQ(Kernel->ShowForm("Pause", Kernel.get(), 3), Form);
  // Set by hand because the queued shows have not run. CloseForm queues a hide only for a visible
  // form.
  Form->Visible = true;
  Kernel->CloseForm("Pause");
  // Modal show and show take 4 words each and hide takes 2, so their first words are at 0, 4 and
  // 8.
  EXPECT_EQ(Kernel->Commands.EndPos, 4 + 4 + 2);
  EXPECT_EQ(Kernel->Commands.Words()[0], 9u);
  EXPECT_EQ(Kernel->Commands.Words()[4], 11u);
  EXPECT_EQ(Kernel->Commands.Words()[8], 10u);
}

TEST_F(KernelTest, OpeningAFormPutsTheCursorOnItUnlessTheMouseIsAlreadyThere) {
  auto* Form = new TGPStructure(Kernel.get(), 200);
  Form->Name = "Options";
  Form->SetPatternWidth(40);
  Form->SetPatternHeight(30);
  Kernel->InsertInterface(Form);
  Services.Widget = Form;
  Kernel->ViewLeft = 10;
  Kernel->ViewTop = 5;
  // The fake places the form at (100, 50) with size 40 x 30, so its right edge is 140 and its
  // bottom edge 80. The cursor therefore stays put here, and 141 is the first X outside.
  Kernel->SetMouseX(140);  // the right edge counts as inside
  Kernel->SetMouseY(80);
  Kernel->OpenForm("Options", nullptr, 4);
  EXPECT_EQ(Services.Cursor, (TPoint{-1, -1}));
  Kernel->SetMouseX(141);
  Kernel->OpenForm("Options", nullptr, 4);
  // The centre is 100 + 20 = 120 and 50 + 15 = 65; adding the view offset of 10 and 5 gives (130,
  // 70).
  EXPECT_EQ(Services.Cursor, (TPoint{130, 70}));  // the form's centre on the screen
}

// A null source does not even create the list. ARIAL then matches Arial without regard to case, so
// 2 + 2 names leave 3.
TEST_F(KernelTest, AddNamesMergesWithoutDuplicates) {
  Kernel->AddNames(nullptr);
  EXPECT_FALSE(Kernel->Names);
  plat::TStringList A;
  A.Add("Arial");
  A.Add("Times");
  Kernel->AddNames(&A);
  plat::TStringList B;
  B.Add("ARIAL");
  B.Add("Courier");
  Kernel->AddNames(&B);
  EXPECT_EQ(Kernel->Names->Count(), 3);
}

struct BoundWidget : TGPStructure, IGPFieldBinding {
  BoundWidget(TGPStructure* P, std::vector<std::string>& L) : TGPStructure(P, 200), Log(L) {}
  ~BoundWidget() override { Log.push_back("widget freed"); }
  void ClearFieldReference() override {
    Log.push_back("field unbound");
    Field = nullptr;
  }
  // A reference to the test's own list, which must outlive the widget because the destructor
  // writes to it.
  std::vector<std::string>& Log;
  TGPField* Field = nullptr;
};

// Unbinding calls ClearFieldReference on the widget, so the fields must be cleared while the
// widget still exists. The other order would call into freed memory.
TEST_F(KernelTest, ClearLevelUnbindsTheDisplayFieldsBeforeFreeingTheWidgets) {
  std::vector<std::string> Order;
  Kernel->GameInterfaces = new TListStructure();
  // Handed over to the level: ClearLevel deletes it, so W must not be used afterwards.
  auto* W = new BoundWidget(Kernel.get(), Order);
  Kernel->GameInterfaces->Add(W);
  Kernel->Data.AddField(W, TGPFieldType::ftInteger, W->Field);
  // Several pointers now lead to the level's objects, this one and Selection among them.
  // ClearLevel has to null them or they would dangle.
  FieldScore = W->Field;
  Kernel->Selection = W;
  Kernel->NationByKey(0);
  Kernel->ClearLevel();
  EXPECT_EQ(Order, (std::vector<std::string>{"field unbound", "widget freed"}));
  EXPECT_EQ(Kernel->GameInterfaces, nullptr);
  EXPECT_EQ(Kernel->Nations->Count(), 0);
  EXPECT_EQ(Kernel->Data.Count(), 0);
  EXPECT_EQ(Kernel->Selection, nullptr);
  EXPECT_EQ(FieldScore, nullptr);
}

struct MusicServices : FakeServices {
  int32_t Devices = 1;
  std::vector<std::string> Played;
  TGPMidi* CreateMusic(TMusicNotify) override { return reinterpret_cast<TGPMidi*>(this); }
  int32_t MidiOutputDevices() override { return Devices; }
  // Accepts whatever path arrives, so a false result in the test below comes from the kernel's own
  // check and not from the player.
  bool PlayMusic(TGPMidi*, const std::string& Path, bool, bool) override {
    Played.push_back(Path);
    return true;
  }
};

TEST(KernelMusic, OnlyPlainFileNamesFromTheMusicFolderArePlayed) {
  ResetKernelGuard();
  MusicServices S;
  {
    // The inner scope destroys the kernel before the guard is reset and before S, whose address it
    // holds, goes away.
    TGPKernel K(nullptr, nullptr, nullptr, &S);
    K.CreateMusic(nullptr);
    EXPECT_TRUE(K.SoundState.MusicReady);
    EXPECT_TRUE(K.PlayMusic("Theme.mid", true, false));
    // Parent steps, absolute paths, subfolders and the empty name are turned down before the
    // service is asked, which is why Played still holds one entry.
    for (const char* Bad : {"../x.mid", "/etc/passwd", "a/b.mid", "..", ""})
      EXPECT_FALSE(K.PlayMusic(Bad, true, false)) << Bad;
    ASSERT_EQ(S.Played.size(), 1u);
    EXPECT_NE(S.Played[0].find("Theme.mid"), std::string::npos);
  }
  ResetKernelGuard();
}

TEST_F(KernelTest, MusicServicesNeedAPlayer) {
  EXPECT_FALSE(Kernel->PlayMusic("a.mid", true, false));
  Kernel->CreateMusic(nullptr);  // the default services make no player
  EXPECT_FALSE(Kernel->SoundState.MusicReady);
  // Polling without a player must simply return.
  Kernel->PollMusic();
}

}  // namespace
