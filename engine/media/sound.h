// Sound effects: the sound device (TDirectSound) with its 3D listener and the mapping from
// screen pixels to 3D positions, static sound buffers filled once from WAVE data
// (TDirectSoundBuffer), and named sounds in a name-hashed collection with one common volume
// (TWaveCollectionItem, TSoundBufferCollection, TDXWaveList).
//
// Owns: the device owns the platform audio device and knows every buffer made on it (it
// does not own them: a named sound owns its buffer). A device that goes first detaches its
// buffers, which then play nothing. A collection owns its named sounds.
//
// Units: volumes in hundredths of a decibel (0 loudest, -10000 silent); play positions in
// bytes of the sample data; positions given in game coordinates (screen pixels) and mapped
// with the device's centre and scale. Results are the sound system's result codes
// (DS_OK, DSERR_*), kept in the device's LastResult.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/directx_errors.h"
#include "engine/media/hash_collection.h"
#include "engine/media/wave.h"
#include "platform/stream.h"

namespace plat {
class AudioDevice;
class AudioBuffer;
}  // namespace plat

// Cooperative levels.
constexpr int32_t DSSCL_NORMAL = 1;
constexpr int32_t DSSCL_PRIORITY = 2;
constexpr int32_t DSSCL_EXCLUSIVE = 3;

// Buffer capabilities.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t DSBCAPS_STATIC = 0x2;
constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;

constexpr uint32_t DSBPLAY_LOOPING = 0x1;

constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;

constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBVOLUME_MIN = -10000;

// Result codes.
constexpr int32_t DS_OK = 0;
constexpr int32_t DSERR_ALLOCATED = static_cast<int32_t>(0x8878000Au);
constexpr int32_t DSERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t DSERR_INVALIDCALL = static_cast<int32_t>(0x88780032u);
constexpr int32_t DSERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t DSERR_PRIOLEVELNEEDED = static_cast<int32_t>(0x88780046u);
constexpr int32_t DSERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t DSERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr int32_t DSERR_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t DSERR_ALREADYINITIALIZED = static_cast<int32_t>(0x88780082u);
constexpr int32_t DSERR_NOAGGREGATION = static_cast<int32_t>(0x80040110u);
constexpr int32_t DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
constexpr int32_t DSERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x887800A0u);
constexpr int32_t DSERR_UNINITIALIZED = static_cast<int32_t>(0x887800AAu);
constexpr int32_t DSERR_NOINTERFACE = static_cast<int32_t>(0x80004002u);

inline bool DSFailed(int32_t result) { return result < 0; }

// The message text of a result code.
std::string DSErrorText(int32_t result);
// Raises EDirectSoundError "<context>: <text>" for a failed result.
void CheckDSResult(const std::string& context, int32_t result);

// The description a buffer is made from.
struct TDSBufferDesc {
  uint32_t dwSize = 36;
  uint32_t dwFlags = 0;
  uint32_t dwBufferBytes = 0;
  uint32_t dwReserved = 0;
  TWaveFormatEx Format;
  uint32_t Algorithm = 0;  // 0: the default 3D algorithm
};

class TDirectSoundBuffer;

class TDirectSound {
 public:
  // Opens the default output device. Raises EDirectSoundError "<what> cannot be made" with
  // "CooperativeLevel" (level outside 1..3), "DirectSound" (no device) or "SetFormat".
  TDirectSound(void* window, int32_t level, int32_t flags);
  virtual ~TDirectSound();
  TDirectSound(const TDirectSound&) = delete;
  TDirectSound& operator=(const TDirectSound&) = delete;

  // False releases the listener; 3D never comes back on.
  void SetUse3D(bool flag);
  void Set3DMapping(int32_t centerX, int32_t centerY, double scaleX, double scaleY, double scaleZ,
                    int32_t centerZ);

  plat::AudioDevice* Device() const { return IDSound.get(); }
  bool HasListener() const { return IListener; }

  void* Window = nullptr;
  int32_t Level = 0;
  int32_t Flags = 0;
  std::unique_ptr<plat::AudioDevice> IDSound;
  bool IPrimary = false;
  bool IListener = false;
  int32_t LastResult = DS_OK;
  std::vector<TDirectSoundBuffer*> Buffers;  // every buffer made on this device
  bool Use3D = true;
  double ScaleX = 1.0, ScaleY = 1.0, ScaleZ = 1.0;
  int32_t CenterX = 0, CenterY = 0, CenterZ = 0;
};

class TDirectSoundBuffer {
 public:
  using TLostEvent = std::function<void(TDirectSoundBuffer* sender)>;

  // Raises EDirectSoundError without a device.
  explicit TDirectSoundBuffer(TDirectSound* sound);
  virtual ~TDirectSoundBuffer();
  TDirectSoundBuffer(const TDirectSoundBuffer&) = delete;
  TDirectSoundBuffer& operator=(const TDirectSoundBuffer&) = delete;

  virtual void FillBufferDesc(uint32_t flags, TDSBufferDesc& desc);
  virtual void LoadFromFile(const std::string& fileName);
  virtual void LoadFromFile(const std::string& fileName, uint32_t flags);
  void LoadFromStream(plat::TStream& stream);
  void LoadFromStreamFlags(plat::TStream& stream, uint32_t flags);

  int32_t Play(bool looped);
  void Stop();
  int32_t SetCurrentPosition(uint32_t offset);
  int32_t SetVolume(int32_t volume);
  uint32_t GetStatus();
  // Game coordinates, mapped through the device's 3D mapping and applied at once.
  void SetPosition3D(float x, float y, float z);

  bool Loaded() const;
  plat::AudioBuffer* Buffer() const { return IBuffer.get(); }
  // The device went away first: forget it and its buffer.
  void DetachFromDevice();

  TWaveRecord Wave;
  TDirectSound* Sound = nullptr;
  TLostEvent OnLost;
  std::string EntryName;
  bool I3DBuffer = false;
  std::unique_ptr<plat::AudioBuffer> IBuffer;
  float X = 0, Y = 0, Z = 0;

 private:
  void FillBuffer(const TDSBufferDesc& desc);
  int32_t SetResult(int32_t result);
};

class TSoundBufferCollection;

class TWaveCollectionItem : public THashCollectionItem {
 public:
  explicit TWaveCollectionItem(TSoundBufferCollection* collection);
  ~TWaveCollectionItem() override;

  void LoadFromStream(plat::TStream& stream);
  int32_t Play();
  // Stops and rewinds to the start.
  void Stop();
  // A change stops the sound first.
  void SetLooped(bool flag);
  bool IsPlaying();
  bool IsLooping();
  void SetPosition(uint32_t offset);
  void SetVolume(int32_t volume);
  void SetPosition3D(float x, float y, float z);

  TDirectSound* Sound = nullptr;
  std::unique_ptr<TDirectSoundBuffer> Buffer;
  bool Looped = false;
};

class TSoundBufferCollection : public THashCollection {
 public:
  explicit TSoundBufferCollection(TDirectSound* sound);
  ~TSoundBufferCollection() override;

  // A new, unnamed item on this collection's device (owned by the collection).
  TWaveCollectionItem* Add();
  TWaveCollectionItem* GetItem(int32_t index) const;
  int32_t GetCount() const { return Count(); }
  TWaveCollectionItem* Find(const std::string& name) const;
  int32_t GetVolume() const { return Volume; }
  void SetVolume(int32_t volume);

  int32_t Volume = 0;
  TDirectSound* Sound = nullptr;
  TDirectSoundBuffer::TLostEvent OnLost;
};

class TDXWaveList : public TSoundBufferCollection {
 public:
  using TSoundBufferCollection::TSoundBufferCollection;
};

// The sound step of a queued positional sound: sets looping (a looping sound that is not
// playing starts from its beginning), places the sound at (x, y, 0) in game coordinates and
// plays it. A sound that is already playing goes on from where it is.
void PlayWaveAt(TWaveCollectionItem& wave, bool loop, int32_t x, int32_t y);
