/*
 * Drives the audio device and its sound buffers through load, play, stop, seek, volume, 3D
 * placement and loss, and judges them by what they report back rather than by ear. Each test gets
 * a freshly opened device, and its buffers are made from that device as locals, so they are
 * destroyed before it. Most tests start from a loaded mono buffer; those about loading and missing
 * data start from an empty one. Positions are compared as lower or upper bounds where playback may
 * move on between two calls.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Headless runs open OpenAL Soft's null device; a machine with no OpenAL at all skips.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = plat::AudioDevice::Open();
    if (!device) GTEST_SKIP() << "no OpenAL device";
  }
  // The default length is one second at 22050 Hz; tests that seek ask for four. The load is
  // checked with EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<plat::AudioBuffer> MonoBuffer(size_t frames = 22050) {
    auto b = device->CreateBuffer();
    std::vector<int16_t> pcm(frames, 1000);
    EXPECT_EQ(b->Load({1, 22050, 16}, pcm.data(), pcm.size() * 2), plat::AudioResult::Ok);
    return b;
  }
  std::unique_ptr<plat::AudioDevice> device;
};

TEST_F(AudioTest, PlayReportsPlayingAndLoopingBits) {
  auto b = MonoBuffer();
  EXPECT_EQ(b->Status(), 0u);
  ASSERT_EQ(b->Play(false), plat::AudioResult::Ok);
  EXPECT_EQ(b->Status(), plat::kAudioStatusPlaying);
  ASSERT_EQ(b->Play(true), plat::AudioResult::Ok);
  EXPECT_EQ(b->Status(), plat::kAudioStatusPlaying | plat::kAudioStatusLooping);
}

// A sound asked for again while it plays must not jump back to its start.
TEST_F(AudioTest, PlayDoesNotRestartAPlayingBuffer) {
  auto b = MonoBuffer(22050 * 4);
  ASSERT_EQ(b->SetCurrentPosition(40000), plat::AudioResult::Ok);
  ASSERT_EQ(b->Play(false), plat::AudioResult::Ok);
  ASSERT_EQ(b->Play(false), plat::AudioResult::Ok);
  // Playback may have advanced, so only a lower bound holds; a restart would report a position
  // near 0.
  EXPECT_GE(b->CurrentPosition(), 40000u);
}

TEST_F(AudioTest, StopKeepsThePositionAndPlayResumesThere) {
  auto b = MonoBuffer(22050 * 4);
  ASSERT_EQ(b->SetCurrentPosition(30000), plat::AudioResult::Ok);
  ASSERT_EQ(b->Play(true), plat::AudioResult::Ok);
  ASSERT_EQ(b->Stop(), plat::AudioResult::Ok);
  EXPECT_EQ(b->Status(), 0u);
  const uint32_t kept = b->CurrentPosition();
  EXPECT_GE(kept, 30000u);
  ASSERT_EQ(b->Play(false), plat::AudioResult::Ok);
  EXPECT_GE(b->CurrentPosition(), kept);
  // Rewinding a stopped buffer holds for the next play.
  ASSERT_EQ(b->Stop(), plat::AudioResult::Ok);
  ASSERT_EQ(b->SetCurrentPosition(0), plat::AudioResult::Ok);
  EXPECT_LT(b->CurrentPosition(), 30000u);
}

TEST_F(AudioTest, VolumeIsHundredthsOfADecibel) {
  auto b = MonoBuffer();
  struct Case {
    int32_t volume;
    double gain;
  };
  // Gain is 10^(volume / 2000): -600 gives 10^-0.3 = 0.501187. The tolerance scales with the gain,
  // since a fixed 1e-4 would let a gain of 0 pass for 1e-5.
  for (const Case c : {Case{0, 1.0}, Case{-2000, 0.1}, Case{-600, 0.501187}, Case{-10000, 1e-5}}) {
    ASSERT_EQ(b->SetVolume(c.volume), plat::AudioResult::Ok) << c.volume;
    EXPECT_NEAR(b->Gain(), c.gain, c.gain * 1e-4) << c.volume;
  }
  EXPECT_EQ(b->SetVolume(1), plat::AudioResult::InvalidParam);
  EXPECT_EQ(b->SetVolume(-10001), plat::AudioResult::InvalidParam);
  // Refused values leave the last accepted volume, set by the final case of the loop, in place.
  EXPECT_EQ(b->Volume(), -10000);
}

// The engine's coordinates have z pointing into the screen; OpenAL's point out of it.
TEST_F(AudioTest, PositionsFlipHandedness) {
  auto b = MonoBuffer();
  ASSERT_EQ(b->SetPosition3D(0.75f, -1.5f, 2.0f), plat::AudioResult::Ok);
  float x, y, z;
  b->SourcePosition(x, y, z);
  EXPECT_FLOAT_EQ(x, 0.75f);
  EXPECT_FLOAT_EQ(y, -1.5f);
  EXPECT_FLOAT_EQ(z, -2.0f);
  EXPECT_EQ(b->SetPosition3D(NAN, 0, 0), plat::AudioResult::InvalidParam);
  EXPECT_TRUE(device->SetListenerPosition(0, 0, -1));
}

TEST_F(AudioTest, WaveOutputVolumeSetsTheDeviceGain) {
  // The two 16-bit halves are averaged into one gain: (32768 + 16384) / 2 / 65535 is about 0.375.
  plat::SetWaveOutputVolume(0x8000 | 0x4000u << 16);
  EXPECT_NEAR(device->MasterGain(), (0x8000 + 0x4000) / 2.0 / 65535.0, 1e-4);
  plat::SetWaveOutputVolume(0xFFFFFFFFu);
  EXPECT_NEAR(device->MasterGain(), 1.0, 1e-6);
}

TEST_F(AudioTest, LoadRefusesWhatOpenALCannotPlay) {
  auto b = device->CreateBuffer();
  std::vector<uint8_t> pcm(300, 0);
  struct Case {
    plat::PcmFormat format;
    size_t bytes;
    plat::AudioResult expected;
  };
  // Each of the first three sizes is a whole number of frames (300 / 3, 300 / 6, 300 / 2), so
  // those cases can fail on the format alone. 298 / 4 leaves half a frame.
  const Case cases[] = {
      {{1, 22050, 24}, 300, plat::AudioResult::BadFormat},
      {{3, 22050, 16}, 300, plat::AudioResult::BadFormat},
      {{1, 0, 16}, 300, plat::AudioResult::BadFormat},
      {{2, 22050, 16}, 298, plat::AudioResult::InvalidParam},  // not whole frames
      {{1, 22050, 8}, 0, plat::AudioResult::InvalidParam},
      {{2, 11025, 8}, 300, plat::AudioResult::Ok},
  };
  for (const Case& c : cases)
    EXPECT_EQ(b->Load(c.format, pcm.data(), c.bytes), c.expected)
        << c.format.Channels << "ch " << c.format.BitsPerSample << "bit " << c.bytes;
  EXPECT_FALSE(b->Positional());  // stereo
}

TEST_F(AudioTest, UnloadedBufferReportsNoBuffer) {
  auto b = device->CreateBuffer();
  EXPECT_EQ(b->Play(false), plat::AudioResult::NoBuffer);
  EXPECT_EQ(b->Stop(), plat::AudioResult::NoBuffer);
  EXPECT_EQ(b->Status(), 0u);
}

TEST_F(AudioTest, LostBufferPlaysOnlyAfterRestore) {
  auto b = MonoBuffer();
  b->MarkLost();
  // Compared for equality: a lost buffer reports no playing or looping bit beside the lost one.
  EXPECT_EQ(b->Status(), plat::kAudioStatusLost);
  EXPECT_EQ(b->Play(false), plat::AudioResult::BufferLost);
  ASSERT_EQ(b->Restore(), plat::AudioResult::Ok);
  EXPECT_FALSE(b->Lost());
  EXPECT_EQ(b->Play(false), plat::AudioResult::Ok);
}

}  // namespace
