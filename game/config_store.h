// Loading and saving the configuration records of the main archive's "Cfg" group, and what
// loading switches on in the live objects: the keyboard with its key table, the mouse, the
// joystick, music with its volume, sound effects with their volume, and the command queue's
// filter for positional sounds. The live objects are reached through TConfigDevices, so
// the rules here run the same against the game's objects and against test fakes.
//
// Owns nothing: the archive and the devices belong to the main form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/config_records.h"

class TGPResource;

// The command queue's filter bits that block positional sound commands.
constexpr uint32_t kSoundCommandFilter = 0x20 | 0x40;

// What the configuration reaches in the input, sound and music objects and the kernel.
// Switching a device may raise (a device that cannot be acquired, no input object).
class TConfigDevices {
 public:
  virtual ~TConfigDevices() = default;

  virtual bool KernelExists() const = 0;

  virtual void SetKeyboardEnabled(bool on) = 0;
  virtual bool KeyboardEnabled() const = 0;
  virtual void SetKeyAssignments(const TKeyAssignList& keys) = 0;
  // nullopt when there is no keyboard to ask.
  virtual std::optional<TKeyAssignList> KeyAssignments() const = 0;
  virtual void SetMouseEnabled(bool on) = 0;
  virtual bool HasJoystick() const = 0;
  virtual void SetJoystickEnabled(bool on) = 0;
  virtual bool JoystickEnabled() const = 0;

  virtual bool MusicAvailable() const = 0;
  virtual void SetMusicEnabled(bool on) = 0;
  virtual bool MusicEnabled() const = 0;
  virtual void SetMusicVolume(int32_t volume) = 0;
  virtual int32_t MusicVolume() const = 0;
  // The music player can change its output volume.
  virtual bool MusicVolumeAdjustable() const { return MusicAvailable(); }

  virtual bool SoundDeviceOpen() const = 0;
  virtual void SetEffectsVolume(int32_t volume) = 0;  // hundredths of a dB
  virtual int32_t EffectsVolume() const = 0;
  virtual void SetSoundEnabled(bool on) = 0;
  virtual bool SoundEnabled() const = 0;
  virtual void SetVoiceCount(int32_t count) = 0;
  // Version text of the sound library ("4.07.00.0700" style); "" when unknown.
  virtual std::string SoundLibraryVersion() const = 0;

  virtual uint32_t CommandFilter() const = 0;
  virtual void SetCommandFilter(uint32_t bits) = 0;

  // The kernel's event log.
  virtual void EventLog(const std::string& name, const std::string& text) = 0;

  // The game-wide switch "the mouse moves the paddle" (read by the game's input handler);
  // `fallback` is the form's own copy, for devices that keep no such switch.
  virtual void SetMouseControl(bool /*on*/) {}
  virtual bool MouseControl(bool fallback) const { return fallback; }
};

// The form's side of the configuration: what loading found, read by the options panel and
// the game's input handler.
struct TConfigState {
  TConfigState() { DefaultGPCfg(Cfg); }
  // What the player chose, as loaded (after validation); a device missing this run does not
  // change it, so it is saved back as it was.
  TGPCfg Cfg;
  bool NoMouse = false;      // the mouse could not be switched on
  bool NoJoystick = false;   // no joystick, or it could not be switched on
  bool MouseControl = true;  // the mouse moves the paddle
};

// Major number of a version text ("4.07" -> 4, "10.1" -> 10); -1 when it has none.
int32_t VersionMajor(const std::string& version);

using TConfigLogProc = std::function<void(const std::string& tag, const std::string& text)>;

// Reads the records from `archive` (nullptr allowed) and applies them to `devices`.
// Raises EMainForm with message 24's text when the archive has no "Cfg" group with a
// "DataStream" entry; the devices are left as they were then.
void LoadCFG(TGPResource* archive, TConfigDevices& devices, TConfigState& state, const TConfigLogProc& log);

// Closes `mainArchive` and writes the records from the live objects into its file, only when
// they differ from the stored ones, through a whole-file replacement (a kill or a full disk
// leaves the old archive). The archive stays closed afterwards (nullptr). When an entry lacks
// the room for its record nothing at all is written; that and a failed write are logged.
void SaveCFG(std::unique_ptr<TGPResource>& mainArchive, const TConfigDevices& devices,
             const TConfigState& state, const TConfigLogProc& log);

// Carries the configuration records from one main archive file to another (a fresh copy of
// an updated archive): every record that reads back whole is written into the other's
// entry when that entry has the room. Returns the number of records carried.
int32_t CopyConfigRecords(const std::string& fromPath, const std::string& toPath);
