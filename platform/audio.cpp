/*
 * Plays PCM sound through OpenAL. Open builds a device and context pair, and CreateBuffer gives
 * out buffers that each own one AL source and one AL buffer; Load must succeed before Play, Stop
 * or SetCurrentPosition do anything. AL calls act on whichever context is current, so methods make
 * their device's context current before touching AL. Those that report an AL outcome first drain
 * the stale error, so that the code they return belongs to their own calls. A process-wide wave
 * volume is kept beside the list of open devices and is applied to each as listener gain.
 */
#include "platform/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/midi.h"

namespace plat {

// Owns the device and context. The context is unbound if current and destroyed before its device
// is closed, the order OpenAL needs. Null members are skipped, so a half-finished Open can simply
// drop it.
struct AudioDevice::Handles {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ~Handles() {
    if (context) {
      if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

namespace {

AudioResult FromAlError(ALenum error) {
  switch (error) {
    case AL_NO_ERROR:
      return AudioResult::Ok;
    case AL_INVALID_VALUE:
    case AL_INVALID_ENUM:
    case AL_INVALID_NAME:
      return AudioResult::InvalidParam;
    case AL_OUT_OF_MEMORY:
      return AudioResult::OutOfMemory;
    default:
      return AudioResult::Generic;
  }
}

// Returns 0 for a layout outside mono or stereo at 8 or 16 bits; Load turns that into BadFormat.
ALenum AlFormat(const PcmFormat& f) {
  if (f.Channels == 1 && f.BitsPerSample == 8) return AL_FORMAT_MONO8;
  if (f.Channels == 1 && f.BitsPerSample == 16) return AL_FORMAT_MONO16;
  if (f.Channels == 2 && f.BitsPerSample == 8) return AL_FORMAT_STEREO8;
  if (f.Channels == 2 && f.BitsPerSample == 16) return AL_FORMAT_STEREO16;
  return 0;
}

// Devices are opened and closed on the main thread only.
std::vector<AudioDevice*>& OpenDevices() {
  static std::vector<AudioDevice*> devices;
  return devices;
}
uint32_t gWaveVolume = 0xFFFFFFFFu;

// Averages the low and high 16 bits into one gain from 0 to 1, as the listener has no separate
// left and right. 0xFFFFFFFF gives 1.0; 0x0000FFFF gives 0.5.
float GainOf(uint32_t leftRight) {
  return static_cast<float>(((leftRight & 0xFFFF) + (leftRight >> 16)) / 2.0 / 65535.0);
}

}  // namespace

void SetWaveOutputVolume(uint32_t leftRight) {
  // Stored before the loop because ApplyWaveVolume reads it, and so that devices opened later
  // start with it too.
  gWaveVolume = leftRight;
  for (AudioDevice* d : OpenDevices()) d->ApplyWaveVolume();
}

uint32_t WaveOutputVolume() { return gWaveVolume; }

void AudioDevice::ApplyWaveVolume() {
  MakeCurrent();
  alListenerf(AL_GAIN, GainOf(gWaveVolume));
  alGetError();
}

std::unique_ptr<AudioDevice> AudioDevice::Open(uint32_t sampleRate) {
  // Without any audio output OpenAL would only try every back end in turn (a sound server,
  // then each possible ALSA card) to fail the same way, a good part of the start-up.
  if (!AudioHeadless() && !AudioOutputPresent()) return nullptr;
  auto h = std::make_unique<Handles>();
  h->device = alcOpenDevice(nullptr);
  if (!h->device) return nullptr;
  const ALCint attrs[] = {ALC_FREQUENCY, static_cast<ALCint>(sampleRate), 0};
  // A rate of 0 passes no attributes and leaves the mixing frequency to OpenAL.
  h->context = alcCreateContext(h->device, sampleRate ? attrs : nullptr);
  if (!h->context) return nullptr;
  std::unique_ptr<AudioDevice> dev(new AudioDevice(std::move(h)));
  dev->MakeCurrent();
  // The engine's sounds fade with distance as inverse distance from one unit on.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alGetError();
  dev->ApplyWaveVolume();
  return dev;
}

AudioDevice::AudioDevice(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {
  OpenDevices().push_back(this);
}

// The body runs before handles_ is destroyed, so the device has left the list by the time its
// context goes and SetWaveOutputVolume cannot reach it.
AudioDevice::~AudioDevice() {
  auto& list = OpenDevices();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void AudioDevice::MakeCurrent() const {
  if (alcGetCurrentContext() != handles_->context) alcMakeContextCurrent(handles_->context);
}

bool AudioDevice::SetListenerPosition(float x, float y, float z) {
  MakeCurrent();
  alGetError();
  // Z is negated here and in SetPosition3D, so both share one handedness. The getters return AL's
  // own value: after setting z to 5 they read -5.
  alListener3f(AL_POSITION, x, y, -z);
  return alGetError() == AL_NO_ERROR;
}

void AudioDevice::ListenerPosition(float& x, float& y, float& z) const {
  MakeCurrent();
  alGetListener3f(AL_POSITION, &x, &y, &z);
  alGetError();
}

bool AudioDevice::SetDopplerFactor(float factor) {
  MakeCurrent();
  alGetError();
  alDopplerFactor(factor);
  return alGetError() == AL_NO_ERROR;
}

bool AudioDevice::SetRolloffFactor(float factor) {
  // Written as a negation so that NaN is refused along with negative values. The factor is only
  // stored: CreateBuffer hands it to new buffers, while existing ones keep theirs.
  if (!(factor >= 0.0f)) return false;
  rolloff_ = factor;
  return true;
}

float AudioDevice::MasterGain() const {
  MakeCurrent();
  ALfloat g = 1.0f;
  alGetListenerf(AL_GAIN, &g);
  return g;
}

std::unique_ptr<AudioBuffer> AudioDevice::CreateBuffer() {
  MakeCurrent();
  alGetError();
  ALuint source = 0, buffer = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return nullptr;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    // No AudioBuffer owns the source yet, so it has to be freed by hand.
    alDeleteSources(1, &source);
    return nullptr;
  }
  // The buffer keeps a plain pointer to this device and uses it even in its destructor, so it must
  // be destroyed before the device.
  std::unique_ptr<AudioBuffer> b(new AudioBuffer(this, source, buffer));
  b->SetRolloffFactor(rolloff_);
  return b;
}

AudioBuffer::AudioBuffer(const AudioDevice* device, uint32_t source, uint32_t buffer)
    : device_(device), source_(source), buffer_(buffer) {
  alSourcef(source_, AL_REFERENCE_DISTANCE, 1.0f);
}

AudioBuffer::~AudioBuffer() {
  device_->MakeCurrent();
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  alDeleteSources(1, &source_);
  alDeleteBuffers(1, &buffer_);
  alGetError();
}

AudioResult AudioBuffer::Load(const PcmFormat& format, const void* data, size_t bytes) {
  const ALenum alFormat = AlFormat(format);
  if (!alFormat || format.SamplesPerSec == 0) return AudioResult::BadFormat;
  const size_t frame = format.Channels * (format.BitsPerSample / 8u);
  // Only whole frames are accepted: 16-bit stereo has 2 * 2 = 4 bytes a frame, so 10 bytes are
  // refused. The AlFormat check above guarantees that frame is not zero.
  if (bytes == 0 || !data || bytes % frame != 0 ||
      bytes > static_cast<size_t>(std::numeric_limits<ALsizei>::max()))
    return AudioResult::InvalidParam;
  device_->MakeCurrent();
  alGetError();
  alSourceStop(source_);
  // OpenAL refuses to refill a buffer that is attached to a source, so it is detached first and
  // attached again after the upload.
  alSourcei(source_, AL_BUFFER, 0);
  alBufferData(buffer_, alFormat, data, static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(format.SamplesPerSec));
  if (const ALenum e = alGetError(); e != AL_NO_ERROR) {
    bytes_ = 0;
    // Here an invalid enum means the format was refused, which FromAlError would report as
    // InvalidParam.
    return e == AL_INVALID_ENUM ? AudioResult::BadFormat : FromAlError(e);
  }
  alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
  bytes_ = bytes;
  format_ = format;
  lost_ = false;
  return FromAlError(alGetError());
}

AudioResult AudioBuffer::Play(bool looped) {
  if (!Loaded()) return AudioResult::NoBuffer;
  if (lost_) return AudioResult::BufferLost;
  device_->MakeCurrent();
  alGetError();
  looped_ = looped;
  alSourcei(source_, AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // alSourcePlay on a playing source would restart it from the beginning, so a repeated Play only
  // updates the looping flag.
  if (state != AL_PLAYING) alSourcePlay(source_);
  return FromAlError(alGetError());
}

AudioResult AudioBuffer::Stop() {
  if (!Loaded()) return AudioResult::NoBuffer;
  device_->MakeCurrent();
  alGetError();
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // Pausing keeps the play position, as a stopped buffer is expected to.
  if (state == AL_PLAYING) alSourcePause(source_);
  return FromAlError(alGetError());
}

AudioResult AudioBuffer::SetCurrentPosition(uint32_t byteOffset) {
  if (!Loaded()) return AudioResult::NoBuffer;
  device_->MakeCurrent();
  alGetError();
  const size_t frame = format_.Channels * (format_.BitsPerSample / 8u);
  // Past the end is clamped to the last frame start, as a play cursor can only be inside.
  size_t offset = std::min<size_t>(byteOffset, bytes_ - frame);
  // Rounds down to a frame start. With 4000 bytes of 16-bit stereo, 1003 becomes 1000 and 5000 is
  // clamped to 3996. The subtraction above cannot wrap, as Load accepts at least one frame.
  offset -= offset % frame;
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state == AL_STOPPED) {
    // A finished source would restart from 0 on play; rewind it so the offset holds.
    alSourceRewind(source_);
  }
  alSourcei(source_, AL_BYTE_OFFSET, static_cast<ALint>(offset));
  return FromAlError(alGetError());
}

uint32_t AudioBuffer::CurrentPosition() const {
  if (!Loaded()) return 0;
  device_->MakeCurrent();
  ALint offset = 0;
  alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
  alGetError();
  return static_cast<uint32_t>(std::max(offset, 0));
}

uint32_t AudioBuffer::Status() const {
  // Loss is reported ahead of everything else. Paused and finished sounds both give 0.
  if (lost_) return kAudioStatusLost;
  if (!Loaded()) return 0;
  device_->MakeCurrent();
  ALint state = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  alGetError();
  if (state != AL_PLAYING) return 0;
  return kAudioStatusPlaying | (looped_ ? kAudioStatusLooping : 0);
}

AudioResult AudioBuffer::SetVolume(int32_t volume) {
  if (volume < -10000 || volume > 0) return AudioResult::InvalidParam;
  volume_ = volume;
  device_->MakeCurrent();
  alGetError();
  alSourcef(source_, AL_GAIN, Gain());
  return FromAlError(alGetError());
}

// Volume is in hundredths of a decibel: 0 gives 1.0, -2000 gives 0.1 and -10000 gives 0.00001.
float AudioBuffer::Gain() const { return static_cast<float>(std::pow(10.0, volume_ / 2000.0)); }

AudioResult AudioBuffer::SetPosition3D(float x, float y, float z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return AudioResult::InvalidParam;
  device_->MakeCurrent();
  alGetError();
  alSource3f(source_, AL_POSITION, x, y, -z);
  return FromAlError(alGetError());
}

void AudioBuffer::SourcePosition(float& x, float& y, float& z) const {
  device_->MakeCurrent();
  alGetSource3f(source_, AL_POSITION, &x, &y, &z);
  alGetError();
}

void AudioBuffer::SetRolloffFactor(float factor) {
  device_->MakeCurrent();
  alSourcef(source_, AL_ROLLOFF_FACTOR, factor);
  alGetError();
}

// Stops the sound and makes Play refuse until a Load succeeds. Size and format are kept, because
// Restore needs them.
void AudioBuffer::MarkLost() {
  if (!Loaded()) return;
  device_->MakeCurrent();
  alSourceStop(source_);
  alGetError();
  lost_ = true;
}

AudioResult AudioBuffer::Restore() {
  if (!lost_) return AudioResult::Ok;
  // The memory comes back empty: the caller has to load the data again.
  const PcmFormat format = format_;
  // 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit is signed and silent at 0.
  const std::vector<uint8_t> silence(bytes_, format.BitsPerSample == 8 ? 0x80 : 0);
  const AudioResult r = Load(format, silence.data(), silence.size());
  if (r == AudioResult::Ok) lost_ = false;
  return r;
}

}  // namespace plat
