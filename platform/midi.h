// Music output: MIDI files played by a FluidSynth synthesizer with a General MIDI SoundFont.
//
// Owns: the synthesizer with its settings, the loaded SoundFont, the audio driver (when
// there is sound output) and the player of the one open piece (MidiSequencer, move-only).
//
// The piece reports how it ended through a notice that is always delivered on the main
// loop (posted with the poster given at creation, normally plat::App's PostToMain; without
// a poster no notice is sent): the
// synthesizer renders on the audio driver's thread, and the engine runs on the main thread.
//
// Units: positions and lengths are the piece's own MIDI ticks (opaque to callers, who only
// remember a position and seek back to it). Volumes are 16-bit per channel.
//
// Headless runs (SDL_AUDIODRIVER=dummy or ALSOFT_DRIVERS=null, as the tests set) get no
// audio driver; the synthesizer then advances only through Render. Without a SoundFont or
// with a file that is no MIDI file, nothing opens and the caller plays nothing.
//
// FluidSynth is loaded (dlopen) with the first piece that opens, not at start-up, and never
// in a run without an audio output; when it cannot be loaded a line on stderr says so and
// music stays off for the run, as without a sound device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {

// How a play request ended, in the order of the engine's notice kinds.
enum class MidiNotice { Successful = 0, Superseded = 1, Aborted = 2, Failure = 3 };

enum class MidiMode { NotReady, Stopped, Playing, Paused };

using MainPoster = std::function<void(std::function<void()>)>;
using MidiNotify = std::function<void(MidiNotice)>;

// The General MIDI SoundFont: /usr/share/sounds/sf2/default-GM.sf2, else the first .sf2
// file (by name) in that folder; empty when there is none.
std::string FindSoundFont();
// Overrides the SoundFont search (tests); an empty path restores it.
void SetSoundFontOverride(const std::string& path);
// 1 when a SoundFont can be found (our synthesizer is then the one MIDI output), else 0.
int MidiOutputDeviceCount();
// True in headless runs (see above).
bool AudioHeadless();
// True when sound or music may be heard: a sound server (PulseAudio, PipeWire, JACK), an
// ALSA or OSS playback device, or a sound set-up of the machine's or the user's own (ALSA,
// OpenAL). Looked up without loading any sound library.
bool AudioOutputPresent();
// Overrides AudioOutputPresent (tests); nullopt restores the look-up.
void SetAudioOutputOverride(std::optional<bool> present);
// True once the synthesizer library is loaded in this process.
bool SynthLibraryLoaded();

// The MIDI output volume of the process, applied to every synthesizer: low word the left
// channel, high word the right channel, 0..0xFFFF each. Full scale at creation.
void SetMidiOutputVolume(uint32_t leftRight);
uint32_t MidiOutputVolume();

class MidiSequencer {
 public:
  enum class Output { Auto, None };
  // Never throws and loads nothing: without a SoundFont or an audio output, Available() is
  // false and Open fails.
  explicit MidiSequencer(MainPoster poster = {}, Output output = Output::Auto);
  ~MidiSequencer();
  MidiSequencer(const MidiSequencer&) = delete;
  MidiSequencer& operator=(const MidiSequencer&) = delete;

  // Music can be played: a SoundFont was found, and there is an audio output to hear it or
  // the sequencer is rendered by hand (headless, Output::None). Turns false when the first
  // piece finds the library, the audio driver or the SoundFont missing.
  bool Available() const;
  bool HasAudioDriver() const;
  // The SoundFont is read with the first piece opened, not before.
  bool SoundFontLoaded() const;

  // Reads the file and gets it ready at its start; false when it is missing or no MIDI file.
  bool Open(const std::string& fileName);
  // Aborts a pending notice.
  void Close();
  bool IsOpen() const;

  // Plays from the current position. With a notify, the end of the piece posts Successful;
  // stopping, pausing, seeking or closing first posts Aborted; a new play request with a
  // notify posts Superseded for the earlier one. A playing piece is not restarted.
  bool Play(MidiNotify notify = {});
  bool Stop();
  bool Pause();
  // Moves to a position (clamped to the piece); a playing piece stops first.
  bool Seek(int32_t position);
  MidiMode Mode() const;
  int32_t Position() const;
  // Known once the piece has started playing; 0 before.
  int32_t Length() const;

  // Advances the synthesizer by the given milliseconds of audio (headless runs).
  void Render(uint32_t milliseconds);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace plat
