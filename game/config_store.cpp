#include "game/config_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <exception>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/data_stream.h"
#include "game/exception_log.h"
#include "game/main_form_errors.h"
#include "game/message_table.h"
#include "platform/files.h"
#include "platform/format.h"

namespace {

constexpr uint16_t kReadMode = 64;       // shared read
constexpr uint16_t kWriteInPlace = 2;    // read-write, no truncation
constexpr uint16_t kWriteHeader = 65535;  // the record stream writes its header

void LogException(const TConfigLogProc& log, const char* tag, const std::exception& e) {
  if (log) log(tag, plat::Format("%S:%S", {ExceptionClassName(e), e.what()}));
}

// Reads one record of exactly `size` bytes at its entry; false (buffer untouched) when the
// entry is missing, the stream has failed, or header, size or checksum are wrong.
bool ReadRecord(TGPResource& archive, TGPHashCollection& group, TDataStream& stream,
                std::string_view entry, uint8_t* buffer, size_t size) {
  const int32_t offset = group.GetOffset(entry);
  if (offset < 0) return false;
  archive.SetPosition(offset);
  TDataRecordHeader header;
  if (stream.ReadRecordHeader(header) < 0) return false;
  if (header.DataSize != static_cast<int32_t>(size)) return false;
  std::vector<uint8_t> data(size);
  if (stream.ReadRecordData(data.data(), data.size()) != static_cast<int32_t>(size)) return false;
  std::copy(data.begin(), data.end(), buffer);
  return true;
}

void ApplyInput(TConfigDevices& devices, TConfigState& state, const TKeyAssignList& keys,
                const TConfigLogProc& log) {
  // A device missing this run changes only this run: the record keeps what the player chose.
  const TGPCfg& cfg = state.Cfg;
  try {
    devices.SetKeyboardEnabled(true);
    devices.SetKeyAssignments(keys);
  } catch (const std::exception& e) {
    LogException(log, "FDXInput.Keyboard.Enabled", e);
  }

  try {
    devices.SetMouseEnabled(true);
  } catch (const std::exception& e) {
    state.NoMouse = true;
    try {
      devices.SetMouseEnabled(false);
    } catch (const std::exception&) {
    }
    LogException(log, "FDXInput.Mouse.Enabled", e);
  }
  state.MouseControl = cfg.Mouse != 0 && !state.NoMouse;
  devices.SetMouseControl(state.MouseControl);

  try {
    if (devices.HasJoystick())
      devices.SetJoystickEnabled(cfg.Joystick != 0);
    else
      state.NoJoystick = true;
  } catch (const std::exception& e) {
    state.NoJoystick = true;
    LogException(log, "FDXInput.Joystick.Enabled", e);
  }
}

void ApplySound(TConfigDevices& devices, const TGPCfg& cfg) {
  if (devices.MusicAvailable()) {
    devices.SetMusicEnabled(cfg.Music != 0);
    devices.SetMusicVolume(cfg.MusicVolume);
  }

  bool effects = cfg.Effects != 0;
  if (!devices.SoundDeviceOpen()) {
    effects = false;  // for this run only
    devices.SetSoundEnabled(false);
    devices.SetVoiceCount(0);
    devices.EventLog("TDlg_Zarvelune", "LoadCFG (Kernel.DXSound = nil): sfEffect := false");
  } else {
    devices.SetEffectsVolume(cfg.EffectsVolume);
    // Effects need a sound library of major version 4 or later; the whole number counts,
    // so a version 10 passes.
    const bool capable = VersionMajor(devices.SoundLibraryVersion()) >= 4;
    devices.SetSoundEnabled(capable);
    devices.EventLog("TDlg_Zarvelune", capable ? "Sound Effect := true" : "Sound Effect := false");
  }

  const uint32_t filter = devices.CommandFilter();
  devices.SetCommandFilter(effects ? filter & ~kSoundCommandFilter : filter | kSoundCommandFilter);
}

// Values a record may hold; anything else takes the field's default and is logged.
void ValidateCfg(TGPCfg& cfg, const TConfigLogProc& log) {
  TGPCfg defaults{};
  DefaultGPCfg(defaults);
  auto flag = [&](uint8_t& field, uint8_t fallback, const char* name) {
    if (field <= 1) return;
    if (log) log("LoadCFG", plat::Format("GPCfg: %S %d out of range, %d used", {name, int32_t{field}, int32_t{fallback}}));
    field = fallback;
  };
  flag(cfg.Keyboard, defaults.Keyboard, "keyboard");
  flag(cfg.Mouse, defaults.Mouse, "mouse");
  flag(cfg.Joystick, defaults.Joystick, "joystick");
  flag(cfg.Effects, defaults.Effects, "effects");
  flag(cfg.Music, defaults.Music, "music");
  if (cfg.EffectsVolume < kMinEffectsVolume || cfg.EffectsVolume > kMaxEffectsVolume) {
    if (log)
      log("LoadCFG", plat::Format("GPCfg: effects volume %d out of range, %d used", {cfg.EffectsVolume, kFallbackEffectsVolume}));
    cfg.EffectsVolume = kFallbackEffectsVolume;
  }
  if (cfg.MusicVolume < 0 || cfg.MusicVolume > kMaxMusicVolume) {
    if (log) log("LoadCFG", plat::Format("GPCfg: music volume %d out of range, %d used", {cfg.MusicVolume, kDefaultMusicVolume}));
    cfg.MusicVolume = kDefaultMusicVolume;
  }
}

// A key table is usable when every slot holds a virtual-key code (0 for an empty one) and
// button 7 keeps its default first key.
bool KeyTableUsable(const TKeyAssignList& keys, const TConfigLogProc& log) {
  for (const auto& element : keys)
    for (int32_t key : element)
      if (key < 0 || key > 255) {
        if (log) log("LoadCFG", plat::Format("KeyAssignList: key code %d out of range, default keys used", {key}));
        return false;
      }
  return KeyAssignmentsUsable(keys);
}

// The 16 bytes the record stream writes at "DataStream".
std::array<uint8_t, TDataStreamHeader::kSize> StreamHeaderBytes() {
  const TDataStreamHeader h;
  std::array<uint8_t, TDataStreamHeader::kSize> b{};
  b[0] = static_cast<uint8_t>(h.HeaderSize);
  std::copy(h.Magic.begin(), h.Magic.end(), b.begin() + 4);
  return b;
}

struct TRecordBytes {
  std::string_view entry;
  std::vector<uint8_t> bytes;
};

// The records as SaveCFG stores them, from the live objects; a device missing this run
// keeps the value the player chose (as loaded).
std::vector<TRecordBytes> BuildRecords(const TConfigDevices& devices, const TConfigState& state) {
  const TGPCfg& chosen = state.Cfg;
  TGPCfg cfg{};
  DefaultGPCfg(cfg);
  cfg.Keyboard = devices.KeyboardEnabled() ? 1 : 0;
  cfg.Mouse = state.NoMouse ? chosen.Mouse : devices.MouseControl(state.MouseControl) ? 1 : 0;
  const bool joystick = !state.NoJoystick && devices.HasJoystick();
  cfg.Joystick = joystick ? (devices.JoystickEnabled() ? 1 : 0) : chosen.Joystick;
  if (devices.MusicAvailable()) {
    cfg.Music = devices.MusicEnabled() ? 1 : 0;
    cfg.MusicVolume = devices.MusicVolume();
  } else {
    cfg.Music = chosen.Music;
    cfg.MusicVolume = chosen.MusicVolume;
  }
  if (devices.SoundDeviceOpen()) {
    cfg.Effects = (devices.CommandFilter() & kSoundCommandFilter) == 0 ? 1 : 0;
    cfg.EffectsVolume = devices.SoundEnabled() ? devices.EffectsVolume() : chosen.EffectsVolume;
  } else {
    cfg.Effects = chosen.Effects;
    cfg.EffectsVolume = chosen.EffectsVolume;
  }

  std::vector<TRecordBytes> records;
  const auto cfgBytes = cfg.ToBytes();
  records.push_back({cfg_names::kGPCfg, {cfgBytes.begin(), cfgBytes.end()}});
  // Without a keyboard the stored table is kept rather than replaced by nothing.
  if (const auto keys = devices.KeyAssignments()) {
    const auto keyBytes = KeyAssignListToBytes(*keys);
    records.push_back({cfg_names::kKeyAssignList, {keyBytes.begin(), keyBytes.end()}});
  }
  const TKeyChange identity = IdentityKeyChange();
  records.push_back({cfg_names::kKeyChangeMouse, {identity.begin(), identity.end()}});
  records.push_back({cfg_names::kKeyChangeJoystick, {identity.begin(), identity.end()}});
  return records;
}

// The stream header and the records stored at their entries; nullopt for one that does not
// read back whole.
struct TStoredRecords {
  std::array<uint8_t, TDataStreamHeader::kSize> header{};
  std::vector<std::optional<std::vector<uint8_t>>> records;
};

TStoredRecords ReadStored(TGPResource& archive, TGPHashCollection& group, int32_t headerAt,
                          const std::vector<TRecordBytes>& wanted) {
  TStoredRecords stored;
  archive.SetPosition(headerAt);
  archive.Read(stored.header.data(), static_cast<int64_t>(stored.header.size()));
  for (const TRecordBytes& r : wanted) {
    // A fresh stream per record, so one damaged record does not hide the others.
    archive.SetPosition(headerAt);
    TDataStream stream({}, &archive, TDataStreamHeader{}, kReadMode);
    std::vector<uint8_t> data(r.bytes.size());
    if (!stream.Failed() && ReadRecord(archive, group, stream, r.entry, data.data(), data.size()))
      stored.records.emplace_back(std::move(data));
    else
      stored.records.emplace_back(std::nullopt);
  }
  return stored;
}

}  // namespace

int32_t VersionMajor(const std::string& version) {
  size_t i = 0;
  while (i < version.size() && version[i] == ' ') ++i;
  int64_t value = -1;
  for (; i < version.size() && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
    value = (value < 0 ? 0 : value) * 10 + (version[i] - '0');
    if (value > 1000000) break;
  }
  return static_cast<int32_t>(value);
}

void LoadCFG(TGPResource* archive, TConfigDevices& devices, TConfigState& state, const TConfigLogProc& log) {
  TGPHashCollection* group = archive ? archive->GetGroup(cfg_names::kGroup) : nullptr;
  const int32_t headerAt = group ? group->GetOffset(cfg_names::kDataStream) : -1;
  if (headerAt < 0) throw EMainForm(MessageText(24));

  archive->SetPosition(headerAt);
  TDataStream stream({}, archive, TDataStreamHeader{}, kReadMode);

  // A failure stays with the stream, so every record after a damaged one takes its
  // defaults as well.
  std::array<uint8_t, TGPCfg::kSize> cfgBytes{};
  TGPCfg cfg;
  if (ReadRecord(*archive, *group, stream, cfg_names::kGPCfg, cfgBytes.data(), cfgBytes.size())) {
    cfg = TGPCfg::FromBytes(cfgBytes.data());
    ValidateCfg(cfg, log);
  } else {
    cfg = TGPCfg{};
    DefaultGPCfg(cfg);
    if (log) log("LoadCFG", "GPCfg: missing or damaged, default settings used");
  }

  std::array<uint8_t, kKeyAssignListSize> keyBytes{};
  TKeyAssignList keys;
  if (ReadRecord(*archive, *group, stream, cfg_names::kKeyAssignList, keyBytes.data(), keyBytes.size())) {
    keys = KeyAssignListFromBytes(keyBytes.data());
    if (!KeyTableUsable(keys, log)) DefaultKeyAssignments(keys);
  } else {
    DefaultKeyAssignments(keys);
    if (log) log("LoadCFG", "KeyAssignList: missing or damaged, default keys used");
  }

  state.Cfg = cfg;
  ApplyInput(devices, state, keys, log);
  ApplySound(devices, state.Cfg);
}

void SaveCFG(std::unique_ptr<TGPResource>& mainArchive, const TConfigDevices& devices,
             const TConfigState& state, const TConfigLogProc& log) {
  if (!mainArchive) return;
  const std::string path = mainArchive->FileName();
  mainArchive.reset();
  if (path.empty() || !devices.KernelExists()) return;
  const std::vector<TRecordBytes> records = BuildRecords(devices, state);

  int32_t headerAt = -1;
  {
    TGPResource current(path, kReadMode);
    if (current.Status != 0) {
      if (log) log("SaveCFG", path + ": the main archive does not read; settings not saved");
      return;
    }
    TGPHashCollection* group = current.GetGroup(cfg_names::kGroup);
    if (!group) return;
    headerAt = group->GetOffset(cfg_names::kDataStream);
    if (headerAt < 0) return;
    // Every entry is checked for room before anything is written: an entry too small for
    // its record would otherwise overrun its neighbour and damage the main archive.
    if (current.RoomAt(headerAt) < static_cast<int64_t>(TDataStreamHeader::kSize)) {
      if (log) log("SaveCFG", "DataStream: no room for the stream header; settings not saved");
      return;
    }
    for (const TRecordBytes& r : records) {
      const int32_t at = group->GetOffset(r.entry);
      const int64_t need = static_cast<int64_t>(TDataRecordHeader::kSize + r.bytes.size());
      if (at < 0 || current.RoomAt(at) < need) {
        if (log) log("SaveCFG", std::string(r.entry) + ": entry missing or too small; settings not saved");
        return;
      }
    }
    // Nothing changed: the archive is left alone.
    const TStoredRecords stored = ReadStored(current, *group, headerAt, records);
    bool same = stored.header == StreamHeaderBytes();
    for (size_t i = 0; same && i < records.size(); ++i) same = stored.records[i] == records[i].bytes;
    if (same) return;
  }

  // The records go into a copy of the archive that replaces it whole, so the main archive
  // on disk is at every moment the old one or the new one.
  try {
    plat::ReplaceFile(path, true, [&](const std::string& tempPath) {
      TGPResource archive(tempPath, kWriteInPlace);
      TGPHashCollection* group = archive.Status == 0 ? archive.GetGroup(cfg_names::kGroup) : nullptr;
      if (!group) throw plat::EInOutError("the copy of the main archive does not read");
      archive.SetPosition(headerAt);
      TDataStream stream({}, &archive, TDataStreamHeader{}, kWriteHeader);
      for (const TRecordBytes& r : records) {
        archive.SetPosition(group->GetOffset(r.entry));
        stream.WriteRecord(r.bytes.data(), TDataRecordHeader::ForSize(static_cast<int32_t>(r.bytes.size())));
      }
      if (stream.Failed()) throw plat::EInOutError("a record could not be written");
    });
  } catch (const std::exception& e) {
    if (log) log("SaveCFG", plat::Format("%S:%S; settings not saved", {ExceptionClassName(e), e.what()}));
  }
}

int32_t CopyConfigRecords(const std::string& fromPath, const std::string& toPath) {
  struct Record {
    std::string_view entry;
    size_t size;
    std::vector<uint8_t> bytes;
  };
  std::vector<Record> records = {{cfg_names::kGPCfg, TGPCfg::kSize, {}},
                                 {cfg_names::kKeyAssignList, kKeyAssignListSize, {}},
                                 {cfg_names::kKeyChangeMouse, kKeyChangeSize, {}},
                                 {cfg_names::kKeyChangeJoystick, kKeyChangeSize, {}}};
  {
    TGPResource from(fromPath, kReadMode);
    TGPHashCollection* group = from.Status == 0 ? from.GetGroup(cfg_names::kGroup) : nullptr;
    const int32_t headerAt = group ? group->GetOffset(cfg_names::kDataStream) : -1;
    if (headerAt < 0) return 0;
    from.SetPosition(headerAt);
    TDataStream stream({}, &from, TDataStreamHeader{}, kReadMode);
    for (Record& r : records) {
      std::vector<uint8_t> data(r.size);
      if (ReadRecord(from, *group, stream, r.entry, data.data(), data.size())) r.bytes = std::move(data);
    }
  }
  int32_t carried = 0;
  try {
    plat::ReplaceFile(toPath, true, [&](const std::string& tempPath) {
      carried = 0;
      TGPResource to(tempPath, kWriteInPlace);
      TGPHashCollection* group = to.Status == 0 ? to.GetGroup(cfg_names::kGroup) : nullptr;
      const int32_t headerAt = group ? group->GetOffset(cfg_names::kDataStream) : -1;
      if (headerAt < 0 || to.RoomAt(headerAt) < static_cast<int64_t>(TDataStreamHeader::kSize)) return;
      to.SetPosition(headerAt);
      TDataStream stream({}, &to, TDataStreamHeader{}, kWriteHeader);
      for (const Record& r : records) {
        const int32_t at = group->GetOffset(r.entry);
        if (r.bytes.empty() || at < 0 ||
            to.RoomAt(at) < static_cast<int64_t>(TDataRecordHeader::kSize + r.bytes.size()))
          continue;
        to.SetPosition(at);
        stream.WriteRecord(r.bytes.data(), TDataRecordHeader::ForSize(static_cast<int32_t>(r.bytes.size())));
        if (!stream.Failed()) ++carried;
      }
      if (stream.Failed()) throw plat::EInOutError("a record could not be carried over");
    });
  } catch (const std::exception&) {
    return 0;  // the fresh copy keeps its own records
  }
  return carried;
}
