/*
 * Checks how a class and a sound number become a loaded sound. The base of the class's group is
 * added to the number, the resulting position picks a name from the wave list, and the archive
 * entry of that name is loaded and kept under the position. The kernel supplies the archives,
 * takes the sound state flags and log lines, and runs queued sounds when its commands are
 * executed. A second fixture reads the list from a folder on disk and needs no sound device.
 */
#include "engine/resources/sound_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/core/kernel.h"
#include "engine/media/sound_services.h"
#include "engine/media/support/wave_file.h"
#include "engine/resources/archive.h"
#include "engine/resources/binary_io.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/slides.h"
#include "engine/resources/utils.h"
#include "platform/audio.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// Sixty wave positions named "w0".."w59"; position k holds k + 1 sample frames, so the
// loaded buffer tells which entry it came from.
std::string WaveListEntry(const std::array<int32_t, 7>& bases, int names = 60) {
  // The layout is seven bases, one per class group, then the names as one long string with a CR LF
  // after each. Fewer names give a list that ends early, such as the one-name list used for the
  // broken sound.
  plat::TMemoryStream s;
  for (int32_t b : bases) le::WriteInt32(s, b);
  std::string text;
  for (int i = 0; i < names; ++i) text += "w" + std::to_string(i) + "\r\n";
  le::WriteLongString(s, text);
  return s.Data();
}

// Builds an archive in memory with its waves under "Wav", numbered from 0 after the prefix. An
// empty listWave leaves the "ListWave" entry out altogether, which is how a test gets an archive
// without a list. The extra frames lengthen each wave, so two archives with the same names can be
// told apart.
std::unique_ptr<TGPResource> Archive(const std::string& listWave, int waves,
                                     const std::string& prefix = "w", size_t extraFrames = 0) {
  TGPResourceBuilder b;
  if (!listWave.empty()) b.AddEntry("Strings", "ListWave", listWave);
  // A frame is two bytes, the size Frames divides by: i = 43 gives 2 * 44 = 88 bytes, which Frames
  // reports as 44.
  for (int i = 0; i < waves; ++i)
    b.AddEntry("Wav", prefix + std::to_string(i), testwave::Pcm(2 * (i + 1 + extraFrames)));
  return std::make_unique<TGPResource>(std::make_unique<plat::TMemoryStream>(b.WriteToBytes()),
                                       plat::fmOpenRead);
}

size_t Frames(TWaveCollectionItem* item) { return item->Buffer->Buffer()->Bytes() / 2; }

// Gives each test a device, a kernel and a registry of its own. This registry is not the one in
// kernel->SoundRegistry, so tests can ask it for waves directly, without the command queue.
class SoundRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a device the constructor throws and the test is skipped. The kernel and the registry
    // then stay null, and the resets in TearDown do nothing for them.
    try {
      sound = std::make_unique<TDirectSound>(nullptr, DSSCL_NORMAL, 16);
    } catch (const EDirectSoundError&) {
      GTEST_SKIP() << "no sound device";
    }
    // The point 400, 300 becomes the origin, x is scaled by 0.0075 and y by -0.01, which flips it.
    // The queue test relies on this: 800, 0 lands at (800 - 400) * 0.0075 = 3 and (0 - 300) *
    // -0.01 = 3.
    sound->Set3DMapping(400, 300, 0.0075, -0.01, 0.0, 0);
    ResetKernelGuard();  // one kernel per run; each test makes its own
    services = std::make_unique<TSoundKernelServices>(sound.get());
    kernel = std::make_unique<TGPKernel>(nullptr, nullptr, sound.get(), services.get());
    kernel->OnEventLog = [this](TGPKernel*, const std::string& name, const std::string& msg) {
      log.push_back(name + ": " + msg);
    };
    registry = std::make_unique<TDXRegisterSound>(sound.get());
    registry->OnMapWaveId = [](TDXRegisterSound* r, int32_t c, int32_t n) {
      return r->MapByClassGroup(c, n);
    };
    // Group 0 starts at 20, group 1 at 40, group 4 at 10 and the others at 0. The names expected
    // in the tests follow from these bases.
    main = Archive(WaveListEntry({20, 40, 0, 0, 10, 0, 0}), 60);
    kernel->MainArchive = main.get();
  }
  void TearDown() override {
    // Reverse order of creation: the registry, the kernel and the services were handed raw
    // pointers to the objects below them, so the device has to go last.
    registry.reset();
    kernel.reset();
    services.reset();
    sound.reset();
  }
  std::unique_ptr<TDirectSound> sound;
  std::unique_ptr<TSoundKernelServices> services;
  std::unique_ptr<TGPKernel> kernel;
  std::unique_ptr<TDXRegisterSound> registry;
  std::unique_ptr<TGPResource> main;
  std::vector<std::string> log;
};

TEST_F(SoundRegistryTest, ClassGroupsAddTheirBaseToTheSoundNumber) {
  registry->LoadWaveList(main.get());
  ASSERT_TRUE(registry->Enabled);
  EXPECT_EQ(registry->WaveBases[1], 40);
  EXPECT_EQ(registry->WaveNames.Count(), 60);

  // Class 20 is in group 1, so number 3 becomes position 40 + 3 = 43. The item is named after the
  // position, while its buffer keeps the entry name w43, whose wave has 44 frames.
  TWaveCollectionItem* brick = registry->GetWave(20, 3, kernel.get());
  ASSERT_NE(brick, nullptr);
  EXPECT_EQ(brick->Name, "43");
  EXPECT_EQ(brick->Buffer->EntryName, "w43");
  EXPECT_EQ(Frames(brick), 44u);
  // Another class of the same group with the same number: the same sound, loaded once and
  // found again without the archive.
  kernel->MainArchive = nullptr;
  EXPECT_EQ(registry->GetWave(131, 3, kernel.get()), brick);
  EXPECT_EQ(registry->GetCount(), 1);
  kernel->MainArchive = main.get();
  // Balls 63 and 69 share group 4.
  TWaveCollectionItem* ball = registry->GetWave(63, 2, kernel.get());
  ASSERT_NE(ball, nullptr);
  // Group 4 starts at 10, so number 2 becomes position 12.
  EXPECT_EQ(ball->Name, "12");
  EXPECT_EQ(registry->GetWave(69, 2, kernel.get()), ball);
  // A class outside every group keeps its number.
  TWaveCollectionItem* other = registry->GetWave(160, 5, kernel.get());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Name, "5");
}

// A class outside the groups gives -1. The cases include the edges: 156 is in group 1 but 157 in
// none, and 199 is in none but 200 in group 6.
TEST(SoundRegistryGroups, EveryClassFallsInItsGroup) {
  struct Case {
    int32_t cls;
    int32_t group;
  };
  const Case cases[] = {{1, 0},   {2, 0},   {12, 1},   {31, 1},   {90, 1},  {112, 1},
                        {119, 1}, {156, 1}, {3, 2},    {68, 2},   {111, 2}, {11, 3},
                        {61, 3},  {130, 3}, {62, 4},   {69, 4},   {4, 5},   {70, 5},
                        {200, 6}, {0, -1},  {157, -1}, {166, -1}, {199, -1}};
  for (const Case c : cases) EXPECT_EQ(TDXRegisterSound::ClassGroup(c.cls), c.group) << c.cls;
}

TEST_F(SoundRegistryTest, NewSoundsTakeTheRegistryVolume) {
  registry->LoadWaveList(main.get());
  // The volume is set before the sound exists, so GetWave has to pass it on to the buffer it
  // loads.
  registry->SetVolume(-700);
  TWaveCollectionItem* s = registry->GetWave(160, 1, kernel.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Buffer->Buffer()->Volume(), -700);
}

TEST_F(SoundRegistryTest, TheClassArchiveComesFirst) {
  registry->LoadWaveList(main.get());
  // Same names as the main archive, but each wave is 1000 frames longer. Position 7 holds 7 + 1 +
  // 1000 = 1008 frames here and 8 in the main archive, so the length shows which one answered.
  auto classArchive = Archive("", 60, "w", 1000);
  kernel->ClassArchive = classArchive.get();
  TWaveCollectionItem* s = registry->GetWave(160, 7, kernel.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Frames(s), 1008u);
  kernel->ClassArchive = nullptr;
  // A class archive without the entry gives nothing, and nothing stays registered.
  auto bare = Archive("", 0);
  // The main archive is still set and holds w8, so null here shows that GetWave does not fall back
  // to it while a class archive is present.
  kernel->ClassArchive = bare.get();
  EXPECT_EQ(registry->GetWave(160, 8, kernel.get()), nullptr);
  EXPECT_EQ(registry->Find("8"), nullptr);
  kernel->ClassArchive = nullptr;
}

TEST_F(SoundRegistryTest, MissingEntryGivesNothingAndIsAskedAgainLater) {
  // The list names sixty waves, but the archive holds none of them, so the position is valid and
  // only the entry is absent.
  auto bare = Archive(WaveListEntry({0, 0, 0, 0, 0, 0, 0}), 0);
  registry->LoadWaveList(bare.get());
  kernel->MainArchive = bare.get();
  EXPECT_EQ(registry->GetWave(160, 3, kernel.get()), nullptr);
  EXPECT_EQ(registry->GetCount(), 0);
  EXPECT_TRUE(sound->Buffers.empty()) << "the probe item was freed";
  kernel->MainArchive = main.get();
  // The earlier failure was not remembered, so the same position loads once the full archive is
  // back. An absent entry also leaves SoundAvailable true, unlike a bad position or a broken wave.
  EXPECT_NE(registry->GetWave(160, 3, kernel.get()), nullptr);
  EXPECT_TRUE(kernel->SoundState.SoundAvailable);
}

TEST_F(SoundRegistryTest, WithoutAWaveListEffectsSwitchOffForTheRun) {
  registry->LoadWaveList(Archive("", 3).get());
  // An archive without the list disables the registry quietly; the loose file, when absent, raises
  // an exception instead.
  EXPECT_FALSE(registry->Enabled);
  EXPECT_EQ(registry->GetWave(20, 3, kernel.get()), nullptr);
  EXPECT_FALSE(kernel->SoundState.SoundEnabled);
  EXPECT_EQ(log,
            std::vector<std::string>{"TDXRegisterSound: IDWave (not Fflag): sfEffect := false"});
}

TEST_F(SoundRegistryTest, PositionsOutsideTheListAndBrokenSoundsMarkSoundUnavailable) {
  registry->LoadWaveList(main.get());
  registry->OnMapWaveId = nullptr;  // every position is -1
  EXPECT_THROW(registry->GetWave(20, 3, kernel.get()), plat::Exception);
  EXPECT_FALSE(kernel->SoundState.SoundAvailable);
  EXPECT_EQ(registry->GetCount(), 0);
  EXPECT_TRUE(sound->Buffers.empty());

  // The first failure cleared the flag. Without setting it again, the check after the broken wave
  // would pass whatever GetWave did.
  kernel->SoundState.SoundAvailable = true;
  TGPResourceBuilder b;
  b.AddEntry("Strings", "ListWave", WaveListEntry({0, 0, 0, 0, 0, 0, 0}, 1));
  // This entry is found but is no valid wave, so the failure comes from making the buffer and not
  // from the lookup.
  b.AddEntry("Wav", "w0", "RIFF....WAVEjunk");
  auto broken = std::make_unique<TGPResource>(
      std::make_unique<plat::TMemoryStream>(b.WriteToBytes()), plat::fmOpenRead);
  TDXRegisterSound r2(sound.get());
  r2.OnMapWaveId = [](TDXRegisterSound*, int32_t, int32_t n) { return n; };
  r2.LoadWaveList(broken.get());
  kernel->MainArchive = broken.get();
  EXPECT_THROW(r2.GetWave(160, 0, kernel.get()), EDirectSoundBufferError);
  EXPECT_FALSE(kernel->SoundState.SoundAvailable);
  EXPECT_EQ(r2.GetCount(), 0);
}

TEST_F(SoundRegistryTest, ObjectWaveUsesTheSlidesSoundNumber) {
  registry->LoadWaveList(main.get());
  TOneSlide slide;
  // Class 1 is in group 0 with base 20, so the slide's number 2 becomes position 22. A null slide
  // gives null and does not throw.
  slide.IDWav = 2;
  TWaveCollectionItem* s = registry->GetObjectWave(1, &slide, kernel.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Name, "22");
  EXPECT_EQ(registry->GetObjectWave(1, nullptr, kernel.get()), nullptr);
}

// The kernel's services make its registry; the queue's sounds reach it at the end of a tick.
TEST_F(SoundRegistryTest, QueuedSoundsPlayAtTheirPlaceAtTheEndOfTheTick) {
  TDXRegisterSound* reg = kernel->SoundRegistry;
  ASSERT_NE(reg, nullptr);
  reg->OnMapWaveId = registry->OnMapWaveId;
  reg->LoadWaveList(main.get());
  // From here on only the kernel's own registry is in use. The hook has to be copied before this
  // reset, and the local pointer below hides the fixture's member of the same name.
  registry.reset();
  TDXRegisterSound* registry = reg;
  TGPStructure brick(nullptr, 20);
  kernel->Commands.PutSound(3, nullptr, 800, 0, 0, 0, 0);   // no emitter: class -1, position 3
  kernel->Commands.PutSound(1, &brick, 400, 300, 0, 1, 1);  // a looping sound of a brick: 41
  EXPECT_EQ(registry->GetCount(), 0) << "nothing plays before the queue runs";
  kernel->ExecuteCommands();

  TWaveCollectionItem* hit = registry->Find("3");
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit->IsPlaying());
  EXPECT_FALSE(hit->IsLooping());
  float x, y, z;
  hit->Buffer->Buffer()->SourcePosition(x, y, z);
  EXPECT_NEAR(x, 3, 1e-5);
  EXPECT_NEAR(y, 3, 1e-5);

  TWaveCollectionItem* hum = registry->Find("41");
  ASSERT_NE(hum, nullptr);
  EXPECT_TRUE(hum->IsLooping());
  EXPECT_EQ(brick.EmitterSound, hum);
  hum->Buffer->Buffer()->SourcePosition(x, y, z);
  EXPECT_NEAR(x, 0, 1e-5);

  // Loop set without restart only switches the emitter class's loop off.
  kernel->Commands.PutSound(1, &brick, 0, 0, 0, 1, 0);
  kernel->ExecuteCommands();
  EXPECT_FALSE(hum->IsPlaying());
  EXPECT_FALSE(hum->Looped);
  // The brick is destroyed at the end of this body, before TearDown frees the kernel, so its link
  // to the sound is cut first.
  brick.EmitterSound = nullptr;
}

class LooseWaveListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs each case in its own process at the same time: one folder per case.
    dir = fs::temp_directory_path() /
          (std::string("zv_wavelist_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    InitResourceDirs(dir.string() + "/");
    fs::create_directories(ResourceDirs().SoundDir);
  }
  void TearDown() override {
    // The resource folders are global state, so they are set back before the folder they point to
    // is deleted.
    InitResourceDirs();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(LooseWaveListTest, ReadsBasesAndTextLinesFromTheSoundFolder) {
  plat::TMemoryStream s;
  for (int32_t b : {1, 2, 3, 4, 5, 6, 7}) le::WriteInt32(s, b);
  // The loose file has its text straight after the bases, with no length in front as in the
  // archive entry. The 16 bytes leave out the terminating zero, and the lines may end in CR LF, in
  // LF alone or with the data.
  s.Write("hit\r\nbounce\nlast", 16);
  // The other test writes "ListWave.lw" and both spellings are found, so the case of the file name
  // does not matter.
  plat::WriteFile(ResourceDirs().SoundDir + "listwave.LW", s.Data());
  TDXRegisterSound r(nullptr);
  // A null archive selects the file in the sound folder.
  r.LoadWaveList(nullptr);
  EXPECT_TRUE(r.Enabled);
  EXPECT_EQ(r.WaveBases[6], 7);
  ASSERT_EQ(r.WaveNames.Count(), 3);
  EXPECT_EQ(r.WaveNames[1], "bounce");
  EXPECT_EQ(r.WaveNames[2], "last");
}

TEST_F(LooseWaveListTest, MissingOrShortFileDisablesAndRaises) {
  TDXRegisterSound r(nullptr);
  EXPECT_THROW(r.LoadWaveList(nullptr), plat::EFOpenError);
  EXPECT_FALSE(r.Enabled);
  // Five bytes cannot fill the seven bases, which take 28, so the file opens but reading it fails.
  plat::WriteFile(ResourceDirs().SoundDir + "ListWave.lw", "short");
  TDXRegisterSound r2(nullptr);
  EXPECT_THROW(r2.LoadWaveList(nullptr), plat::EReadError);
  EXPECT_FALSE(r2.Enabled);
}

TEST(AplicationListForSound, OwnsItsItemsAndChecksIndexes) {
  int freed = 0;
  struct Counted {
    explicit Counted(int* counter) : n(counter) {}
    ~Counted() { ++*n; }
    int* n;
  };
  {
    // The list owns items of a type it does not know, here a struct local to the test. Clear
    // destroys the first two, and the third goes with the list itself, which makes three.
    TAplicationListForSound list;
    list.Add(std::make_unique<Counted>(&freed));
    list.Add(std::make_unique<Counted>(&freed));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NE(list.GetItem(1), nullptr);
    try {
      list.GetItem(2);
      ADD_FAILURE();
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }
    list.Clear();
    EXPECT_EQ(freed, 2);
    list.Add(std::make_unique<Counted>(&freed));
  }
  EXPECT_EQ(freed, 3);
}

}  // namespace
