#include "platform/midi.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/support/midi_file.h"

namespace {

namespace fs = std::filesystem;

bool FluidSynthMapped() {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find("libfluidsynth") != std::string::npos;
}

// Run in a fresh copy of this program (LoadProbeInFreshProcess), where nothing has loaded the
// synthesizer yet, before any test: returns a bit for each check that failed.
int RunLoadProbe() {
  int failed = 0;
  const fs::path file = fs::temp_directory_path() / ("zv_probe" + std::to_string(::getpid()) + ".mid");
  testmidi::WriteFile(file, testmidi::Melody(1));
  if (plat::AudioHeadless()) failed |= 1;
  {
    // No audio output: a piece does not open and nothing is loaded.
    plat::SetAudioOutputOverride(false);
    plat::MidiSequencer seq;
    if (seq.Available() || seq.Open(file.string())) failed |= 2;
    if (plat::SynthLibraryLoaded() || FluidSynthMapped()) failed |= 4;
  }
  if (!plat::FindSoundFont().empty()) {
    // An output that is said to be there but does not answer (none here): the first piece
    // loads the library, finds no driver and music is off from then on.
    plat::SetAudioOutputOverride(true);
    plat::MidiSequencer seq;
    if (!seq.Available() || plat::SynthLibraryLoaded()) failed |= 8;
    if (!seq.Open(file.string())) {
      if (seq.Available() || seq.Open(file.string())) failed |= 16;
    }
    if (!plat::SynthLibraryLoaded() || !FluidSynthMapped()) failed |= 32;
  }
  plat::SetAudioOutputOverride(std::nullopt);
  fs::remove(file);
  return failed;
}

[[maybe_unused]] const bool gProbeChild = [] {
  if (const char* v = std::getenv("ZV_MIDI_LOAD_PROBE"); v && *v == '1') std::_Exit(RunLoadProbe());
  return false;
}();

// The synthesizer runs without an audio driver and is advanced by Render; notices are
// posted into a queue that the test drains as the main loop would.
class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        fs::temp_directory_path() /
        (std::string("zv_midi_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
         std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    seq = std::make_unique<plat::MidiSequencer>(
        [this](std::function<void()> fn) { posted.push_back(std::move(fn)); },
        plat::MidiSequencer::Output::None);
    if (!seq->Available()) GTEST_SKIP() << "no SoundFont";
    twoSeconds = testmidi::WriteFile(dir / "tune.mid", testmidi::Melody(4));
  }
  void TearDown() override {
    seq.reset();
    fs::remove_all(dir);
  }
  // Runs what was posted; returns the notices in order.
  std::vector<plat::MidiNotice> Drain() {
    std::vector<plat::MidiNotice> got;
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
    got.swap(notices);
    return got;
  }
  plat::MidiNotify Recorder() {
    return [this](plat::MidiNotice n) { notices.push_back(n); };
  }

  fs::path dir;
  std::deque<std::function<void()>> posted;
  std::vector<plat::MidiNotice> notices;
  std::unique_ptr<plat::MidiSequencer> seq;
  std::string twoSeconds;
};

using N = plat::MidiNotice;

TEST_F(MidiTest, PieceEndsWithASuccessNoticeOnTheMainLoop) {
  ASSERT_TRUE(seq->Open(twoSeconds));
  EXPECT_EQ(seq->Mode(), plat::MidiMode::Stopped);
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Render(1000);
  EXPECT_EQ(seq->Mode(), plat::MidiMode::Playing);
  EXPECT_NEAR(seq->Position(), 960, 40);
  EXPECT_TRUE(Drain().empty());
  seq->Render(1100);
  EXPECT_EQ(seq->Mode(), plat::MidiMode::Stopped);
  EXPECT_EQ(seq->Length(), 1920);
  EXPECT_EQ(seq->Position(), 1920);
  // Posted, not delivered from inside the synthesizer.
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(Drain(), std::vector<N>{N::Successful});
  // Playing a finished piece again starts it over.
  ASSERT_TRUE(seq->Play());
  seq->Render(200);
  EXPECT_LT(seq->Position(), 400);
}

TEST_F(MidiTest, StopAndPauseKeepThePositionAndAbortTheNotice) {
  ASSERT_TRUE(seq->Open(twoSeconds));
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Render(500);
  ASSERT_TRUE(seq->Stop());
  EXPECT_EQ(seq->Mode(), plat::MidiMode::Stopped);
  const int32_t at = seq->Position();
  EXPECT_NEAR(at, 480, 40);
  seq->Render(500);
  EXPECT_EQ(seq->Position(), at);
  EXPECT_EQ(Drain(), std::vector<N>{N::Aborted});
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Render(250);
  EXPECT_NEAR(seq->Position(), at + 240, 40);
  ASSERT_TRUE(seq->Pause());
  EXPECT_EQ(seq->Mode(), plat::MidiMode::Paused);
  EXPECT_EQ(Drain(), std::vector<N>{N::Aborted});
}

TEST_F(MidiTest, SeekStopsAndPlayStartsAtTheTarget) {
  ASSERT_TRUE(seq->Open(twoSeconds));
  ASSERT_TRUE(seq->Seek(1440));
  EXPECT_EQ(seq->Position(), 1440);
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Render(100);
  EXPECT_NEAR(seq->Position(), 1440 + 96, 40);
  ASSERT_TRUE(seq->Seek(240));
  EXPECT_EQ(seq->Mode(), plat::MidiMode::Stopped);
  EXPECT_EQ(seq->Position(), 240);
  EXPECT_EQ(Drain(), std::vector<N>{N::Aborted});
  ASSERT_TRUE(seq->Play());
  seq->Render(100);
  EXPECT_NEAR(seq->Position(), 240 + 96, 40);
}

// A piece resumed at (or past) its end has nothing left to play: it ends at once.
TEST_F(MidiTest, PlayingFromTheEndOfAFreshlyOpenedPieceEndsAtOnce) {
  for (int32_t at : {1920, 5000}) {
    ASSERT_TRUE(seq->Open(twoSeconds));
    ASSERT_TRUE(seq->Seek(at));
    ASSERT_TRUE(seq->Play(Recorder()));
    seq->Render(100);
    EXPECT_EQ(seq->Mode(), plat::MidiMode::Stopped) << at;
    EXPECT_EQ(Drain(), std::vector<N>{N::Successful}) << at;
  }
}

TEST_F(MidiTest, ASecondPlayRequestSupersedesTheFirstWithoutRestarting) {
  ASSERT_TRUE(seq->Open(twoSeconds));
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Render(500);
  ASSERT_TRUE(seq->Play(Recorder()));
  EXPECT_GT(seq->Position(), 400);
  seq->Render(2000);
  EXPECT_EQ(Drain(), (std::vector<N>{N::Superseded, N::Successful}));
}

TEST_F(MidiTest, ClosingAbortsAndMissingOrForeignFilesDoNotOpen) {
  ASSERT_TRUE(seq->Open(twoSeconds));
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Close();
  EXPECT_FALSE(seq->IsOpen());
  EXPECT_EQ(seq->Mode(), plat::MidiMode::NotReady);
  EXPECT_EQ(Drain(), std::vector<N>{N::Aborted});
  EXPECT_FALSE(seq->Open((dir / "missing.mid").string()));
  EXPECT_FALSE(seq->Open(testmidi::WriteFile(dir / "text.mid", "just some text, not music")));
  EXPECT_FALSE(seq->Play());
  EXPECT_FALSE(seq->Seek(0));
}

TEST_F(MidiTest, ABrokenPieceEndsWithAFailureNotice) {
  std::string broken = testmidi::Melody(2);
  broken.resize(30);    // the track is cut off inside its events
  broken[21] = '\x7F';  // and claims far more than there is
  ASSERT_TRUE(seq->Open(testmidi::WriteFile(dir / "broken.mid", broken)));
  ASSERT_TRUE(seq->Play(Recorder()));
  seq->Render(200);
  EXPECT_NE(seq->Mode(), plat::MidiMode::Playing);
  EXPECT_EQ(Drain(), std::vector<N>{N::Failure});
}

TEST(MidiSoundFont, WithoutASoundFontNothingOpens) {
  plat::SetSoundFontOverride("/nonexistent/none.sf2");
  EXPECT_EQ(plat::FindSoundFont(), "");
  EXPECT_EQ(plat::MidiOutputDeviceCount(), 0);
  {
    plat::MidiSequencer seq({}, plat::MidiSequencer::Output::None);
    EXPECT_FALSE(seq.Available());
    const fs::path file =
        fs::temp_directory_path() / ("zv_nosf" + std::to_string(std::random_device{}()) + ".mid");
    EXPECT_FALSE(seq.Open(testmidi::WriteFile(file, testmidi::Melody(1))));
    fs::remove(file);
  }
  plat::SetSoundFontOverride("");
}

// The SoundFont (megabytes of samples) is read with the first piece, and a file that turns
// out to be no SoundFont leaves music unavailable instead of failing every piece quietly.
TEST(MidiSoundFont, ReadWithTheFirstPieceAndABrokenOneEndsMusic) {
  const fs::path dir = fs::temp_directory_path() / ("zv_sf" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string melody = testmidi::WriteFile(dir / "a.mid", testmidi::Melody(1));
  if (plat::FindSoundFont().empty()) GTEST_SKIP() << "no SoundFont";
  {
    plat::MidiSequencer seq({}, plat::MidiSequencer::Output::None);
    ASSERT_TRUE(seq.Available());
    EXPECT_FALSE(seq.SoundFontLoaded());
    EXPECT_TRUE(seq.Open(melody));
    EXPECT_TRUE(seq.SoundFontLoaded());
    EXPECT_TRUE(plat::SynthLibraryLoaded());
  }
  {
    std::ofstream(dir / "broken.sf2") << "RIFF this is no SoundFont";
    plat::SetSoundFontOverride((dir / "broken.sf2").string());
    plat::MidiSequencer seq({}, plat::MidiSequencer::Output::None);
    EXPECT_TRUE(seq.Available());  // found, not yet read
    EXPECT_FALSE(seq.Open(melody));
    EXPECT_FALSE(seq.Available());
    EXPECT_FALSE(seq.Open(melody));
    plat::SetSoundFontOverride("");
  }
  fs::remove_all(dir);
}

// The synthesizer library and its sixty-odd dependencies are loaded with the first piece that
// can be heard, never in a run without an audio output. Checked in a fresh process, since a
// test before may have loaded the library into this one; there the real sound environment
// applies (no null drivers), with the audio output look-up set either way.
TEST(MidiLibrary, LoadedOnlyWhenAPieceCanBeHeard) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("ALSOFT_DRIVERS");
    ::setenv("ZV_MIDI_LOAD_PROBE", "1", 1);
    ::execl("/proc/self/exe", "midi-load-probe", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const int failed = WEXITSTATUS(status);
  EXPECT_NE(failed, 127) << "the probe did not start";
  EXPECT_FALSE(failed & 1) << "the probe ran with the null drivers";
  EXPECT_FALSE(failed & 2) << "without an audio output a piece opened";
  EXPECT_FALSE(failed & 4) << "without an audio output the library was loaded";
  EXPECT_FALSE(failed & 8) << "the library was loaded before the first piece";
  EXPECT_FALSE(failed & 16) << "music stayed on after no audio driver answered";
  EXPECT_FALSE(failed & 32) << "the first piece did not load the library";
}

TEST(MidiLibrary, AudioOutputLookUpFollowsItsOverride) {
  const bool real = plat::AudioOutputPresent();
  plat::SetAudioOutputOverride(!real);
  EXPECT_EQ(plat::AudioOutputPresent(), !real);
  plat::SetAudioOutputOverride(std::nullopt);
  EXPECT_EQ(plat::AudioOutputPresent(), real);
}

TEST(MidiSoundFont, HeadlessRunsGetNoAudioDriver) {
  if (!plat::AudioHeadless()) GTEST_SKIP() << "not started with the null drivers";
  plat::MidiSequencer seq;
  EXPECT_FALSE(seq.HasAudioDriver());
}

}  // namespace
