/*
 * Drives TGPMidi through queueing, interruption, looping, pausing and failure without sound or
 * real waiting. Rendering the sequencer moves musical time on, what the player posts waits in a
 * queue until the test runs it, and ProcessQueue then starts the next piece. Notices come back
 * through OnNotify and are collected for comparison. Most tests need a SoundFont and are skipped
 * where none is available. The last two tests work without the fixture, one with the application's
 * own message loop and one with TVolumeControl alone.
 */
#include "engine/media/music.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <random>

#include "platform/app.h"
#include "platform/support/midi_file.h"

namespace {

namespace fs = std::filesystem;

// The player runs on a synthesizer without audio output that the test advances with
// Render; notices are posted into a queue that Drain runs, as the main loop would.
class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          (std::string("zv_music_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    loop = testmidi::WriteFile(dir / "loop.mid", testmidi::Melody(4));      // 1920 ticks, 2 s
    jingle = testmidi::WriteFile(dir / "jingle.mid", testmidi::Melody(2));  // 960 ticks, 1 s
    jingle2 = testmidi::WriteFile(dir / "jingle2.mid", testmidi::Melody(1));
    midi = MakePlayer();
    // Skipping in SetUp keeps the test body from running, but TearDown still runs.
    if (!midi->Sequencer().Available()) GTEST_SKIP() << "no SoundFont";
    midi->AutoPlay = true;
  }
  void TearDown() override {
    // The player goes first, while the queue and the notice list that its callbacks write to still
    // exist. Draining afterwards also runs the notices it left behind, which must cope with its
    // absence.
    midi.reset();
    Drain();
    fs::remove_all(dir);
  }
  std::unique_ptr<TGPMidi> MakePlayer() {
    auto m = std::make_unique<TGPMidi>(
        nullptr, [this](std::function<void()> fn) { posted.push_back(std::move(fn)); },
        plat::MidiSequencer::Output::None);
    m->OnNotify = [this](TGPMidi*, int32_t kind) { notices.push_back(kind); };
    return m;
  }
  void RunPosted() {
    while (!posted.empty()) {
      // The function is taken out before it is called, since it may post more. Those are appended
      // and run in the same loop.
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }
  // Runs what was posted; returns the notices handed to the player's handler so far.
  std::vector<int32_t> Drain() {
    RunPosted();
    std::vector<int32_t> got;
    // The swap empties the member, so each call returns only the notices since the one before.
    got.swap(notices);
    return got;
  }
  // One engine tick of 22 ms.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      // The order matters: an end notice caused by rendering reaches the player before the queue
      // is looked at. A piece started by ProcessQueue is first heard in the next tick.
      midi->Sequencer().Render(22);
      RunPosted();
      midi->ProcessQueue();
    }
  }
  std::vector<std::string> QueueNames() const {
    std::vector<std::string> names;
    for (const auto& item : midi->Queue)
      names.push_back(fs::path(item->FileName).filename().string() + (item->Looped ? "*" : ""));
    return names;
  }

  fs::path dir;
  std::string loop, jingle, jingle2;
  std::deque<std::function<void()>> posted;
  std::vector<int32_t> notices;
  // Declared last and so destroyed first, before the containers its callbacks refer to.
  std::unique_ptr<TGPMidi> midi;
};

TEST_F(MusicTest, DisabledMusicHasNoModeNoPositionAndKeepsItsQueue) {
  EXPECT_EQ(midi->GetMode(), mmNotReady);
  EXPECT_EQ(midi->GetPosition(), -1);
  EXPECT_TRUE(midi->PlayMusic(loop, true, 0));
  midi->ProcessQueue();
  // While disabled, ProcessQueue leaves the entry in place, so that the music can start once it is
  // enabled.
  EXPECT_EQ(midi->Queue.size(), 1u);
  EXPECT_FALSE(midi->Opened);
}

TEST_F(MusicTest, QueueingTheSameLoopTwiceOrTheCurrentOneDoesNothing) {
  EXPECT_TRUE(midi->PlayMusic(loop, true, 0));
  EXPECT_FALSE(midi->PlayMusic(loop, true, 0));
  midi->SetEnabled(true);
  midi->ProcessQueue();
  EXPECT_EQ(midi->FileName, loop);
  EXPECT_FALSE(midi->PlayMusic(loop, true, 0));
  // The current piece is refused whether it is asked for as a loop or as a single run.
  EXPECT_FALSE(midi->PlayMusic(loop, false, 0));
}

TEST_F(MusicTest, JingleInterruptsTheLoopWhichResumesWhereItStoppedAndRepeats) {
  midi->SetEnabled(true);
  ASSERT_TRUE(midi->PlayMusic(loop, true, 0));
  Tick();
  ASSERT_EQ(midi->GetMode(), mmPlaying);
  // The first tick only started the loop. 45 * 22 = 990 ms at 960 MIDI ticks a second is about
  // 950, within 60 of the expected 960.
  Tick(45);  // about one second
  const int32_t p = midi->GetPosition();
  EXPECT_NEAR(p, 960, 60);

  ASSERT_TRUE(midi->PlayMusic(jingle, false, 0));
  // The interrupted loop is put back behind the jingle, with the position it had reached, and the
  // star shows that it is still a loop.
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"jingle.mid", "loop.mid*"}));
  EXPECT_EQ(midi->Queue.back()->StartPos, p);
  Tick();
  EXPECT_EQ(midi->FileName, jingle);
  EXPECT_EQ(midi->GetMode(), mmPlaying);
  EXPECT_EQ(Drain(), std::vector<int32_t>{MCI_NOTIFY_KIND_ABORTED});  // the stopped loop

  // The jingle ends in the 46th tick (46 * 22 = 1012 ms). The remaining 4 ticks play 88 ms of the
  // loop, some 84 MIDI ticks, which stays well below the limit of 300.
  Tick(50);  // the jingle (one second) has ended and the loop is back
  EXPECT_EQ(Drain(), std::vector<int32_t>{MCI_NOTIFY_KIND_SUCCESSFUL});
  EXPECT_EQ(midi->FileName, loop);
  EXPECT_TRUE(midi->Looped);
  EXPECT_EQ(midi->GetMode(), mmPlaying);
  EXPECT_GE(midi->GetPosition(), p);
  EXPECT_LT(midi->GetPosition(), p + 300);

  // 60 * 22 = 1320 ms adds about 1267 MIDI ticks to roughly 1034; less the length of 1920 that
  // leaves about 381. A repeat from p instead of 0 would already start above the limit of 900.
  Tick(60);  // past the loop's end: it starts over
  EXPECT_EQ(midi->GetMode(), mmPlaying);
  EXPECT_LT(midi->GetPosition(), 900);
  EXPECT_TRUE(midi->Queue.empty());
}

TEST_F(MusicTest, JingleEndNoticeReachesTheHandler) {
  midi->SetEnabled(true);
  ASSERT_TRUE(midi->PlayMusic(jingle, false, 0));
  std::vector<int32_t> seen;
  // The steps are those of Tick, written out so that the notices of each round can be collected.
  // 60 rounds give 1320 ms for a jingle of one second.
  for (int i = 0; i < 60; ++i) {
    midi->Sequencer().Render(22);
    for (int32_t k : Drain()) seen.push_back(k);
    midi->ProcessQueue();
  }
  EXPECT_EQ(seen, std::vector<int32_t>{MCI_NOTIFY_KIND_SUCCESSFUL});
  EXPECT_EQ(midi->GetMode(), mmStopped);
}

TEST_F(MusicTest, ASecondJinglePlaysFirstThenTheFirstResumes) {
  midi->SetEnabled(true);
  ASSERT_TRUE(midi->PlayMusic(jingle, false, 0));
  Tick(20);
  const int32_t p = midi->GetPosition();
  ASSERT_TRUE(midi->PlayMusic(jingle2, false, 0));
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"jingle2.mid", "jingle.mid"}));
  EXPECT_EQ(midi->Queue[1]->StartPos, p);
  Tick();
  EXPECT_EQ(midi->FileName, jingle2);
  // The second jingle lasts half a second and ends in the 23rd tick. The 7 ticks left play 154 ms
  // of the first, which was stopped after about 418 ms and so has not ended yet.
  Tick(30);
  EXPECT_EQ(midi->FileName, jingle);
  EXPECT_GE(midi->GetPosition(), p);
}

TEST_F(MusicTest, ANewLoopDropsWaitingLoopsButKeepsWaitingJingles) {
  // Music is disabled here, so nothing is taken from the queue and its whole content can be
  // compared.
  EXPECT_TRUE(midi->PlayMusic(jingle, false, 0));
  EXPECT_TRUE(midi->PlayMusic(loop, true, 0));
  EXPECT_TRUE(midi->PlayMusic(jingle2, true, 5));
  EXPECT_EQ(QueueNames(), (std::vector<std::string>{"jingle.mid", "jingle2.mid*"}));
  EXPECT_EQ(midi->Queue.back()->StartPos, 5);
}

// Disabled music reports position -1; the interrupted piece must not be sent there later.
TEST_F(MusicTest, JingleWhileDisabledRemembersTheStartNotMinusOne) {
  // Setting the fields directly makes the loop the current piece without opening it.
  midi->FileName = loop;
  midi->Looped = true;
  ASSERT_TRUE(midi->PlayMusic(jingle, false, 0));
  ASSERT_EQ(midi->Queue.size(), 2u);
  EXPECT_EQ(midi->Queue.back()->StartPos, 0);
}

TEST_F(MusicTest, EnablingOpensAndPlaysTheCurrentPieceAndDisablingClosesIt) {
  midi->FileName = loop;
  midi->SetEnabled(true);
  EXPECT_TRUE(midi->Opened);
  EXPECT_NE(midi->DeviceID, 0);
  EXPECT_TRUE(midi->Playing);
  EXPECT_EQ(midi->GetMode(), mmPlaying);
  midi->SetEnabled(false);
  EXPECT_FALSE(midi->Opened);
  EXPECT_EQ(midi->DeviceID, 0);
  EXPECT_EQ(midi->FileName, loop);
  EXPECT_EQ(midi->GetMode(), mmNotReady);
}

TEST_F(MusicTest, PauseIfPlayingAndStopRewinds) {
  midi->FileName = loop;
  midi->SetEnabled(true);
  // 500 ms are about 480 MIDI ticks, hence the limit of 400 below.
  midi->Sequencer().Render(500);
  midi->PauseIfPlaying();
  EXPECT_EQ(midi->GetMode(), mmPaused);
  EXPECT_FALSE(midi->Playing);
  EXPECT_GT(midi->GetPosition(), 400);
  midi->Play();
  midi->Stop();
  EXPECT_EQ(midi->GetMode(), mmStopped);
  EXPECT_EQ(midi->GetPosition(), 0);
}

TEST_F(MusicTest, FileNamesMatchInAnyLetterCase) {
  midi->FileName = (dir / "LOOP.MID").string();
  midi->SetEnabled(true);
  EXPECT_TRUE(midi->Opened);
  EXPECT_EQ(midi->GetMode(), mmPlaying);
}

TEST_F(MusicTest, AMissingPieceDoesNotPlayAndTheQueueMovesOn) {
  midi->SetEnabled(true);
  // A later jingle goes in front of an earlier one, so the bad file is tried first and the missing
  // one in the second tick. Each tick uses up one failing entry.
  ASSERT_TRUE(midi->PlayMusic((dir / "missing.mid").string(), false, 0));
  ASSERT_TRUE(midi->PlayMusic(testmidi::WriteFile(dir / "bad.mid", "RIFF not a midi"), false, 0));
  Tick();
  EXPECT_FALSE(midi->Opened);
  EXPECT_EQ(midi->LastError, MCIERR_INVALID_FILE);
  Tick();
  EXPECT_FALSE(midi->Opened);
  EXPECT_EQ(midi->LastError, MCIERR_FILE_NOT_FOUND);
  EXPECT_TRUE(midi->Queue.empty());
}

TEST_F(MusicTest, NoticesPostedBeforeThePlayerWentAwayAreDropped) {
  midi->FileName = jingle;
  midi->SetEnabled(true);
  midi->Stop();  // posts an aborted notice
  ASSERT_FALSE(posted.empty());
  // The posted function outlives the player and is run by Drain, so it must notice that the player
  // is gone before it touches it.
  midi.reset();
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MusicTest, VolumeStartsAtFortyPercentAndFollowsTheOptions) {
  midi->InitVolume();
  EXPECT_EQ(midi->VolumeControl->MidiDevice, 0);
  // The integer mean of 26213 and 26214 is 26213, about 40 percent of 65535.
  EXPECT_EQ(midi->GetVolume(), (0x6665 + 0x6666) / 2);
  midi->SetVolume(65534);
  EXPECT_EQ(midi->GetVolume(), 65534);
  // 65534 is 0xFFFE, and it stands in both 16-bit halves of the output volume.
  EXPECT_EQ(plat::MidiOutputVolume(), 0xFFFEFFFEu);
  EXPECT_EQ(TGPMidi::GetDeviceCount(), 1);
}

// Without a poster of its own the player hands its notices to the application's loop.
TEST(MusicNotices, ArriveThroughTheApplicationLoop) {
  plat::App().Initialize();
  // Clears messages left in the loop, so that only this player's notice is delivered later.
  plat::App().ProcessMessages();
  const fs::path file = fs::temp_directory_path() /
                        ("zv_app_jingle" + std::to_string(std::random_device{}()) + ".mid");
  testmidi::WriteFile(file, testmidi::Melody(1));
  std::vector<int32_t> kinds;
  {
    TGPMidi midi(nullptr, {}, plat::MidiSequencer::Output::None);
    if (!midi.Sequencer().Available()) GTEST_SKIP() << "no SoundFont";
    midi.OnNotify = [&](TGPMidi*, int32_t kind) { kinds.push_back(kind); };
    midi.FileName = file.string();
    midi.AutoPlay = true;
    midi.SetEnabled(true);
    // 700 ms are more than the half second of the piece. The end is reached while rendering, yet
    // the handler must not be called before the loop runs.
    midi.Sequencer().Render(700);
    EXPECT_TRUE(kinds.empty());
    plat::App().ProcessMessages();
    EXPECT_EQ(kinds, std::vector<int32_t>{MCI_NOTIFY_KIND_SUCCESSFUL});
  }
  fs::remove(file);
}

TEST(VolumeControl, WithoutAMidiOutputNothingIsChosenAndTheVolumeReadsZero) {
  plat::SetSoundFontOverride("/nonexistent/none.sf2");
  TVolumeControl v;
  v.Init();
  EXPECT_EQ(v.MidiDevice, -1);
  EXPECT_EQ(v.GetVolume(TVolumeControl::vcMidi), 0);
  EXPECT_FALSE(v.SetVolume(TVolumeControl::vcMidi, 1000));
  EXPECT_FALSE(v.SetVolume(TVolumeControl::vcAux, 1000));
  EXPECT_EQ(v.GetVolume(TVolumeControl::vcAux), 0);
  plat::SetSoundFontOverride("");
  // Init found no MIDI output and is not called again, yet the wave volume can be set.
  EXPECT_TRUE(v.SetVolume(TVolumeControl::vcWave, 30000));
  EXPECT_EQ(v.GetVolume(TVolumeControl::vcWave), 30000);
  v.SetVolume(TVolumeControl::vcWave, 0xFFFF);
}

}  // namespace
