// Background music: TGPMidi plays one MIDI piece at a time and keeps a play queue. Looped
// background pieces wait at the end of the queue; a one-shot piece (a jingle) interrupts
// what plays, and the interrupted piece is queued again to resume where it stopped. The
// engine services the queue on every tick; the end of a piece comes back as a notice on the
// main loop and is handed to OnNotify.
//
// Owns: the platform MIDI sequencer (the open piece), the volume control and the queued
// entries. Units: positions are the sequencer's (ticks of the piece; 0 = its start).
// Every command's result is kept in LastError (0 = success); none raises.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/media/volume.h"
#include "platform/midi.h"

// Results kept in LastError.
constexpr int32_t MMSYSERR_NOERROR = 0;
constexpr int32_t MCIERR_INVALID_DEVICE_ID = 257;
constexpr int32_t MCIERR_HARDWARE = 262;
constexpr int32_t MCIERR_FILE_NOT_FOUND = 275;
constexpr int32_t MCIERR_INVALID_FILE = 296;

// Notice kinds given to OnNotify.
constexpr int32_t MCI_NOTIFY_KIND_SUCCESSFUL = 0;
constexpr int32_t MCI_NOTIFY_KIND_SUPERSEDED = 1;
constexpr int32_t MCI_NOTIFY_KIND_ABORTED = 2;
constexpr int32_t MCI_NOTIFY_KIND_FAILURE = 3;

// Modes answered by TGPMidi::GetMode.
enum : int32_t {
  mmNotReady = 0,
  mmStopped = 1,
  mmPlaying = 2,
  mmRecording = 3,
  mmSeeking = 4,
  mmPaused = 5,
  mmOpen = 6,
};

class TItemPlay {
 public:
  TItemPlay(std::string fileName, bool looped, int32_t startPos)
      : FileName(std::move(fileName)), Looped(looped), StartPos(startPos) {}
  virtual ~TItemPlay() = default;

  std::string FileName;
  bool Looped = false;
  int32_t StartPos = 0;  // position to seek to before playing; 0 = from the start
};

class TGPMidi {
 public:
  using TNotifyEvent = std::function<void(TGPMidi* sender, int32_t kind)>;

  // The window only names where notices go; they are posted to the main loop (with the
  // poster given, by default the application's).
  explicit TGPMidi(void* window, plat::MainPoster poster = {},
                   plat::MidiSequencer::Output output = plat::MidiSequencer::Output::Auto);
  virtual ~TGPMidi();
  TGPMidi(const TGPMidi&) = delete;
  TGPMidi& operator=(const TGPMidi&) = delete;

  virtual void InitVolume();

  void Open();
  void Close();
  void Play();
  void Stop();
  void Pause();
  void PauseIfPlaying();
  void Seek(int32_t position);
  int32_t GetMode();
  int32_t GetPosition();
  bool NotOpen() const { return !Opened; }
  void SetEnabled(bool flag);
  bool PlayMusic(const std::string& fileName, bool looped, int32_t startPos);
  void ProcessQueue();
  int32_t GetVolume() const;
  void SetVolume(int32_t volume);
  static int32_t GetDeviceCount();

  // The sequencer of the open piece (headless runs advance it with Render).
  plat::MidiSequencer& Sequencer() { return *sequencer_; }

  bool Opened = false;
  int32_t LastError = 0;
  uint16_t DeviceID = 0;
  std::string FileName;
  std::unique_ptr<TVolumeControl> VolumeControl;
  void* NotifyWindow = nullptr;
  bool AutoPlay = false;
  bool Looped = false;
  bool Playing = false;
  bool Enabled = false;
  std::deque<std::unique_ptr<TItemPlay>> Queue;
  TNotifyEvent OnNotify;

 private:
  // Notices arrive on the main loop later; they check that the player still exists.
  void Notify(int32_t kind);
  std::shared_ptr<TGPMidi*> self_;
  std::unique_ptr<plat::MidiSequencer> sequencer_;
  uint16_t nextDeviceId_ = 1;
};
