// Scripts in play: objects load theirs with the class, a ball striking a brick makes the
// brick's collision script queue its sound, which the command queue plays at the end of the
// tick; broken scripts are logged and stopped; the default content's scripts all load and run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/behaviour_helpers.h"
#include "engine/resources/class_lists.h"
#include "platform/files.h"
#include "tests/engine/core/script_test_support.h"

namespace {

using namespace script_test;

// The brick script of the default content, written out in words.
std::string BrickScript(int32_t Splinter) {
  // Variables 0 to 3 are the built-in ones (kSelf to kMap), so the first variable a script
  // declares gets number 4. The tests below read Variables[4] for the same reason.
  const int32_t Burst = 4;
  // The creation section puts an object of class 5 into BURST. In the collision and carrion
  // sections the first literal after {7, 5, kSelf} is the sound number: 1 for a hit, 0 for the
  // break. The carrion section copies the brick's X and Y to BURST, gives it a life of 16, and
  // ends by throwing two objects of class Splinter.
  return Cpc({
      {kVar, Cat({{1111}, Str("BURST"), {6}})},
      {kCreate, {6, 1, Burst, kMap, 5}},
      {kCollision, Cat({{7, 5, kSelf}, Lit(1), Lit(0), Lit(1)})},
      {kCarrion, Cat({{6, 2, Burst}, Lit(2), Prop(kSelf, "X"), {6, 2, Burst}, Lit(3), Prop(kSelf, "Y"), {6, 2, Burst},
                      Lit(7), Lit(16), {6, 2, Burst}, Lit(6), Lit(1), {7, 5, kSelf}, Lit(0), Lit(0), Lit(1), {7, 3, kSelf},
                      Lit(2), Lit(Splinter), Lit(-1)})},
  });
}

// Each test gets a fresh world that is already playing, with a ball class in nation 4 and the
// splinter class in nation 6. Bricks are defined in the tests, because their scripts differ.
class ScriptWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Capturing starts before any class or object exists, so the tests can count log lines
    // exactly, including those written while a script loads.
    W.CaptureLog();
    W.DefineClass(4, test_world::BallShape(62));
    W.DefineClass(6, test_world::CapsuleShape(157));
    W.Play();
  }
  TGPObject* BallAt(int32_t X, int32_t Y, int32_t Heading) {
    TGPObject* B = W.Spawn(4, 62, X, Y);
    EXPECT_NE(B, nullptr);
    B->SetDGCDirection(Heading);
    B->SetDGCSpeed(4.0);
    return B;
  }
  // A ball from below that strikes the brick within two ticks.
  void Strike(TGPObject* Brick) {
    // Y grows downward and heading 192 points up. For a brick at 200, 100 the ball starts at 208,
    // 118 and flies into its lower edge.
    TGPObject* B = BallAt(Brick->GetX() + 8, Brick->GetY() + 18, 192);
    W.Tick(2);
    // With the ball gone, later ticks cannot bring a second hit, so one strike stands for one run
    // of the collision section.
    W.K->ReleaseStructure(2, B);
  }
  TScriptWorld W;
};

TEST_F(ScriptWorldTest, ABallStrikingABrickPlaysTheBricksCollisionSound) {
  W.SetScripts({{"Brick_Red", BrickScript(157)}});
  W.DefineClass(0, test_world::BrickShape(12), "Brick_Red");
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  ASSERT_NE(Brick, nullptr);
  ASSERT_NE(ScriptOf(Brick), nullptr);
  EXPECT_TRUE(ScriptOf(Brick)->Code.Started);
  EXPECT_EQ(ScriptOf(Brick)->Code.Variables[4].IDClass, 5);  // the creation section ran

  Strike(Brick);
  ASSERT_TRUE(Brick->Vibration.VibrationActive);  // the hit happened
  ASSERT_EQ(W.Services.Played.size(), 1u);
  const TPlayed& P = W.Services.Played[0];
  EXPECT_EQ(P.IDClass, 12);
  EXPECT_EQ(P.Index, 1);
  // The object's position is its corner, while its sound is placed at its centre, hence the added
  // half sizes.
  EXPECT_EQ(P.X, 200 + Brick->HalfWidth);
  EXPECT_EQ(P.Y, 100 + Brick->HalfHeight);
  EXPECT_FALSE(P.Loop);
  EXPECT_TRUE(W.Log().empty());
}

TEST_F(ScriptWorldTest, ABrokenBrickBurstsSoundsAndThrowsSplinters) {
  W.SetScripts({{"Brick_Red", BrickScript(157)}});
  W.DefineClass(0, test_world::BrickShape(12), "Brick_Red");
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  // The carrion section runs inside this call: the splinters, the burst and the queued sound are
  // all checked before the next tick.
  Brick->SetDead(true);
  EXPECT_TRUE(Brick->IsPooled());
  EXPECT_EQ(W.K->NationByKey(6)->NationObjects.Count(), 2);
  // The variable holds a handle, not a pointer, so it has to be resolved. The pooled brick still
  // keeps its script, which is why the handle can be read here.
  auto* Burst = dynamic_cast<TGPPhantom*>(ScriptOf(Brick)->Code.Resolve(ScriptOf(Brick)->Code.Variables[4].Data));
  ASSERT_NE(Burst, nullptr);
  EXPECT_EQ(Burst->GetX(), 200);
  EXPECT_EQ(Burst->GetY(), 100);
  EXPECT_EQ(Burst->TimeLife, 16);
  EXPECT_GE(W.Map->AttachedEffects->IndexOf(Burst), 0);
  // The break sound is queued while the brick still is itself.
  const std::vector<TQueuedSound> Q = QueuedSounds(W.K->Commands);
  ASSERT_EQ(Q.size(), 1u);
  EXPECT_EQ(LowHalf(Q[0].SoundWord), 0);
  EXPECT_EQ(Q[0].X, 200 + Brick->HalfWidth);
  // It plays at the end of the tick, from the brick's class's list, though the brick is gone.
  W.Tick();
  ASSERT_EQ(W.Services.Played.size(), 1u);
  EXPECT_EQ(W.Services.Played[0].IDClass, 12);
  EXPECT_EQ(W.Services.Played[0].Index, 0);
}

TEST_F(ScriptWorldTest, ABrickTakenAgainFromThePoolStillSoundsAsItself) {
  W.SetScripts({{"Brick_Red", BrickScript(157)}});
  W.DefineClass(0, test_world::BrickShape(12), "Brick_Red");
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  W.K->ReleaseStructure(2, Brick);
  TGPObject* Again = W.Spawn(0, 12, 300, 200);
  ASSERT_EQ(Again, Brick);  // the pool gave it back, with its script and a new handle
  Strike(Again);
  ASSERT_EQ(W.Services.Played.size(), 1u);
  // The sound follows the new place: 300 plus half the width, not the 200 of the brick's first
  // life.
  EXPECT_EQ(W.Services.Played[0].X, 300 + Again->HalfWidth);
}

TEST_F(ScriptWorldTest, ABrokenSectionIsLoggedOnceAndStopped) {
  // The script declares no variables, so number 42 lies outside the list and the collision section
  // fails on it. The birth section is sound and asks for sound 9.
  W.SetScripts({{"Bad", Cpc({{kCollision, Cat({{7, 5, 42}, Lit(1), Lit(0), Lit(1)})}, {kBirth, Cat({{7, 5, kSelf}, Lit(9), Lit(0), Lit(1)})}})}});
  W.DefineClass(0, test_world::BrickShape(12), "Bad");
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  Strike(Brick);
  // Clears the mark left by the first hit, so the second ball meets the brick in the same state. A
  // single log line then shows that the stopped section was not tried again.
  Brick->Vibration.VibrationActive = false;
  Strike(Brick);
  ASSERT_EQ(W.Log().size(), 1u);
  EXPECT_EQ(W.Log()[0],
            "TGPCode: Script \"Bad.cpc\" of class 12: ONCOLLISION stopped: EListError List index out of bounds (42)");
  // The other sections still run.
  Brick->DoBirth();
  W.Tick();
  ASSERT_EQ(W.Services.Played.size(), 1u);
  EXPECT_EQ(W.Services.Played[0].Index, 9);
}

TEST_F(ScriptWorldTest, AScriptThatDoesNotLoadLeavesTheObjectWithoutOne) {
  // The whole "Short" file would be 24 bytes: signature, section count, section number, word count
  // and two words, four bytes each. Cutting it to 20 loses the last word.
  W.SetScripts({{"Bad", "_CPX"}, {"Short", Cpc({{kCollision, {1, 2}}}).substr(0, 20)}});
  W.DefineClass(0, test_world::BrickShape(12), "Bad");
  W.DefineClass(0, test_world::BrickShape(13), "Short");
  W.DefineClass(0, test_world::BrickShape(14), "Missing");
  TGPObject* Bad = W.Spawn(0, 12, 100, 100);
  TGPObject* Short = W.Spawn(0, 13, 200, 100);
  TGPObject* Missing = W.Spawn(0, 14, 300, 100);
  ASSERT_NE(Bad, nullptr);
  ASSERT_NE(Short, nullptr);
  ASSERT_NE(Missing, nullptr);
  EXPECT_EQ(ScriptOf(Bad), nullptr);
  EXPECT_EQ(ScriptOf(Short), nullptr);
  // Missing from the archive: an empty script.
  ASSERT_NE(ScriptOf(Missing), nullptr);
  EXPECT_TRUE(ScriptOf(Missing)->Code.Sections.empty());
  // Three classes but two lines: a script missing from the archive is not logged as an error.
  ASSERT_EQ(W.Log().size(), 2u);
  EXPECT_EQ(W.Log()[0],
            "TGPCode: Script \"Bad.cpc\" of class 12: not loaded: Exception TGPCode.LoadFromFile (Signature - Erroe)");
  EXPECT_NE(W.Log()[1].find("(Truncated)"), std::string::npos);
  Strike(Bad);
  EXPECT_TRUE(W.Services.Played.empty());
}

TEST_F(ScriptWorldTest, AnErrorOfTheWorldIsLoggedButTheSectionStays) {
  // A sound placed beyond the 16-bit range of the queue's record.
  W.SetScripts({{"Far", Cpc({{kBirth, Cat({{7, 5, kSelf}, Lit(3), Lit(0), Lit(1)})}})}});
  W.DefineClass(0, test_world::BrickShape(12), "Far");
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  // 32760 itself still fits in 16 bits, but the sound is placed half a brick further right, past
  // 32767.
  Brick->FixedX = 32760 << 16;
  Brick->DoBirth();
  ASSERT_EQ(W.Log().size(), 1u);
  EXPECT_NE(W.Log()[0].find("ONBIRTH failed: ERangeError"), std::string::npos) << W.Log()[0];
  Brick->SetX(200);
  Brick->DoBirth();
  // The same section runs again once the position is valid, unlike one stopped by an EListError.
  EXPECT_EQ(QueuedSounds(W.K->Commands).size(), 1u);
}

TEST_F(ScriptWorldTest, ABrokenStartUpIsLoggedAndTheEventsStillRun) {
  // Variable 50 does not exist, so creation fails at its first instruction. The object keeps its
  // script all the same.
  W.SetScripts({{"Odd", Cpc({{kCreate, {6, 1, 50, kMap, 5}}, {kCollision, Cat({{7, 5, kSelf}, Lit(3), Lit(0), Lit(1)})}})}});
  W.DefineClass(0, test_world::BrickShape(12), "Odd");
  TGPObject* Brick = W.Spawn(0, 12, 200, 100);
  ASSERT_NE(ScriptOf(Brick), nullptr);
  ASSERT_EQ(W.Log().size(), 1u);
  EXPECT_EQ(W.Log()[0],
            "TGPCode: Script \"Odd.cpc\" of class 12: start-up stopped: EListError List index out of bounds (50)");
  Strike(Brick);
  ASSERT_EQ(W.Services.Played.size(), 1u);
  EXPECT_EQ(W.Services.Played[0].Index, 3);
}

TEST_F(ScriptWorldTest, ALooseScriptNeedsAPlainFileName) {
  W.DefineClass(0, test_world::BrickShape(12), "..\\..\\secret");
  TGPObject* Brick = W.Spawn(0, 12, 100, 100);
  ASSERT_NE(Brick, nullptr);
  EXPECT_EQ(ScriptOf(Brick), nullptr);
  ASSERT_EQ(W.Log().size(), 1u);
  EXPECT_NE(W.Log()[0].find("not a plain file name"), std::string::npos);
}

// ---- the default content ----

std::string ContentClassArchive() {
  const char* Bin = std::getenv("ZV_BIN_DIR");
  return std::string(Bin != nullptr ? Bin : "bin") + "/Resource/Zarvelune.cls";
}

TEST_F(ScriptWorldTest, TheDefaultContentsScriptsAllLoadAndRun) {
  if (!plat::FileExists(ContentClassArchive())) GTEST_SKIP() << "no built content at " << ContentClassArchive();
  TGPResource Archive(ContentClassArchive(), plat::fmOpenRead);
  ASSERT_EQ(Archive.Status, 0);
  W.K->ClassArchive = &Archive;
  for (int32_t C = 157; C <= 161; ++C) W.DefineClass(6, test_world::CapsuleShape(C));
  // This brick has no script of its own, so only the code loaded by hand in the loop acts on it.
  W.DefineClass(0, test_world::BrickShape(12));
  TGPHashCollection* Group = Archive.GetGroup("Code_Unit");
  ASSERT_NE(Group, nullptr);
  ASSERT_EQ(Group->ItemCount(), 12);

  struct TExpect {
    const char* Name;
    int32_t Section;
    std::vector<int32_t> Sounds;
  };
  // Only the pairs listed here have their sounds compared, in queue order. Every other section
  // merely has to run without throwing.
  const TExpect Expected[] = {
      {"Brick_Red", kCollision, {1}},   {"Brick_Red", kCarrion, {0}},    {"Brick_Gold", kCollision, {4}},
      {"Brick_Glass", kCarrion, {3}},   {"Brick_Metal", kCollision, {2}}, {"Special", kBirth, {2}},
      {"Capsule_Good", kCollision, {2}}, {"Capsule_Bad", kCollision, {3}}, {"Paddle", kCarrion, {74}},
      {"Shot", kBirth, {0}},
  };
  for (int32_t I = 0; I < Group->ItemCount(); ++I) {
    const std::string Name = Group->Item(I).Name();
    SCOPED_TRACE(Name);
    TGPObject* Obj = W.Spawn(0, 12, 200, 100);
    ASSERT_NE(Obj, nullptr);
    TGPCode Code(Obj, W.K);
    ASSERT_NO_THROW(Code.LoadFromFile(W.K, ResourceDirs().ResourceDir + Name + ".cpc"));
    EXPECT_FALSE(Code.Sections.empty());
    // Start-up has to come first, since later sections use the objects it puts into the variables.
    // The loop therefore begins after kCreate.
    ASSERT_NO_THROW(Code.RunStartup());
    for (int32_t S = kCreate + 1; S <= ScriptSectionCount; ++S) {
      // No tick runs in this loop to play the queue, so sounds of the previous section would
      // otherwise be counted with this one's.
      W.K->Commands.Clear();
      ASSERT_NO_THROW(Code.ExecuteCodeLine(Code.GetSection(S))) << SectionName(S);
      for (const TExpect& E : Expected) {
        if (Name != E.Name || S != E.Section) continue;
        const std::vector<TQueuedSound> Q = QueuedSounds(W.K->Commands);
        ASSERT_EQ(Q.size(), E.Sounds.size()) << SectionName(S);
        for (size_t K = 0; K < Q.size(); ++K) {
          EXPECT_EQ(LowHalf(Q[K].SoundWord), E.Sounds[K]);
          EXPECT_EQ(Q[K].Emitter, Obj);
        }
      }
    }
    W.K->ReleaseStructure(2, Obj);
  }
  EXPECT_TRUE(W.Log().empty());
  // The kernel holds a plain pointer to the local archive and outlives it, so the pointer is
  // dropped before the archive is destroyed.
  W.K->ClassArchive = nullptr;
}

}  // namespace
