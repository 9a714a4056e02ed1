/*
 * Plays sound effects through the platform audio device and reports outcomes as DirectSound result
 * codes. A TDirectSound must exist before its buffers, which register themselves in its list and
 * use its 3D mapping. Loading parses the WAVE header, creates a platform buffer and copies the
 * samples into it; playing, stopping and placing then act on that buffer. Most outcomes pass
 * through SetResult into the device's shared LastResult, where the next call overwrites them.
 * Use3D is shared by the device's buffers as well, so one failed 3D placement turns 3D off for
 * them all.
 */
#include "engine/media/sound.h"

#include <algorithm>
#include <vector>

#include "platform/audio.h"
#include "platform/cp1251.h"

namespace {

// The return after the switch covers a value outside the enumeration.
int32_t ToDSResult(plat::AudioResult r) {
  switch (r) {
    case plat::AudioResult::Ok:
      return DS_OK;
    case plat::AudioResult::InvalidParam:
      return DSERR_INVALIDPARAM;
    case plat::AudioResult::BadFormat:
      return DSERR_BADFORMAT;
    case plat::AudioResult::OutOfMemory:
      return DSERR_OUTOFMEMORY;
    case plat::AudioResult::BufferLost:
      return DSERR_BUFFERLOST;
    case plat::AudioResult::NoBuffer:
      return DSERR_INVALIDCALL;
    case plat::AudioResult::Generic:
      return DSERR_GENERIC;
  }
  return DSERR_GENERIC;
}

// The layouts the output can play: 8 or 16 bits, mono or stereo, frames packed.
bool PlayableFormat(const TWaveFormatEx& f) {
  // For 16-bit stereo nBlockAlign must be 2 * 16 / 8 = 4; a header with padded frames is refused.
  return (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec > 0;
}

[[noreturn]] void RaiseCannotBeMade(const char* what) {
  throw EDirectSoundError(std::string(what) + " cannot be made");
}

}  // namespace

std::string DSErrorText(int32_t result) {
  switch (result) {
    case DS_OK:
      return "The request completed successfully.";
    case DSERR_UNSUPPORTED:
      return "The function called is not supported at this time.";
    case DSERR_NOINTERFACE:
      return "The requested COM interface is not available.";
    case DSERR_GENERIC:
      return "An undetermined error occurred inside the DirectSound subsystem.";
    case DSERR_NOAGGREGATION:
      return "The object does not support aggregation.";
    case DSERR_OUTOFMEMORY:
      return "The DirectSound subsystem could not allocate sufficient memory to complete the "
             "caller+s request.";
    case DSERR_INVALIDPARAM:
      return "An invalid parameter was passed to the returning function.";
    case DSERR_ALLOCATED:
      return "The request failed because resources, such as a priority level, were already in use "
             "by another caller.";
    case DSERR_CONTROLUNAVAIL:
      return "The control (volume, pan, and so forth) requested by the caller is not available.";
    case DSERR_INVALIDCALL:
      return "This function is not valid for the current state of this object.";
    case DSERR_PRIOLEVELNEEDED:
      return "The caller does not have the priority level required for the function to succeed.";
    case DSERR_BADFORMAT:
      return "The specified wave format is not supported.";
    case DSERR_NODRIVER:
      return "No sound driver is available for use.";
    case DSERR_ALREADYINITIALIZED:
      return "The object is already initialized.";
    case DSERR_BUFFERLOST:
      return "The buffer memory has been lost and must be restored.";
    case DSERR_OTHERAPPHASPRIO:
      return "Another application has a higher priority level, preventing this call from "
             "succeeding.";
    case DSERR_UNINITIALIZED:
      return "The IDirectSound::Initialize method has not been called or has not been called "
             "successfully "
             "before other methods were called.";
    default:
      return "Unrecognized Error";
  }
}

void CheckDSResult(const std::string& context, int32_t result) {
  // Failure codes have the top bit set and are therefore negative as int32_t; DS_OK and positive
  // values pass without an exception.
  if (DSFailed(result)) throw EDirectSoundError(context + ": " + DSErrorText(result));
}

// ---- device ----

TDirectSound::TDirectSound(void* window, int32_t level, int32_t flags)
    : Window(window), Level(level), Flags(flags) {
  Use3D = true;
  // Checked before the device is opened, so a bad level costs no audio resources.
  if (level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) RaiseCannotBeMade("CooperativeLevel");
  // The higher levels ask for the fixed output format of 22050 samples per second.
  IDSound = plat::AudioDevice::Open(level >= DSSCL_PRIORITY ? 22050 : 0);
  if (!IDSound) RaiseCannotBeMade("DirectSound");
  IPrimary = true;
  if (Use3D) {
    // The listener sits one unit in front of the plane of the sounds.
    const bool ok = IDSound->SetListenerPosition(0.0f, 0.0f, -1.0f) &&
                    IDSound->SetDopplerFactor(5.0f) && IDSound->SetRolloffFactor(0.25f);
    // Failing to set up the listener is not fatal: the device stays usable with Use3D off, and
    // only LastResult and IListener show it.
    LastResult = ok ? DS_OK : DSERR_GENERIC;
    IListener = ok;
    if (!ok) Use3D = false;
  }
}

// Buffers are detached while the platform device still exists, so their platform buffers go before
// it. Each buffer's Sound becomes null, which keeps its own destructor from reaching into this
// list later.
TDirectSound::~TDirectSound() {
  // The buffers belong to their named sounds; they only lose their output here.
  for (auto it = Buffers.rbegin(); it != Buffers.rend(); ++it) (*it)->DetachFromDevice();
  Buffers.clear();
  IListener = false;
  IPrimary = false;
  IDSound.reset();
}

void TDirectSound::SetUse3D(bool flag) {
  if (!flag) IListener = false;
  // Works as a latch: once Use3D is false, passing true leaves it false.
  Use3D = flag && Use3D;
}

// Only stores the values; a sound already placed keeps its position until its next SetPosition3D
// call.
void TDirectSound::Set3DMapping(int32_t centerX, int32_t centerY, double scaleX, double scaleY,
                                double scaleZ, int32_t centerZ) {
  CenterX = centerX;
  CenterY = centerY;
  CenterZ = centerZ;
  ScaleX = scaleX;
  ScaleY = scaleY;
  ScaleZ = scaleZ;
}

// ---- buffer ----

TDirectSoundBuffer::TDirectSoundBuffer(TDirectSound* sound) : Sound(sound) {
  if (!sound)
    throw EDirectSoundError(
        "Only TDirectSound class child may act as a TDirectSoundBuffer object owner.");
  // The device keeps this raw pointer, so the destructor has to take it out again unless the
  // device went first.
  Sound->Buffers.push_back(this);
}

TDirectSoundBuffer::~TDirectSoundBuffer() {
  if (IBuffer) IBuffer->Stop();
  IBuffer.reset();
  // Null after DetachFromDevice, when there is no device list left to leave.
  if (Sound) {
    auto& list = Sound->Buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// Does not remove itself from the device's list, because the device's destructor is iterating over
// that list when it calls this. Afterwards Loaded() is false, so Play and Stop raise while
// SetVolume and SetCurrentPosition return DSERR_INVALIDCALL.
void TDirectSoundBuffer::DetachFromDevice() {
  IBuffer.reset();
  I3DBuffer = false;
  Sound = nullptr;
}

bool TDirectSoundBuffer::Loaded() const { return IBuffer && IBuffer->Loaded(); }

// Hands the code back so that callers can record and return it in one expression; without a device
// it is returned but stored nowhere.
int32_t TDirectSoundBuffer::SetResult(int32_t result) {
  if (Sound) Sound->LastResult = result;
  return result;
}

// Reads the wave header, so Wave must be open already. With DSBCAPS_CTRLVOLUME on a 3D device the
// flags become 0x80 | 0x2 | 0x10 = 0x92. A negative data size becomes 0, which the loader then
// rejects as DSERR_INVALIDPARAM.
void TDirectSoundBuffer::FillBufferDesc(uint32_t flags, TDSBufferDesc& desc) {
  desc = TDSBufferDesc{};
  desc.dwFlags = flags | DSBCAPS_STATIC;
  if (Sound && Sound->Use3D) desc.dwFlags |= DSBCAPS_CTRL3D;
  desc.dwBufferBytes = static_cast<uint32_t>(std::max(Wave.DataSize, 0));
  desc.Format = Wave.Format;
}

void TDirectSoundBuffer::LoadFromFile(const std::string& fileName) {
  LoadFromFile(fileName, DSBCAPS_CTRLVOLUME);
}

void TDirectSoundBuffer::LoadFromFile(const std::string& fileName, uint32_t flags) {
  plat::TFileStream file(fileName, plat::fmOpenRead | plat::fmShareDenyNone);
  LoadFromStreamFlags(file, flags);
}

void TDirectSoundBuffer::LoadFromStream(plat::TStream& stream) {
  LoadFromStreamFlags(stream, DSBCAPS_CTRLVOLUME);
}

// Replaces the current sound. The old platform buffer is dropped only after the new header has
// been opened, so a stream that is not a readable wave raises while the old buffer is still held;
// a later failure leaves the old sound gone.
void TDirectSoundBuffer::LoadFromStreamFlags(plat::TStream& stream, uint32_t flags) {
  CloseWave(Wave);
  if (!OpenWave(&stream, Wave))
    throw EDirectSoundBufferError(plat::FromUtf8("Невозможно загрузить звук из потока"));
  TDSBufferDesc desc;
  FillBufferDesc(flags, desc);

  IBuffer.reset();
  I3DBuffer = false;
  if (!Sound)
    throw EDirectSoundError(
        "Only TDirectSound class child may act as a TDirectSoundBuffer object owner.");
  // The output takes whole sample frames only; a trailing partial frame is dropped.
  const uint32_t frame = std::max<uint32_t>(desc.Format.nBlockAlign, 1);
  int32_t created = DS_OK;
  // Less than one whole frame counts as no data: 3 bytes with a 4-byte frame give 3 / 4 = 0.
  if (desc.dwBufferBytes / frame == 0)
    created = DSERR_INVALIDPARAM;
  else if (!PlayableFormat(desc.Format))
    created = DSERR_BADFORMAT;
  else if (!(IBuffer = Sound->Device()->CreateBuffer()))
    created = DSERR_OUTOFMEMORY;
  // Recorded before the check, so LastResult holds the code even when the exception is thrown.
  SetResult(created);
  CheckDSResult("Pufferobjekt anlegen", created);

  if (Sound->Use3D && (desc.dwFlags & DSBCAPS_CTRL3D)) {
    I3DBuffer = true;
  } else if (Sound->Use3D) {
    // Reached when an override of FillBufferDesc leaves out DSBCAPS_CTRL3D; 3D then goes off for
    // the whole device, not just for this buffer.
    Sound->SetUse3D(false);
  }
  FillBuffer(desc);
}

// Expects Wave positioned at its sample data and IBuffer already created; raises if the data is
// short or the platform refuses it.
void TDirectSoundBuffer::FillBuffer(const TDSBufferDesc& desc) {
  const uint32_t frame = std::max<uint32_t>(desc.Format.nBlockAlign, 1);
  const uint32_t bytes = desc.dwBufferBytes;
  // The data chunk's size comes from the file: it is checked against what the stream holds
  // before anything that large is allocated.
  const int64_t available = Wave.Stream->Size() - Wave.Stream->Position();
  // Compared in 64 bits, so a size field near the 32-bit limit cannot wrap into a small number.
  if (available < static_cast<int64_t>(bytes))
    throw EDirectSoundBufferError("EOF beim Lesen der Audiodaten");
  std::vector<uint8_t> data(bytes);
  // The read itself can still come up short, so its count is checked too.
  if (ReadWave(Wave, static_cast<int32_t>(bytes), data.data()) < static_cast<int32_t>(bytes))
    throw EDirectSoundBufferError("EOF beim Lesen der Audiodaten");
  const plat::PcmFormat format{desc.Format.nChannels, desc.Format.nSamplesPerSec,
                               desc.Format.wBitsPerSample};
  // Rounds down to whole frames: 1003 bytes of 16-bit stereo load as 1003 - 1003 % 4 = 1000.
  const int32_t r =
      SetResult(ToDSResult(IBuffer->Load(format, data.data(), bytes - bytes % frame)));
  CheckDSResult("TDirectSoundBuffer.LoadFromStream: Lock", r);
  if (IBuffer && Sound) IBuffer->SetRolloffFactor(Sound->Device()->RolloffFactor());
}

// Returns the result code instead of raising for playback failures; only a buffer without data
// raises. A lost buffer gets one round of restore, refill through OnLost and a second attempt.
int32_t TDirectSoundBuffer::Play(bool looped) {
  if (!Loaded()) throw EDirectSoundBufferError("TDSoundBuffer.Play: BufferObject = nil");
  int32_t r = SetResult(ToDSResult(IBuffer->Play(looped)));
  // Success and every failure other than a lost buffer end here.
  if (r != DSERR_BUFFERLOST) return r;
  const bool restored = IBuffer->Restore() == plat::AudioResult::Ok;
  // Restored memory comes back empty, so it is refilled before playing, like a buffer
  // that could not be restored at all.
  if (OnLost)
    OnLost(this);
  else if (!restored)
    return r;
  // The handler may have replaced or dropped IBuffer, so it is tested again before use.
  if (!Loaded()) return SetResult(DSERR_BUFFERLOST);
  return SetResult(ToDSResult(IBuffer->Play(looped)));
}

void TDirectSoundBuffer::Stop() {
  if (!Loaded()) throw EDirectSoundBufferError("TDSoundBuffer.Stop: BufferObject = nil");
  SetResult(ToDSResult(IBuffer->Stop()));
}

// Unlike Play and Stop, an unloaded buffer gives DSERR_INVALIDCALL here rather than an exception,
// so positions and volumes can be set on empty sounds.
int32_t TDirectSoundBuffer::SetCurrentPosition(uint32_t offset) {
  if (!Loaded()) return SetResult(DSERR_INVALIDCALL);
  return SetResult(ToDSResult(IBuffer->SetCurrentPosition(offset)));
}

int32_t TDirectSoundBuffer::SetVolume(int32_t volume) {
  if (!Loaded()) return SetResult(DSERR_INVALIDCALL);
  return SetResult(ToDSResult(IBuffer->SetVolume(volume)));
}

// Translates the platform's status bits into DSBSTATUS_* bits. A buffer that does not exist reads
// as 0, the same as a stopped one; LastResult tells them apart.
uint32_t TDirectSoundBuffer::GetStatus() {
  if (!IBuffer) {
    SetResult(DSERR_INVALIDCALL);
    return 0;
  }
  const uint32_t s = IBuffer->Status();
  SetResult(DS_OK);
  uint32_t status = 0;
  if (s & plat::kAudioStatusPlaying) status |= DSBSTATUS_PLAYING;
  if (s & plat::kAudioStatusLooping) status |= DSBSTATUS_LOOPING;
  if (s & plat::kAudioStatusLost) status |= DSBSTATUS_BUFFERLOST;
  return status;
}

// The coordinates are stored even when 3D is off or nothing is loaded, but are not applied later
// by themselves.
void TDirectSoundBuffer::SetPosition3D(float x, float y, float z) {
  X = x;
  Y = y;
  Z = z;
  if (!Sound || !Sound->Use3D || !I3DBuffer || !IBuffer) return;
  // Distance from the centre times the scale: x = 500 with CenterX = 400 and ScaleX = 0.01 gives
  // 1.0.
  const double px = (x - Sound->CenterX) * Sound->ScaleX;
  const double py = (y - Sound->CenterY) * Sound->ScaleY;
  const double pz = (z - Sound->CenterZ) * Sound->ScaleZ;
  const int32_t r = SetResult(ToDSResult(IBuffer->SetPosition3D(
      static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz))));
  // A refused position switches 3D off for the whole device, so later calls return early and
  // sounds play unplaced.
  if (DSFailed(r)) Sound->SetUse3D(false);
}

// ---- named sounds ----

TWaveCollectionItem::TWaveCollectionItem(TSoundBufferCollection* collection)
    : THashCollectionItem(collection), Sound(collection ? collection->Sound : nullptr) {
  // With a null collection Sound is null and this constructor raises, so the next line is never
  // reached with a null pointer.
  Buffer = std::make_unique<TDirectSoundBuffer>(Sound);
  // A copy: changing the collection's OnLost later does not affect items that already exist.
  Buffer->OnLost = collection->OnLost;
}

TWaveCollectionItem::~TWaveCollectionItem() { Buffer.reset(); }

void TWaveCollectionItem::LoadFromStream(plat::TStream& stream) { Buffer->LoadFromStream(stream); }

int32_t TWaveCollectionItem::Play() { return Buffer->Play(Looped); }

// Raises when nothing is loaded, since the buffer's Stop does; the rewind is then not reached.
void TWaveCollectionItem::Stop() {
  Buffer->Stop();
  Buffer->SetCurrentPosition(0);
}

void TWaveCollectionItem::SetLooped(bool flag) {
  // An unchanged flag must not interrupt a sound that is playing.
  if (flag == Looped) return;
  // The Loaded test avoids the exception Stop raises on an empty buffer. The new flag takes effect
  // at the next Play, which passes it to the buffer.
  if (Buffer->Loaded()) Buffer->Stop();
  Looped = flag;
}

bool TWaveCollectionItem::IsPlaying() {
  return (Buffer->GetStatus() & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0;
}
bool TWaveCollectionItem::IsLooping() { return (Buffer->GetStatus() & DSBSTATUS_LOOPING) != 0; }
void TWaveCollectionItem::SetPosition(uint32_t offset) { Buffer->SetCurrentPosition(offset); }
void TWaveCollectionItem::SetVolume(int32_t volume) { Buffer->SetVolume(volume); }
void TWaveCollectionItem::SetPosition3D(float x, float y, float z) {
  Buffer->SetPosition3D(x, y, z);
}

TSoundBufferCollection::TSoundBufferCollection(TDirectSound* sound) : Sound(sound) {}

TSoundBufferCollection::~TSoundBufferCollection() { Clear(); }

TWaveCollectionItem* TSoundBufferCollection::Add() { return new TWaveCollectionItem(this); }

TWaveCollectionItem* TSoundBufferCollection::GetItem(int32_t index) const {
  // An index out of range raises std::out_of_range; a negative one turns into a huge size_t and
  // raises as well.
  return static_cast<TWaveCollectionItem*>(Items.at(static_cast<size_t>(index)));
}

TWaveCollectionItem* TSoundBufferCollection::Find(const std::string& name) const {
  return static_cast<TWaveCollectionItem*>(FindItem(name));
}

// Reaches the items present now; those without loaded data ignore it and leave DSERR_INVALIDCALL
// in LastResult.
void TSoundBufferCollection::SetVolume(int32_t volume) {
  Volume = volume;
  for (THashCollectionItem* item : Items)
    static_cast<TWaveCollectionItem*>(item)->SetVolume(volume);
}

void PlayWaveAt(TWaveCollectionItem& wave, bool loop, int32_t x, int32_t y) {
  // Has to come before the IsPlaying test: changing the flag stops the sound, so a one-shot
  // switched to looping counts as not playing and is rewound.
  wave.SetLooped(loop);
  if (wave.Looped && !wave.IsPlaying()) wave.SetPosition(0);
  // Placed before Play so that the sound does not begin at its previous position.
  wave.SetPosition3D(static_cast<float>(x), static_cast<float>(y), 0.0f);
  wave.Play();
}
