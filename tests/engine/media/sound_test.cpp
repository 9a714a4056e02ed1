/*
 * Checks the sound device, its buffers and the named wave list on top of them, using WAVE data
 * built in memory. The fixture opens one device and sets a screen-to-space mapping; buffers and
 * lists are then created on that device. Many expectations read the platform buffer underneath, to
 * show that volume, position and play state really reached the output. Sounds that must still be
 * playing when they are checked are made one or two seconds long.
 */
#include "engine/media/sound.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/media/support/wave_file.h"
#include "platform/audio.h"
#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

using namespace testwave;

// Runs on OpenAL Soft's null device; without any device the sound tests skip (the game then
// runs silent, which the device test below checks by its error).
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      sound = std::make_unique<TDirectSound>(nullptr, DSSCL_NORMAL, 16);
    } catch (const EDirectSoundError&) {
      // Only the device error leads to a skip; another exception type still fails the test.
      GTEST_SKIP() << "no sound device";
    }
    // Maps x to (x - 400) * 0.0075 and y to (y - 300) * -0.01; the position tests compute their
    // expected numbers from this.
    sound->Set3DMapping(400, 300, 0.0075, -0.01, 0.0, 0);
  }
  // Joins the exception's class and text, so one comparison checks both. If nothing is thrown, "no
  // exception" shows up in the failure output.
  static std::string Message(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const plat::Exception& e) {
      return std::string(e.ClassName()) + ": " + e.what();
    }
    return "no exception";
  }
  void Load(TDirectSoundBuffer& b, const std::string& bytes) {
    plat::TMemoryStream s(bytes);
    b.LoadFromStream(s);
  }
  std::unique_ptr<TDirectSound> sound;
};

TEST_F(SoundTest, DeviceOpensWithItsListenerAndRefusesBadLevels) {
  EXPECT_TRUE(sound->Use3D);
  EXPECT_TRUE(sound->HasListener());
  EXPECT_FLOAT_EQ(sound->Device()->RolloffFactor(), 0.25f);
  // One unit in front of the plane of the sounds: -1 on the engine's depth axis.
  float x, y, z;
  sound->Device()->ListenerPosition(x, y, z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 1.0f);
  for (int32_t level : {DSSCL_PRIORITY, DSSCL_EXCLUSIVE}) {
    TDirectSound other(nullptr, level, 16);  // the fixed output format of the higher levels
    EXPECT_TRUE(other.Use3D) << level;
  }
  // The two values next to the accepted range: 0 is no cooperative level, and 4 is DirectSound's
  // DSSCL_WRITEPRIMARY, which is refused here.
  for (int32_t level : {0, 4})
    EXPECT_EQ(Message([&] { TDirectSound bad(nullptr, level, 16); }),
              "EDirectSoundError: CooperativeLevel cannot be made");
  EXPECT_EQ(Message([] { TDirectSoundBuffer b(nullptr); }),
            "EDirectSoundError: Only TDirectSound class child may act as a TDirectSoundBuffer "
            "object owner.");
}

TEST_F(SoundTest, LoadErrorsCarryTheirMessages) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Converted because the comparison is byte by byte and the literal in this source is UTF-8.
  const std::string badStream =
      "EDirectSoundBufferError: " + plat::FromUtf8("Невозможно загрузить звук из потока");
  // Put together by hand because Chunk writes the true size: this header announces 0xFFFFFFF0
  // bytes and only 64 follow. The loader has to report the early end of the data.
  std::string huge = Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16)));
  huge += "data";
  PutLE(huge, 0xFFFFFFF0u, 4);
  huge += std::string(64, 'x');
  // The first three cases are refused while the format is read; missing data and 24-bit samples
  // get as far as creating the buffer, hence the other error class. The header of a Pcm file takes
  // 12 + 24 + 8 = 44 bytes, so the truncated case keeps 100 of its 1000 data bytes.
  const Case cases[] = {
      {"ADPCM", Riff(Chunk("fmt ", Fmt(2, 1, 22050, 4, 20)) + Chunk("data", "abcd")), badStream},
      {"no format", Riff(Chunk("data", "abcd")), badStream},
      {"zero rate", Riff(Chunk("fmt ", Fmt(1, 1, 0, 16)) + Chunk("data", "abcd")), badStream},
      {"no data chunk", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16))),
       "EDirectSoundError: Pufferobjekt anlegen: An invalid parameter was passed to the returning "
       "function."},
      {"24-bit samples",
       Riff(Chunk("fmt ", Fmt(1, 1, 22050, 24)) + Chunk("data", std::string(300, 'x'))),
       "EDirectSoundError: Pufferobjekt anlegen: The specified wave format is not supported."},
      {"truncated data", Pcm(1000).substr(0, 44 + 100),
       "EDirectSoundBufferError: EOF beim Lesen der Audiodaten"},
      {"data size beyond any file", huge, "EDirectSoundBufferError: EOF beim Lesen der Audiodaten"},
  };
  for (const Case& c : cases) {
    TDirectSoundBuffer b(sound.get());
    EXPECT_EQ(Message([&] { Load(b, c.bytes); }), c.message) << c.name;
    // A failed load must leave the buffer unloaded, whichever step raised.
    EXPECT_FALSE(b.Loaded()) << c.name;
  }
  // Never loaded, so there is no buffer object: both calls raise instead of returning a result
  // code.
  TDirectSoundBuffer empty(sound.get());
  EXPECT_EQ(Message([&] { empty.Play(false); }),
            "EDirectSoundBufferError: TDSoundBuffer.Play: BufferObject = nil");
  EXPECT_EQ(Message([&] { empty.Stop(); }),
            "EDirectSoundBufferError: TDSoundBuffer.Stop: BufferObject = nil");
}

TEST_F(SoundTest, LoadsFromAFileAndRaisesForAMissingOne) {
  // The random part keeps test runs in parallel from sharing, or deleting, each other's file.
  const std::string path =
      plat::TempDir() + "zv_sound_" + std::to_string(std::random_device{}()) + ".wav";
  plat::WriteFile(path, Pcm(500));
  TDirectSoundBuffer b(sound.get());
  b.LoadFromFile(path);
  EXPECT_TRUE(b.Loaded());
  // Counts only the sample data, without the 44 header bytes.
  EXPECT_EQ(b.Buffer()->Bytes(), 500u);
  EXPECT_TRUE(b.I3DBuffer);
  plat::DeleteFile(path);
  EXPECT_THROW(b.LoadFromFile(path), plat::EFOpenError);
}

TEST_F(SoundTest, PlayingSetsTheStatusBits) {
  TDirectSoundBuffer b(sound.get());
  // 44100 bytes are one second of 16-bit mono at 22050 Hz, long enough to be still playing at the
  // checks.
  Load(b, Pcm(44100));
  EXPECT_EQ(b.GetStatus(), 0u);
  EXPECT_EQ(b.Play(false), DS_OK);
  EXPECT_EQ(b.GetStatus(), DSBSTATUS_PLAYING);
  // Called without a Stop in between: playing again turns the running sound into a loop.
  EXPECT_EQ(b.Play(true), DS_OK);
  EXPECT_EQ(b.GetStatus(), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  b.Stop();
  EXPECT_EQ(b.GetStatus(), 0u);
  // Volume is in hundredths of a decibel, so -2000 is -20 dB and the gain is 10^(-20/20) = 0.1.
  EXPECT_EQ(b.SetVolume(-2000), DS_OK);
  EXPECT_NEAR(b.Buffer()->Gain(), 0.1, 1e-6);
  // 0 is the loudest DirectSound volume. A level above it comes back as a result code, also kept
  // in LastResult, and does not raise.
  EXPECT_EQ(b.SetVolume(500), DSERR_INVALIDPARAM);
  EXPECT_EQ(sound->LastResult, DSERR_INVALIDPARAM);
}

// The screen centre is the origin, 100 px right is 0.75 units right, 100 px down 1 unit
// down; the output holds right-handed coordinates, so depth comes out negated.
TEST_F(SoundTest, PositionsGoThroughTheMappingAndApplyAtOnce) {
  TDirectSoundBuffer b(sound.get());
  Load(b, Pcm(2000));
  struct Case {
    float x, y;
    float ex, ey;
  };
  // For (800, 0): 400 * 0.0075 = 3 and -300 * -0.01 = 3. For (300, 400): -0.75 and -1.
  for (const Case c : {Case{400, 300, 0, 0}, Case{800, 0, 3, 3}, Case{300, 400, -0.75f, -1}}) {
    b.SetPosition3D(c.x, c.y, 0);
    float x, y, z;
    b.Buffer()->SourcePosition(x, y, z);
    EXPECT_NEAR(x, c.ex, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(y, c.ey, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(z, 0, 1e-6);
  }
  // With 3D off the position is only remembered.
  sound->SetUse3D(false);
  // Switching 3D off is final: asking for it again changes nothing, and the listener stays gone.
  sound->SetUse3D(true);
  EXPECT_FALSE(sound->Use3D);
  EXPECT_FALSE(sound->HasListener());
  b.SetPosition3D(0, 0, 0);
  EXPECT_EQ(b.X, 0);
  float x, y, z;
  b.Buffer()->SourcePosition(x, y, z);
  // Still the place from the last case of the loop; applying the new position would have given
  // -400 * 0.0075 = -3.
  EXPECT_NEAR(x, -0.75f, 1e-5);
}

TEST_F(SoundTest, LostBufferIsRefilledBeforeItPlays) {
  TDirectSoundBuffer b(sound.get());
  const std::string wav = Pcm(2000);
  Load(b, wav);
  int reloads = 0;
  // Play calls this when it finds the buffer lost. The handler loads into the same buffer while
  // Play is still running, and the count shows that it is asked once.
  b.OnLost = [&](TDirectSoundBuffer* sender) {
    ++reloads;
    Load(*sender, wav);
  };
  b.Buffer()->MarkLost();
  EXPECT_EQ(b.GetStatus(), DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(b.Play(false), DS_OK);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(b.GetStatus() & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
  // Without a handler the restored (empty) buffer still plays rather than failing.
  b.OnLost = nullptr;
  b.Buffer()->MarkLost();
  EXPECT_EQ(b.Play(false), DS_OK);
}

TEST_F(SoundTest, NamedSoundsStopWhenTheirLoopingChangesAndRewindOnStop) {
  TDXWaveList list(sound.get());
  TWaveCollectionItem* item = list.Add();
  item->SetName("43");
  // Two seconds of sound, so a false IsPlaying below comes from SetLooped and not from reaching
  // the end.
  plat::TMemoryStream s(Pcm(88200));
  item->LoadFromStream(s);
  ASSERT_EQ(list.Find("43"), item);
  EXPECT_EQ(list.GetItem(0), item);

  item->Play();
  EXPECT_TRUE(item->IsPlaying());
  EXPECT_FALSE(item->IsLooping());
  item->SetLooped(true);
  EXPECT_FALSE(item->IsPlaying());
  item->Play();
  EXPECT_TRUE(item->IsLooping());
  item->SetLooped(true);  // unchanged: keeps playing
  EXPECT_TRUE(item->IsPlaying());
  item->SetLooped(false);
  EXPECT_FALSE(item->IsPlaying());
  item->SetPosition(5000);
  item->Stop();
  // Stop rewinds, so the position has to be below the 5000 set just before.
  EXPECT_LT(item->Buffer->Buffer()->CurrentPosition(), 5000u);
}

TEST_F(SoundTest, CollectionVolumeReachesEverySound) {
  TDXWaveList list(sound.get());
  for (const char* name : {"1", "2", "3"}) {
    TWaveCollectionItem* item = list.Add();
    item->SetName(name);
    plat::TMemoryStream s(Pcm(100));
    item->LoadFromStream(s);
  }
  list.SetVolume(-1500);
  EXPECT_EQ(list.GetVolume(), -1500);
  // Read from the platform buffer of each item, since the list's own value would not show that the
  // sounds were changed.
  for (int32_t i = 0; i < list.GetCount(); ++i)
    EXPECT_EQ(list.GetItem(i)->Buffer->Buffer()->Volume(), -1500);
}

TEST_F(SoundTest, ClearFreesEverySoundAlsoWithinOneBucket) {
  // Two names of one bucket.
  std::string a = "0", b;
  // Tries "1", "2" and so on until one hashes like "0". Starting at 1 keeps the two names
  // different.
  for (int i = 1; b.empty(); ++i)
    if (NameHash(std::to_string(i)) == NameHash(a)) b = std::to_string(i);
  TDXWaveList list(sound.get());
  for (const std::string& name : {a, b, std::string("other")}) {
    TWaveCollectionItem* item = list.Add();
    item->SetName(name);
  }
  // No sound was loaded: each item registers a buffer with the device as soon as it is added, and
  // Clear has to take all three off again.
  ASSERT_EQ(sound->Buffers.size(), 3u);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(sound->Buffers.empty());
  EXPECT_EQ(list.Find(a), nullptr);
}

TEST_F(SoundTest, SoundsOutlivingTheirDeviceFailCleanly) {
  TDXWaveList list(sound.get());
  TWaveCollectionItem* item = list.Add();
  plat::TMemoryStream s(Pcm(100));
  item->LoadFromStream(s);
  // The device goes before the list. It clears the Sound pointer of the buffers left behind, so
  // Play raises, IsPlaying answers false, and the list can still be destroyed at the end of the
  // test.
  sound.reset();
  EXPECT_EQ(item->Buffer->Sound, nullptr);
  EXPECT_THROW(item->Play(), EDirectSoundBufferError);
  EXPECT_FALSE(item->IsPlaying());
}

TEST_F(SoundTest, PositionalPlayRewindsAStoppedLoopAndPlacesTheSound) {
  TDXWaveList list(sound.get());
  TWaveCollectionItem* item = list.Add();
  plat::TMemoryStream s(Pcm(88200));
  item->LoadFromStream(s);
  // Moves a stopped sound forward, so that the rewind done by PlayWaveAt can be seen.
  item->SetPosition(40000);
  PlayWaveAt(*item, true, 800, 0);
  EXPECT_TRUE(item->IsLooping());
  EXPECT_LT(item->Buffer->Buffer()->CurrentPosition(), 40000u);
  float x, y, z;
  item->Buffer->Buffer()->SourcePosition(x, y, z);
  EXPECT_NEAR(x, 3, 1e-5);
  EXPECT_NEAR(y, 3, 1e-5);
  // Asked again while playing: goes on, moved to the new place.
  item->SetPosition(40000);
  // The sound is playing now, so it is moved but not rewound. From 40000, 48200 bytes remain, over
  // a second, before the loop would wrap below the position checked next.
  PlayWaveAt(*item, true, 400, 300);
  EXPECT_GE(item->Buffer->Buffer()->CurrentPosition(), 40000u);
  item->Buffer->Buffer()->SourcePosition(x, y, z);
  EXPECT_NEAR(x, 0, 1e-5);
}

TEST(DSErrorText, NamesKnownResultsAndFallsBack) {
  EXPECT_EQ(DSErrorText(DS_OK), "The request completed successfully.");
  EXPECT_EQ(DSErrorText(DSERR_BUFFERLOST), "The buffer memory has been lost and must be restored.");
  // An unknown code yields a fixed text instead of an error.
  EXPECT_EQ(DSErrorText(12345), "Unrecognized Error");
  EXPECT_NO_THROW(CheckDSResult("x", DS_OK));
  EXPECT_THROW(CheckDSResult("x", DSERR_GENERIC), EDirectSoundError);
}

}  // namespace
