#include "platform/midi.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace plat {

namespace {

constexpr const char* kSoundFontDir = "/usr/share/sounds/sf2";
constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr double kSampleRate = 44100.0;
// Synthesizer gain at full output volume; FluidSynth clips well above this with many voices.
constexpr float kFullGain = 0.6f;

std::mutex gSoundFontMutex;
std::string gSoundFontOverride;
std::atomic<uint32_t> gMidiVolume{0xFFFFFFFFu};

float GainFromVolume(uint32_t leftRight) {
  const double left = leftRight & 0xFFFF, right = leftRight >> 16;
  return static_cast<float>(kFullGain * ((left + right) / 2.0) / 65535.0);
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

void QuietLog(int, const char*, void*) {}

// The FluidSynth functions we call, taken from the library once it is loaded.
#define ZV_FLUID_FUNCTIONS(X)                                                                  \
  X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings)                      \
  X(fluid_settings_setnum) X(fluid_settings_setstr) X(new_fluid_synth) X(delete_fluid_synth)    \
  X(fluid_synth_sfload) X(fluid_synth_set_gain) X(fluid_synth_all_notes_off)                    \
  X(fluid_synth_process) X(fluid_synth_write_float) X(new_fluid_audio_driver2)                  \
  X(delete_fluid_audio_driver) X(new_fluid_player) X(delete_fluid_player) X(fluid_player_add_mem) \
  X(fluid_player_play) X(fluid_player_stop) X(fluid_player_seek) X(fluid_player_get_status)     \
  X(fluid_player_get_current_tick) X(fluid_player_get_total_ticks)

struct FluidApi {
#define ZV_FLUID_POINTER(name) decltype(&::name) name = nullptr;
  ZV_FLUID_FUNCTIONS(ZV_FLUID_POINTER)
#undef ZV_FLUID_POINTER
};

std::atomic<bool> gFluidLoaded{false};

// Loads the library on first need, once per process, and keeps it (it starts threads and
// registers types that do not survive an unload). Null when it cannot be loaded; the reason
// is told once, and music stays off for the run.
const FluidApi* LoadFluid() {
  static FluidApi api;
  static const FluidApi* loaded = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = dlopen(ZV_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      std::fprintf(stderr, "Music: the synthesizer library cannot be loaded (%s); music is off for this run.\n",
                   why ? why : ZV_FLUIDSYNTH_SONAME);
      return;
    }
    gFluidLoaded = true;
    const char* missing = nullptr;
#define ZV_FLUID_RESOLVE(name)                                                  \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));     \
    if (api.name == nullptr && missing == nullptr) missing = #name;
    ZV_FLUID_FUNCTIONS(ZV_FLUID_RESOLVE)
#undef ZV_FLUID_RESOLVE
    if (missing != nullptr) {
      std::fprintf(stderr, "Music: the synthesizer library %s lacks %s; music is off for this run.\n",
                   ZV_FLUIDSYNTH_SONAME, missing);
      return;
    }
    // Missing drivers and the like are expected (the game runs on silent); keep stderr clean.
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG, FLUID_ERR})
      api.fluid_set_log_function(level, QuietLog, nullptr);
    loaded = &api;
  });
  return loaded;
}

std::mutex gOutputMutex;
std::optional<bool> gOutputOverride;

bool PathExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FolderHasEntry(const char* dir, const char* prefix, char lastChar) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && (lastChar == 0 || name.back() == lastChar)) return true;
  }
  return false;
}

}  // namespace

std::string FindSoundFont() {
  {
    std::lock_guard lock(gSoundFontMutex);
    if (!gSoundFontOverride.empty())
      return std::filesystem::is_regular_file(gSoundFontOverride) ? gSoundFontOverride : "";
  }
  std::error_code ec;
  if (std::filesystem::is_regular_file(kDefaultSoundFont, ec)) return kDefaultSoundFont;
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(kSoundFontDir, ec)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".sf2" && entry.is_regular_file(ec)) found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

void SetSoundFontOverride(const std::string& path) {
  std::lock_guard lock(gSoundFontMutex);
  gSoundFontOverride = path;
}

int MidiOutputDeviceCount() { return FindSoundFont().empty() ? 0 : 1; }

bool SynthLibraryLoaded() { return gFluidLoaded.load(); }

bool AudioOutputPresent() {
  {
    std::lock_guard lock(gOutputMutex);
    if (gOutputOverride) return *gOutputOverride;
  }
  // What the synthesizer's drivers (PulseAudio, ALSA, SDL) and the sound device (OpenAL)
  // could play through: a sound server, a playback device, or a set-up of the machine's or
  // the user's own that may lead elsewhere.
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  if (const char* drivers = std::getenv("ALSOFT_DRIVERS"); drivers && *drivers) return true;
  std::string runtime;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) runtime = dir;
  else runtime = "/run/user/" + std::to_string(::getuid());
  if (PathExists(runtime + "/pulse/native") || PathExists(runtime + "/pipewire-0")) return true;
  if (PathExists("/run/pulse/native") || PathExists("/var/run/pulse/native")) return true;
  if (FolderHasEntry("/dev/snd", "pcmC", 'p') || PathExists("/dev/dsp")) return true;
  if (FolderHasEntry("/dev/shm", "jack", 0)) return true;  // a JACK server
  if (PathExists("/etc/asound.conf")) return true;
  if (const char* home = std::getenv("HOME"); home && *home) {
    const std::string h = home;
    if (PathExists(h + "/.asoundrc") || PathExists(h + "/.alsoftrc")) return true;
  }
  std::string config;
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir) config = dir;
  else if (const char* home = std::getenv("HOME"); home && *home) config = std::string(home) + "/.config";
  if (!config.empty() && PathExists(config + "/alsoft.conf")) return true;
  return false;
}

void SetAudioOutputOverride(std::optional<bool> present) {
  std::lock_guard lock(gOutputMutex);
  gOutputOverride = present;
}

bool AudioHeadless() {
  return EnvIs("SDL_AUDIODRIVER", "dummy") || EnvIs("ALSOFT_DRIVERS", "null");
}

void SetMidiOutputVolume(uint32_t leftRight) { gMidiVolume.store(leftRight); }
uint32_t MidiOutputVolume() { return gMidiVolume.load(); }

// Everything the audio thread touches sits here behind one mutex; the lock order is always
// this mutex first, then FluidSynth's own.
struct MidiSequencer::Impl {
  MainPoster poster;
  // The library, the synthesizer and its audio driver are made when the first piece opens,
  // and only when music can be heard (an audio output is there) or rendered (headless); a
  // game without a sound device or with music off never loads them. Set on the main thread
  // before the driver starts, then only read.
  const FluidApi* f = nullptr;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_audio_driver_t* driver = nullptr;
  bool rendered = false;  // advanced by Render, without an audio driver
  bool startTried = false;
  // The SoundFont is read with the first piece too; empty once music turned out unplayable.
  std::string fontPath;
  bool soundFont = false;

  // Loads what playing needs; false (and music off for good) when something is missing.
  bool Start() {
    if (startTried) return synth != nullptr && (rendered || driver != nullptr);
    startTried = true;
    f = LoadFluid();
    if (f != nullptr) settings = f->new_fluid_settings();
    if (settings != nullptr) {
      f->fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
      synth = f->new_fluid_synth(settings);
    }
    if (synth == nullptr) {
      fontPath.clear();
      return false;
    }
    ApplyVolume();
    if (rendered) return true;
    // Named drivers only: an unnamed choice may try to start a JACK server.
    for (const char* name : {"pulseaudio", "alsa", "sdl2"}) {
      f->fluid_settings_setstr(settings, "audio.driver", name);
      driver = f->new_fluid_audio_driver2(settings, &Impl::DriverCallback, this);
      if (driver) break;
    }
    if (driver == nullptr) {
      std::fprintf(stderr, "Music: no audio output answered; music is off for this run.\n");
      fontPath.clear();
      return false;
    }
    return true;
  }

  bool LoadSoundFont() {
    if (soundFont) return true;
    if (fontPath.empty() || synth == nullptr) return false;
    soundFont = f->fluid_synth_sfload(synth, fontPath.c_str(), 1) != FLUID_FAILED;
    if (!soundFont) fontPath.clear();  // a broken file is not tried again
    return soundFont;
  }

  mutable std::mutex mu;
  fluid_player_t* player = nullptr;
  MidiMode mode = MidiMode::NotReady;
  int32_t pendingSeek = -1;  // applied when playing starts
  int32_t endTick = 0;       // last known position once stopped
  int32_t length = 0;
  bool started = false;  // the player has loaded the piece (its length is known)
  uint32_t appliedVolume = 0;
  MidiNotify notify;  // the pending notice's receiver, empty when none pending

  ~Impl() {
    if (driver) f->delete_fluid_audio_driver(driver);
    {
      std::lock_guard lock(mu);
      if (player) f->delete_fluid_player(player);
      player = nullptr;
    }
    if (synth) f->delete_fluid_synth(synth);
    if (settings) f->delete_fluid_settings(settings);
  }

  void Post(MidiNotify receiver, MidiNotice notice) {
    if (!receiver) return;
    // Never delivered in place: the receiver may call back into the sequencer.
    // This may run on the audio thread, where nothing may escape.
    try {
      if (poster) poster([receiver = std::move(receiver), notice] { receiver(notice); });
    } catch (...) {
    }
  }

  // Takes the pending notice away (under mu) and posts it with the given kind.
  void EndNotice(MidiNotice notice) {
    MidiNotify receiver = std::move(notify);
    notify = nullptr;
    Post(std::move(receiver), notice);
  }

  void ApplyVolume() {
    const uint32_t v = gMidiVolume.load();
    if (v != appliedVolume) {
      appliedVolume = v;
      f->fluid_synth_set_gain(synth, GainFromVolume(v));
    }
  }

  void HaltPlayer() {
    if (!player) return;
    f->fluid_player_stop(player);
    f->fluid_synth_all_notes_off(synth, -1);
  }

  // Stop and Pause: a playing piece halts where it is and waits there in `rest`; a waiting
  // receiver hears that it was aborted. False without a piece. Called with mu held.
  bool HaltAt(MidiMode rest) {
    if (!player) return false;
    if (mode == MidiMode::Playing) {
      endTick = f->fluid_player_get_current_tick(player);
      HaltPlayer();
    }
    mode = rest;
    if (notify) EndNotice(MidiNotice::Aborted);
    return true;
  }

  int32_t CurrentTick() const {
    if (pendingSeek >= 0) return pendingSeek;
    if (mode == MidiMode::Playing && player) return f->fluid_player_get_current_tick(player);
    return endTick;
  }

  // Called after every rendered block, under mu.
  void CheckEnd() {
    if (mode != MidiMode::Playing || !player) return;
    const int status = f->fluid_player_get_status(player);
    const int total = f->fluid_player_get_total_ticks(player);
    if (total > 0) {
      started = true;
      length = total;
    }
    const int tick = f->fluid_player_get_current_tick(player);
    if (status == FLUID_PLAYER_DONE && !started) {
      // The player gave up while loading: the data was no playable MIDI file.
      HaltPlayer();
      mode = MidiMode::Stopped;
      endTick = 0;
      EndNotice(MidiNotice::Failure);
      return;
    }
    // The player lingers for the release tails before it reports done; the piece itself ends
    // at its last tick.
    if (status == FLUID_PLAYER_DONE || (started && tick >= total)) {
      HaltPlayer();
      mode = MidiMode::Stopped;
      endTick = length;
      EndNotice(MidiNotice::Successful);
    }
  }

  static int DriverCallback(void* self, int len, int nfx, float* fx[], int nout, float* out[]) {
    auto* impl = static_cast<Impl*>(self);
    std::lock_guard lock(impl->mu);
    impl->ApplyVolume();
    const int r = impl->f->fluid_synth_process(impl->synth, len, nfx, fx, nout, out);
    impl->CheckEnd();
    return r;
  }

  // The player copies the file's bytes.
  bool MakePlayer(const std::vector<uint8_t>& data) {
    if (player) f->delete_fluid_player(player);
    player = f->new_fluid_player(synth);
    if (!player) return false;
    if (f->fluid_player_add_mem(player, data.data(), data.size()) != FLUID_OK) {
      f->delete_fluid_player(player);
      player = nullptr;
      return false;
    }
    return true;
  }
};

MidiSequencer::MidiSequencer(MainPoster poster, Output output) : impl_(std::make_shared<Impl>()) {
  Impl& m = *impl_;
  m.poster = std::move(poster);
  const std::string font = FindSoundFont();
  if (font.empty()) return;
  m.rendered = output == Output::None || AudioHeadless();
  // No audio output: nothing could be heard, so nothing is loaded.
  if (m.rendered || AudioOutputPresent()) m.fontPath = font;
}

MidiSequencer::~MidiSequencer() { Close(); }

bool MidiSequencer::Available() const { return impl_->soundFont || !impl_->fontPath.empty(); }
bool MidiSequencer::SoundFontLoaded() const {
  std::lock_guard lock(impl_->mu);
  return impl_->soundFont;
}
bool MidiSequencer::HasAudioDriver() const { return impl_->driver != nullptr; }

bool MidiSequencer::Open(const std::string& fileName) {
  Close();
  if (!Available()) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return false;
  Impl& m = *impl_;
  // Outside the lock: the audio driver starts calling back (and locking) as it is made.
  if (!m.Start()) return false;
  std::lock_guard lock(m.mu);
  if (!m.LoadSoundFont()) return false;
  if (!m.MakePlayer(bytes)) return false;
  m.mode = MidiMode::Stopped;
  m.pendingSeek = -1;
  m.endTick = 0;
  m.length = 0;
  m.started = false;
  return true;
}

void MidiSequencer::Close() {
  std::lock_guard lock(impl_->mu);
  Impl& m = *impl_;
  if (m.notify) m.EndNotice(MidiNotice::Aborted);
  if (m.player) {
    m.HaltPlayer();
    m.f->delete_fluid_player(m.player);
    m.player = nullptr;
  }
  m.mode = MidiMode::NotReady;
}

bool MidiSequencer::IsOpen() const {
  std::lock_guard lock(impl_->mu);
  return impl_->player != nullptr;
}

bool MidiSequencer::Play(MidiNotify notify) {
  std::lock_guard lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.player) return false;
  if (notify) {
    if (m.notify) m.EndNotice(MidiNotice::Superseded);
    m.notify = std::move(notify);
  }
  if (m.mode == MidiMode::Playing) return true;
  int32_t from = m.pendingSeek >= 0 ? m.pendingSeek : m.endTick;
  if (m.started && from >= m.length) from = 0;  // a finished piece plays again from its start
  if (from != m.f->fluid_player_get_current_tick(m.player)) m.f->fluid_player_seek(m.player, from);
  m.pendingSeek = -1;
  if (m.f->fluid_player_play(m.player) != FLUID_OK) {
    m.EndNotice(MidiNotice::Failure);
    return false;
  }
  m.mode = MidiMode::Playing;
  return true;
}

bool MidiSequencer::Stop() {
  std::lock_guard lock(impl_->mu);
  return impl_->HaltAt(MidiMode::Stopped);
}

bool MidiSequencer::Pause() {
  std::lock_guard lock(impl_->mu);
  return impl_->HaltAt(MidiMode::Paused);
}

bool MidiSequencer::Seek(int32_t position) {
  std::lock_guard lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.player) return false;
  if (m.mode == MidiMode::Playing) {
    m.HaltPlayer();
    m.mode = MidiMode::Stopped;
  }
  if (m.notify) m.EndNotice(MidiNotice::Aborted);
  position = std::max(position, 0);
  if (m.started) position = std::min(position, m.length);
  m.pendingSeek = position;
  m.endTick = position;
  return true;
}

MidiMode MidiSequencer::Mode() const {
  std::lock_guard lock(impl_->mu);
  return impl_->mode;
}

int32_t MidiSequencer::Position() const {
  std::lock_guard lock(impl_->mu);
  const Impl& m = *impl_;
  if (!m.player) return 0;
  const int32_t tick = m.CurrentTick();
  return m.started ? std::min(tick, m.length) : tick;
}

int32_t MidiSequencer::Length() const {
  std::lock_guard lock(impl_->mu);
  return impl_->length;
}

void MidiSequencer::Render(uint32_t milliseconds) {
  Impl& m = *impl_;
  if (!m.synth || m.driver) return;
  // Small blocks, so that the end of a piece is seen within a few milliseconds.
  constexpr int kBlock = 256;
  static thread_local std::vector<float> scratch(2 * kBlock);
  int64_t frames = static_cast<int64_t>(milliseconds) * static_cast<int64_t>(kSampleRate) / 1000;
  while (frames > 0) {
    const int n = static_cast<int>(std::min<int64_t>(frames, kBlock));
    std::lock_guard lock(m.mu);
    m.ApplyVolume();
    m.f->fluid_synth_write_float(m.synth, n, scratch.data(), 0, 2, scratch.data(), 1, 2);
    m.CheckEnd();
    frames -= n;
  }
}

}  // namespace plat
