// Sound-effect output on OpenAL Soft: one device with its listener, and static buffers
// (one OpenAL source playing one OpenAL buffer each) filled once from PCM data.
//
// Owns: the OpenAL device and context (AudioDevice), and per buffer one source and one
// buffer name (AudioBuffer). Both are move-only; a buffer must not outlive its device.
//
// Units: volume in hundredths of a decibel, 0 = full level, -10000 = silent
// (gain = 10^(v/2000)); offsets in bytes of the PCM data; positions in the left-handed
// coordinates the engine uses (x right, y up, z into the screen) which are flipped to
// OpenAL's right-handed ones here (z negated).
//
// Headless runs use OpenAL Soft's null device (ALSOFT_DRIVERS=null); when no device can be
// opened at all, or the machine shows no audio output (AudioOutputPresent), AudioDevice::Open
// returns nothing and the caller runs silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

enum class AudioResult {
  Ok,
  InvalidParam,  // value out of range, empty or misaligned data
  BadFormat,     // a PCM layout OpenAL cannot play
  OutOfMemory,
  BufferLost,  // the buffer's data was lost (see AudioBuffer::MarkLost) and needs Restore
  NoBuffer,    // nothing has been loaded yet
  Generic,
};

struct PcmFormat {
  uint16_t Channels = 0;  // 1 or 2
  uint32_t SamplesPerSec = 0;
  uint16_t BitsPerSample = 0;  // 8 (unsigned) or 16 (signed little-endian)
};

// Status bits in the layout of the engine's sound status.
constexpr uint32_t kAudioStatusPlaying = 0x1;
constexpr uint32_t kAudioStatusLost = 0x2;
constexpr uint32_t kAudioStatusLooping = 0x4;

class AudioBuffer;

// The wave output volume of the process, applied to every open device as its output gain:
// low word the left channel, high word the right, 0..0xFFFF each (their mean is used).
// Full scale at start.
void SetWaveOutputVolume(uint32_t leftRight);
uint32_t WaveOutputVolume();

class AudioDevice {
 public:
  // Opens the default output device with a context. sampleRate 0 leaves the device's own
  // rate. Returns nullptr when there is no usable device.
  static std::unique_ptr<AudioDevice> Open(uint32_t sampleRate = 0);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Listener settings; false when OpenAL reports an error.
  bool SetListenerPosition(float x, float y, float z);
  // As OpenAL holds it (right-handed), for checks.
  void ListenerPosition(float& x, float& y, float& z) const;
  bool SetDopplerFactor(float factor);
  // Applied to every source of this device (OpenAL has no listener-wide roll-off).
  bool SetRolloffFactor(float factor);
  float RolloffFactor() const { return rolloff_; }
  // Output gain of the whole device, 0..1, as the wave output volume sets it.
  float MasterGain() const;

  std::unique_ptr<AudioBuffer> CreateBuffer();
  void ApplyWaveVolume();

  // Makes this device's context current (one device exists in the program; tests may open
  // several in turn).
  void MakeCurrent() const;

 private:
  struct Handles;
  explicit AudioDevice(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
  float rolloff_ = 1.0f;
};

class AudioBuffer {
 public:
  ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  // Fills the buffer with PCM data; replaces earlier data and stops the source. Empty data
  // or a size that is not a whole number of frames is InvalidParam; an unsupported layout
  // BadFormat.
  AudioResult Load(const PcmFormat& format, const void* data, size_t bytes);
  bool Loaded() const { return bytes_ > 0; }
  size_t Bytes() const { return bytes_; }
  const PcmFormat& Format() const { return format_; }
  // Only mono data is placed in space; stereo plays as it is.
  bool Positional() const { return Loaded() && format_.Channels == 1; }

  // Starts from the current position; a buffer that is already playing is not restarted,
  // only its looping flag changes.
  AudioResult Play(bool looped);
  // Halts and keeps the position, so the next Play resumes there.
  AudioResult Stop();
  AudioResult SetCurrentPosition(uint32_t byteOffset);
  uint32_t CurrentPosition() const;
  uint32_t Status() const;
  bool Looping() const { return looped_; }
  // Hundredths of a dB, -10000..0.
  AudioResult SetVolume(int32_t volume);
  int32_t Volume() const { return volume_; }
  float Gain() const;
  // Engine (left-handed) coordinates; applied at once.
  AudioResult SetPosition3D(float x, float y, float z);
  // The position as OpenAL holds it (right-handed), for checks.
  void SourcePosition(float& x, float& y, float& z) const;
  void SetRolloffFactor(float factor);

  // A device reset loses the buffer's data: playing then reports BufferLost until Restore.
  // OpenAL Soft keeps buffers through everything we do, so only a reopened device (or a test)
  // marks a buffer lost.
  void MarkLost();
  bool Lost() const { return lost_; }
  // Makes the buffer usable again; its data is gone (silence of the same size) and must be
  // loaded again.
  AudioResult Restore();

 private:
  friend class AudioDevice;
  AudioBuffer(const AudioDevice* device, uint32_t source, uint32_t buffer);
  const AudioDevice* device_;
  uint32_t source_ = 0;
  uint32_t buffer_ = 0;
  size_t bytes_ = 0;
  PcmFormat format_;
  bool looped_ = false;
  bool lost_ = false;
  int32_t volume_ = 0;
};

}  // namespace plat
