/*
 * Plays generated MIDI pieces through the kernel's music calls, without audible output, and checks
 * which piece runs and how each end is reported. Every test gets its own temporary resource
 * folder, services and kernel. Work the services post is queued by the fixture and runs only
 * inside Ticks, so time and callbacks advance under the test's control.
 */
#include "engine/media/sound_services.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <random>

#include "engine/core/kernel.h"
#include "engine/media/music.h"
#include "engine/resources/class_lists.h"
#include "platform/support/midi_file.h"

namespace {

namespace fs = std::filesystem;

// The kernel's music calls through the services, with the pieces in the MIDI folder.
class KernelMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zv_kmusic_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    InitResourceDirs(dir.string() + "/");
    fs::create_directories(ResourceDirs().MidiDir);
    testmidi::WriteFile(ResourceDirs().MidiDir + "Theme.mid", testmidi::Melody(4));
    testmidi::WriteFile(ResourceDirs().MidiDir + "Cleared.mid", testmidi::Melody(2));
    // Posted functions are stored instead of run at once; Ticks drains them later on the test's
    // own thread.
    services = std::make_unique<TSoundKernelServices>(
        nullptr, [this](std::function<void()> fn) { posted.push_back(std::move(fn)); },
        plat::MidiSequencer::Output::None);
    ResetKernelGuard();
    kernel = std::make_unique<TGPKernel>(nullptr, nullptr, nullptr, services.get());
    kernel->CreateMusic([this](TGPMidi*, uint8_t interrupted) { ended.push_back(interrupted); });
    // Skipping here leaves out the test body, but GoogleTest still calls TearDown, so the folder
    // is removed.
    if (!kernel->SoundState.MusicAvailable) GTEST_SKIP() << "no SoundFont";
    kernel->SetMusicAutoPlay(true);
    kernel->SetMusicRepeat(true);
    kernel->Music->SetEnabled(true);
  }
  void TearDown() override {
    // The kernel holds a raw pointer to the services and must go first. Functions still queued are
    // dropped without being run.
    kernel.reset();
    services.reset();
    posted.clear();
    InitResourceDirs();
    fs::remove_all(dir);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      kernel->Music->Sequencer().Render(22);
      while (!posted.empty()) {
        // Taken off the queue before the call, so a function may post another one, which then runs
        // in the same tick.
        auto fn = std::move(posted.front());
        posted.pop_front();
        fn();
      }
      kernel->UpdateMusic();
    }
  }
  fs::path dir;
  std::deque<std::function<void()>> posted;
  std::vector<uint8_t> ended;
  std::unique_ptr<TSoundKernelServices> services;
  std::unique_ptr<TGPKernel> kernel;
};

TEST_F(KernelMusicTest, PiecesFromTheMusicFolderPlayAndReportTheirEnd) {
  EXPECT_TRUE(kernel->SoundState.MusicReady);
  EXPECT_EQ(kernel->Music->VolumeControl->MidiDevice, 0);
  // The file was written as "Theme.mid": the lookup ignores case, while FileName keeps the
  // spelling asked for.
  ASSERT_TRUE(kernel->PlayMusic("theme.MID", true, false));
  Ticks(1);
  EXPECT_EQ(kernel->Music->GetMode(), mmPlaying);
  ASSERT_TRUE(kernel->PlayMusic("Cleared.mid", false, false));
  // 60 steps of 22 make 1320. Once the jingle has ended, the interrupted theme must be playing
  // again.
  Ticks(60);  // the jingle's second and a bit
  // The interrupted theme (2) is ignored by the game; the jingle's own end is 0.
  EXPECT_EQ(ended, (std::vector<uint8_t>{2, 0}));
  EXPECT_EQ(fs::path(kernel->Music->FileName).filename(), "theme.MID");
  EXPECT_EQ(kernel->Music->GetMode(), mmPlaying);
}

TEST_F(KernelMusicTest, NamesThatAreNotPlainFileNamesAreRefused) {
  // This file is really written, so its refusal below does not simply come from a file that was
  // never made.
  testmidi::WriteFile(dir / "outside.mid", testmidi::Melody(1));
  for (const char* name : {"../outside.mid", "/etc/passwd", "sub/x.mid", ""})
    EXPECT_FALSE(kernel->PlayMusic(name, true, false)) << name;
  EXPECT_TRUE(kernel->Music->Queue.empty());
}

}  // namespace
