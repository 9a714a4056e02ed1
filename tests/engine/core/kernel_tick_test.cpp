/*
 * Drives a TGPKernel through Tick, Draw and ExecuteCommands and compares what happened with an
 * expected list of strings. The services, the forms, the nations and the kernel's callbacks write
 * to one shared log, so the order of the entries is the order in which the kernel ran its steps.
 * Tests queue commands or set a condition first, then tick, then read the log or the kernel's
 * counters. The last test uses a silent form and its own kernel instead, because writing a log
 * would itself allocate memory. The kernel guard is reset before a kernel is made and again once
 * it is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/core/nation.h"
#include "platform/clock.h"

namespace {

// Display and sound services that record calls instead of performing them. The flags let a test
// choose what the kernel is told: Restorable answers RestoreSurfaces, and ThreeD is both reported
// and changed through the 3D calls.
struct TickServices : TGPKernelServices {
  // A reference to the test's own vector, so entries made here interleave with those of forms,
  // nations and callbacks. The vector has to outlive the services.
  std::vector<std::string>& Log;
  bool Restorable = true;
  bool ThreeD = false;
  // How far each PlayWave moves Clock forward, which makes a sound look slow without waiting. It
  // has no effect while Clock is null.
  uint64_t PlayCost = 0;
  plat::FakeClock* Clock = nullptr;
  explicit TickServices(std::vector<std::string>& L) : Log(L) {}
  bool RestoreSurfaces() override { return Restorable; }
  void Flip() override { Log.push_back("flip"); }
  bool IsFormOrDescendant(TGPStructure* S) override { return S->ClassName() == "TGPForm"; }
  TWaveCollectionItem* FindWave(TGPKernel&, int32_t IDClass, int32_t Index) override {
    Log.push_back("find " + std::to_string(IDClass) + "/" + std::to_string(Index));
    // Only a non-null result matters, as it says the wave was found. The other methods here ignore
    // the item, so it is never read as a real one.
    return reinterpret_cast<TWaveCollectionItem*>(this);
  }
  void SetLooped(TWaveCollectionItem*, bool Loop) override {
    Log.push_back(std::string("looped ") + (Loop ? "on" : "off"));
  }
  void PlayWave(TWaveCollectionItem*, bool, int32_t X, int32_t Y) override {
    Log.push_back("play " + std::to_string(X) + "," + std::to_string(Y));
    // The clock moves inside the call, so a delay measured around PlayWave comes out as PlayCost.
    if (Clock) Clock->Advance(PlayCost);
  }
  bool Use3D() override { return ThreeD; }
  void SetUse3D(bool B) override { ThreeD = B; }
};

// A form whose class counts as the engine's form class.
struct FakeForm : TGPStructure {
  FakeForm(TGPStructure* P, std::string N, std::vector<std::string>& L) : TGPStructure(P, 200), Log(L) {
    Name = std::move(N);
  }
  std::string_view ClassName() const override { return "TGPForm"; }
  void Draw(bool) override { Log.push_back("draw " + Name); }
  void Move(int32_t, const TRect&, TListGPObject*) override { Log.push_back("tick " + Name); }
  void Hide() override {
    Log.push_back("hide " + Name);
    Visible = false;
  }
  // Records the call and leaves Visible as it is, whereas Hide also clears it.
  void Show(TGPStructure*, int32_t C) override { Log.push_back("show " + Name + " " + std::to_string(C)); }
  std::vector<std::string>& Log;
};

// Replaces the nation's drawing and moving with log entries and does not call the base versions,
// so no objects are needed to see when the kernel reaches the nation.
struct DrawnNation : TGPNation {
  DrawnNation(TGPKernel* K, std::vector<std::string>& L, std::string N) : TGPNation(K, 1), Log(L), Tag(std::move(N)) {}
  void Draw(bool) override { Log.push_back("draw " + Tag); }
  void Move(int32_t, const TRect&, TListGPObject*) override { Log.push_back("move " + Tag); }
  std::vector<std::string>& Log;
  std::string Tag;
};

// Builds a fresh kernel for each test and hooks its callbacks to the log. Log is declared before
// Services because Services binds a reference to it during construction.
class KernelTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKernelGuard();
    // The input and sound arguments are addresses of plain ints. They are merely non-null, and
    // nothing may read through them as real devices.
    Kernel = std::make_unique<TGPKernel>(nullptr, reinterpret_cast<plat::TDXInput*>(&InputStandIn),
                                         reinterpret_cast<TDirectSound*>(&SoundStandIn), &Services);
    Kernel->OnPollInput = [this](TGPKernel*, TDXInputStates& S) {
      // The states handed to the poll callback must arrive empty, so that input of an earlier tick
      // is not carried over.
      EXPECT_TRUE(S.Empty());
      Log.push_back("poll");
    };
    Kernel->OnGPMove = [this](TGPStructure*) { Log.push_back("moved"); };
    Kernel->OnDraw = [this](TGPStructure*) { Log.push_back("drawn"); };
    Kernel->OnGPNextLevel = [this](TGPStructure*) { Log.push_back("next level"); };
  }
  void TearDown() override {
    // The kernel goes first, while the services and the log it was given still exist, and before
    // the guard is reset.
    Kernel.reset();
    ResetKernelGuard();
  }
  std::vector<std::string> Log;
  TickServices Services{Log};
  int InputStandIn = 0;
  int SoundStandIn = 0;
  std::unique_ptr<TGPKernel> Kernel;
};

// The command is queued before the tick and still runs last, after the flip. Nations move and draw
// in the order they were made, and the moved and drawn callbacks each follow the whole group of
// nations.
TEST_F(KernelTickTest, PlayingTickRunsItsStepsInOrder) {
  new DrawnNation(Kernel.get(), Log, "bricks");
  new DrawnNation(Kernel.get(), Log, "balls");
  Kernel->SetCondition(TConditionKernel::Playing);
  Kernel->Commands.PutNextLevel();
  Kernel->Tick();
  EXPECT_EQ(Log, (std::vector<std::string>{"poll", "move bricks", "move balls", "moved",
                                           "draw bricks", "draw balls", "drawn", "flip",
                                           "next level"}));
  EXPECT_EQ(Kernel->GetPlayTicks(), 1u);
}

// A paused tick does not even poll or flip. The queued command stays, with EndPos still 1, and
// runs on the first tick after the pause ends.
TEST_F(KernelTickTest, APausedTickNeitherDrawsNorExecutes) {
  Kernel->Commands.PutNextLevel();
  Kernel->Paused = true;
  Kernel->Tick();
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Kernel->Commands.EndPos, 1);
  Kernel->Paused = false;
  Kernel->Tick();
  EXPECT_EQ(Log.back(), "next level");
}

// LifeDelay counts down from 80, so 80 ticks bring it to 0 without firing. Tick 81 finds it at 0
// and fires, and because it stays there tick 82 fires again, until a handler changes the condition
// or the delay.
TEST_F(KernelTickTest, NewLifeFiresOnTheEightyFirstWaitingTickAndKeepsFiring) {
  int Fired = 0, FiredAt = 0;
  Kernel->OnGPNewLife = [&](TGPStructure*) {
    if (Fired++ == 0) FiredAt = Kernel->LifeDelay;
  };
  Kernel->SetCondition(TConditionKernel::WaitingLife);
  Kernel->LifeDelay = 80;
  for (int I = 0; I < 80; ++I) Kernel->Tick();
  EXPECT_EQ(Fired, 0);
  Kernel->Tick();
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(FiredAt, 0);
  Kernel->Tick();
  EXPECT_EQ(Fired, 2);
  EXPECT_EQ(Kernel->GetPlayTicks(), 0u);  // the world stands still
}

// Draw is called directly, so the log holds no poll or flip. With one nation nothing is drawn
// under the form; once a second exists, the first alone appears beneath it.
TEST_F(KernelTickTest, UnderAFormOnlyTheFirstOfSeveralNationsIsDrawn) {
  auto* Menu = new FakeForm(Kernel.get(), "Menu", Log);
  Kernel->InsertInterface(Menu);
  Kernel->ActiveForm = Menu;
  Kernel->SetCondition(TConditionKernel::FormOverGame);
  new DrawnNation(Kernel.get(), Log, "bricks");
  Kernel->Draw(true);
  EXPECT_EQ(Log, (std::vector<std::string>{"draw Menu", "drawn"}));
  Log.clear();
  new DrawnNation(Kernel.get(), Log, "balls");
  Kernel->Draw(true);
  EXPECT_EQ(Log, (std::vector<std::string>{"draw bricks", "draw Menu", "drawn"}));
}

// Moving skips the invisible form, but drawing still calls its Draw, so a form has to heed Visible
// itself. The active form is moved to the end of each of the two drawing passes: Back, Hidden,
// Front. The nation neither moves nor draws in this condition.
TEST_F(KernelTickTest, InterfaceOnlyDrawsFormsTwiceWithTheActiveOneLastAndTicksThem) {
  auto* Back = new FakeForm(Kernel.get(), "Back", Log);
  auto* Front = new FakeForm(Kernel.get(), "Front", Log);
  auto* Hidden = new FakeForm(Kernel.get(), "Hidden", Log);
  Hidden->Visible = false;
  // Front goes in first although it was made second, which shows that forms tick in the order of
  // insertion and not of construction.
  for (TGPStructure* F : {static_cast<TGPStructure*>(Front), static_cast<TGPStructure*>(Back),
                          static_cast<TGPStructure*>(Hidden)})
    Kernel->InsertInterface(F);
  Kernel->ActiveForm = Front;
  new DrawnNation(Kernel.get(), Log, "bricks");
  Kernel->Tick();
  EXPECT_EQ(Log, (std::vector<std::string>{"poll", "tick Front", "tick Back", "draw Back",
                                           "draw Hidden", "draw Front", "draw Back",
                                           "draw Hidden", "draw Front", "drawn", "flip"}));
  // The flag raised around form drawing must be down again when the tick ends.
  EXPECT_FALSE(DrawingForms);
}

// When RestoreSurfaces returns false, both the drawing and the drawn callback are left out, while
// Flip is still called.
TEST_F(KernelTickTest, ALostSurfaceSkipsDrawingButStillPresents) {
  Services.Restorable = false;
  Kernel->Tick();
  EXPECT_EQ(Log, (std::vector<std::string>{"poll", "flip"}));
}

// Each tick moves the clock reference, but only a playing tick adds the time since it. The 500
// before play and the 1000 under a form are therefore dropped: 30 + 22 = 52, then 52 + 10 = 62.
TEST_F(KernelTickTest, PlayTimeCountsOnlyWhilePlaying) {
  plat::FakeClock Clock(1000);
  plat::ScopedClock Use(Clock);
  Kernel->Tick();  // interface only: moves the clock reference
  Clock.Advance(500);
  // Without this tick the reference would stay at 1000 and the first playing tick would add 530
  // instead of 30.
  Kernel->Tick();
  Kernel->SetCondition(TConditionKernel::Playing);
  Clock.Advance(30);
  Kernel->Tick();
  Clock.Advance(22);
  Kernel->Tick();
  EXPECT_EQ(Kernel->GetPlayTime(), 52u);
  Kernel->SetCondition(TConditionKernel::FormOverGame);
  Clock.Advance(1000);
  Kernel->Tick();
  Kernel->SetCondition(TConditionKernel::Playing);
  Clock.Advance(10);
  Kernel->Tick();
  EXPECT_EQ(Kernel->GetPlayTime(), 62u);
}

// The handler adds a command while the queue is being worked through. It must wait for the next
// tick, otherwise a handler that queues itself again could keep one tick going forever.
TEST_F(KernelTickTest, ACommandQueuedDuringExecutionRunsOnTheNextTick) {
  auto* Form = new FakeForm(Kernel.get(), "Dialog", Log);
  Kernel->InsertInterface(Form);
  Kernel->OnGPNextLevel = [&](TGPStructure*) {
    Log.push_back("next level");
    Kernel->Commands.PutShow(Form, nullptr, 3);
  };
  Kernel->Commands.PutNextLevel();
  Kernel->Tick();
  EXPECT_EQ(Log.back(), "next level");
  Log.clear();
  Kernel->Tick();
  EXPECT_EQ(Log.back(), "show Dialog 3");
}

// The exception is caught around the single command and reported to OnEventLog, so the command
// queued behind it still runs and sets the condition to Finished.
TEST_F(KernelTickTest, AFailingCommandIsLoggedOnceAndTheOthersOfTheTickStillRun) {
  std::vector<std::string> Logged;
  Kernel->OnEventLog = [&](TGPKernel*, const std::string& Name, const std::string& Msg) {
    Logged.push_back(Name + ": " + Msg);
  };
  Kernel->OnGPNextLevel = [](TGPStructure*) { throw std::runtime_error("rules failed"); };
  Kernel->Commands.PutNextLevel();
  Kernel->Commands.PutFinishNations();
  EXPECT_NO_THROW(Kernel->Tick());
  EXPECT_EQ(Logged, std::vector<std::string>{"ExecuteCommand: rules failed"});
  EXPECT_EQ(Kernel->GetCondition(), TConditionKernel::Finished) << "the level end after it still ran";
  // The throw must not leave the queue marked as busy or holding old records; both are checked
  // after the tick.
  EXPECT_FALSE(Kernel->Commands.Busy);
  EXPECT_EQ(Kernel->Commands.EndPos, 0);
}

// A widget that cannot be drawn (its image cannot be made), as an oversized one of a display
// script once raised on every frame.
struct FailingForm : FakeForm {
  using FakeForm::FakeForm;
  void Draw(bool) override { throw std::runtime_error("Surface cannot be made"); }
};

// The form throws on each of three ticks. The error ends the drawing step alone, so the flip and
// the queued command follow, and the message is reported for the first failure and not repeated.
TEST_F(KernelTickTest, ADrawStepThatRaisesStillFlipsAndRunsTheCommandsAndIsLoggedOnce) {
  std::vector<std::string> Logged;
  Kernel->OnEventLog = [&](TGPKernel*, const std::string& Name, const std::string& Msg) {
    Logged.push_back(Name + ": " + Msg);
  };
  auto* Form = new FailingForm(Kernel.get(), "Broken", Log);
  Kernel->InsertInterface(Form);
  Kernel->ActiveForm = Form;
  Kernel->SetCondition(TConditionKernel::InterfaceOnly);
  for (int32_t I = 0; I < 3; ++I) {
    // Cleared each round, so that a flip or command of an earlier tick cannot satisfy the checks
    // below.
    Log.clear();
    Kernel->Commands.PutNextLevel();
    EXPECT_NO_THROW(Kernel->Tick());
    EXPECT_NE(std::find(Log.begin(), Log.end(), "flip"), Log.end()) << "tick " << I;
    EXPECT_EQ(Log.back(), "next level") << "tick " << I;
  }
  EXPECT_EQ(Logged, std::vector<std::string>{"Draw: Surface cannot be made"}) << "once, not every tick";
}

// The level change runs first and invalidates the objects named by the records behind it. Hiding
// the form is skipped, the one-shot sound falls back to the emitter's class 20, and the looping
// sound is dropped because it needs a live emitter. A sound queued without an emitter is looked up
// under class -1.
TEST_F(KernelTickTest, RecordsNamingObjectsReleasedByTheLevelChangeAreSkipped) {
  auto* Form = new FakeForm(Kernel.get(), "Stats", Log);
  Kernel->InsertInterface(Form);
  auto Emitter = std::make_unique<TGPStructure>(Kernel.get(), 20);
  // Waves are looked up through the services, which never open the registry, so an int's address
  // is enough.
  Kernel->SoundRegistry = reinterpret_cast<TDXRegisterSound*>(&SoundStandIn);
  Kernel->OnGPNextLevel = [&](TGPStructure*) {
    Log.push_back("next level");
    // Taken out of the kernel before it is deleted, so that the kernel does not keep a pointer to
    // freed memory.
    Kernel->RemoveChild(Form);
    delete Form;
    Emitter->RenewHandle();  // back in its pool
  };
  Kernel->Commands.PutNextLevel();
  Kernel->Commands.PutHide(Form);
  Kernel->Commands.PutSound(3, Emitter.get(), 10, 20, 0, 0, 0);  // one-shot: the class's sound
  Kernel->Commands.PutSound(5, Emitter.get(), 10, 20, 0, 1, 1);  // looping: dropped
  Kernel->Commands.PutSound(4, nullptr, 10, 20, 0, 0, 0);
  Kernel->Tick();
  // The tick's poll, draw and flip entries come earlier in the log, so just the last five are
  // compared.
  EXPECT_EQ(std::vector<std::string>(Log.end() - 5, Log.end()),
            (std::vector<std::string>{"next level", "find 20/3", "play 10,20", "find -1/4",
                                      "play 10,20"}));
  // Neither the one-shot sound nor the dropped loop may attach itself to the emitter.
  EXPECT_EQ(Emitter->EmitterSound, nullptr);
}

// The last two arguments of PutSound decide the outcome. With 1, 0 the wave is found and its loop
// switched off without playing; with 1, 1 it is played at 5,6 and the emitter keeps hold of it.
TEST_F(KernelTickTest, LoopingSoundWithoutRestartOnlyStopsTheLoop) {
  Kernel->SoundRegistry = reinterpret_cast<TDXRegisterSound*>(&SoundStandIn);
  TGPStructure Emitter(Kernel.get(), 20);
  Kernel->Commands.PutSound(2, &Emitter, 0, 0, 0, 1, 0);
  Kernel->Commands.PutSound(2, &Emitter, 5, 6, 0, 1, 1);
  // Runs the queue without a tick, so the log contains sound calls alone.
  Kernel->ExecuteCommands();
  EXPECT_EQ(Log, (std::vector<std::string>{"find 20/2", "looped off", "find 20/2", "play 5,6"}));
  EXPECT_NE(Emitter.EmitterSound, nullptr);
}

// Each sound takes 131 on the clock, which the kernel treats as too slow. The first one turns 3D
// off, the second finds 3D already off and disables sound, and the third adds no message.
TEST_F(KernelTickTest, SlowSoundsSwitchThreeDThenEffectsOff) {
  plat::FakeClock Clock(0);
  plat::ScopedClock Use(Clock);
  Services.Clock = &Clock;
  Services.PlayCost = 131;
  Services.ThreeD = true;
  Kernel->SoundRegistry = reinterpret_cast<TDXRegisterSound*>(&SoundStandIn);
  std::vector<std::string> Messages;
  Kernel->OnEventLog = [&](TGPKernel*, const std::string& Name, const std::string& Msg) {
    Messages.push_back(Name + ": " + Msg);
  };
  for (int I = 0; I < 3; ++I) Kernel->Commands.PutSound(1, nullptr, 0, 0, 0, 0, 0);
  Kernel->ExecuteCommands();
  EXPECT_EQ(Messages, (std::vector<std::string>{
                          "TGP_CMD0: 3D Sound is disabled. Sound processing delay is 131.",
                          "TGP_CMD0: Attempt to disable sound. Processing delay is 131."}));
  EXPECT_FALSE(Services.ThreeD);
  EXPECT_FALSE(Kernel->SoundState.SoundEnabled);
}

}  // namespace

#include "engine/core/support/allocation_counter.h"

namespace {

// Counts as a form by its class name but writes no log, since building log strings would be
// counted as allocations of the tick.
struct QuietForm : TGPStructure {
  QuietForm(TGPStructure* P, std::string N) : TGPStructure(P, 200) { Name = std::move(N); }
  std::string_view ClassName() const override { return "TGPForm"; }
};

// Repeats the same step in three conditions and demands that no memory is allocated after a short
// warm-up. The inner block destroys the kernel before the guard is reset.
TEST(KernelSteadyState, TicksAllocateNothingOnceWarm) {
  ResetKernelGuard();
  TGPKernelServices Services;  // the neutral display: it draws and presents nothing
  int SoundStandIn = 0;
  {
    TGPKernel Kernel(nullptr, nullptr, reinterpret_cast<TDirectSound*>(&SoundStandIn), &Services);
    Kernel.NationByKey(0);
    Kernel.NationByKey(4);
    auto* Menu = new QuietForm(&Kernel, "Menu");
    Kernel.InsertInterface(Menu);
    Kernel.ActiveForm = Menu;
    int Moves = 0, Draws = 0;
    Kernel.OnGPMove = [&](TGPStructure*) { ++Moves; };
    // Queues another command while commands are running, so that path is covered by the allocation
    // count too.
    Kernel.OnGPNextLevel = [&](TGPStructure*) { Kernel.Commands.PutShow(Menu, nullptr, 3); };
    Kernel.OnDraw = [&](TGPStructure*) { ++Draws; };
    for (TConditionKernel C : {TConditionKernel::Playing, TConditionKernel::InterfaceOnly,
                               TConditionKernel::FormOverGame}) {
      Kernel.SetCondition(C);
      auto Step = [&] {
        Kernel.Commands.PutNextLevel();
        Kernel.Commands.PutHide(Menu);
        Kernel.Tick();
      };
      // Five steps outside the count let queues and lists grow to their working size. Each
      // condition gets its own warm-up because it takes a different path through the tick.
      for (int I = 0; I < 5; ++I) Step();
      AllocationCounter Counter;
      for (int I = 0; I < 100; ++I) Step();
      EXPECT_EQ(Counter.Count(), 0) << static_cast<int>(C);
    }
    // Three conditions of 5 + 100 steps make 315 ticks, and drawing happens in all of them. Moves
    // rises during Playing alone, hence exactly 105.
    EXPECT_GT(Draws, 300);
    EXPECT_EQ(Moves, 105);
  }
  ResetKernelGuard();
}

}  // namespace
