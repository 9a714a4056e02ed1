#include "game/config_store.h"

#include <cctype>
#include <exception>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/data_stream.h"
#include "game/exception_log.h"
#include "game/main_form_errors.h"
#include "game/message_table.h"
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
  TGPCfg& cfg = state.Cfg;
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
    cfg.Mouse = 0;
    try {
      devices.SetMouseEnabled(false);
    } catch (const std::exception&) {
    }
    LogException(log, "FDXInput.Mouse.Enabled", e);
  }
  state.MouseControl = cfg.Mouse != 0;
  devices.SetMouseControl(state.MouseControl);

  try {
    if (devices.HasJoystick()) {
      devices.SetJoystickEnabled(cfg.Joystick != 0);
    } else {
      state.NoJoystick = true;
      cfg.Joystick = 0;
    }
  } catch (const std::exception& e) {
    state.NoJoystick = true;
    cfg.Joystick = 0;
    LogException(log, "FDXInput.Joystick.Enabled", e);
  }
}

void ApplySound(TConfigDevices& devices, TGPCfg& cfg) {
  if (devices.MusicAvailable()) {
    devices.SetMusicEnabled(cfg.Music != 0);
    devices.SetMusicVolume(cfg.MusicVolume);
  }

  if (!devices.SoundDeviceOpen()) {
    cfg.Effects = 0;
    devices.SetSoundEnabled(false);
    devices.SetVoiceCount(0);
    devices.EventLog("TDlg_Zarvelune", "LoadCFG (Kernel.DXSound = nil): sfEffect := false");
  } else {
    const bool inRange = cfg.EffectsVolume >= kMinEffectsVolume && cfg.EffectsVolume <= kMaxEffectsVolume;
    devices.SetEffectsVolume(inRange ? cfg.EffectsVolume : kFallbackEffectsVolume);
    // Effects need a sound library of major version 4 or later; the whole number counts,
    // so a version 10 passes.
    const bool capable = VersionMajor(devices.SoundLibraryVersion()) >= 4;
    devices.SetSoundEnabled(capable);
    devices.EventLog("TDlg_Zarvelune", capable ? "Sound Effect := true" : "Sound Effect := false");
  }

  const uint32_t filter = devices.CommandFilter();
  devices.SetCommandFilter(cfg.Effects ? filter & ~kSoundCommandFilter : filter | kSoundCommandFilter);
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
  } else {
    cfg = TGPCfg{};
    DefaultGPCfg(cfg);
  }

  std::array<uint8_t, kKeyAssignListSize> keyBytes{};
  TKeyAssignList keys;
  if (ReadRecord(*archive, *group, stream, cfg_names::kKeyAssignList, keyBytes.data(), keyBytes.size()))
    keys = KeyAssignListFromBytes(keyBytes.data());
  else
    DefaultKeyAssignments(keys);
  if (!KeyAssignmentsUsable(keys)) DefaultKeyAssignments(keys);

  state.Cfg = cfg;
  ApplyInput(devices, state, keys, log);
  ApplySound(devices, state.Cfg);
}

void SaveCFG(std::unique_ptr<TGPResource>& mainArchive, const TConfigDevices& devices,
             const TConfigState& state, const TConfigLogProc& log) {
  if (!mainArchive) return;
  const std::string path = mainArchive->FileName();
  mainArchive.reset();
  if (path.empty()) return;

  auto archive = std::make_unique<TGPResource>(path, kWriteInPlace);
  if (archive->Status != 0) return;
  TGPHashCollection* group = archive->GetGroup(cfg_names::kGroup);
  if (!group || !devices.KernelExists()) return;
  const int32_t headerAt = group->GetOffset(cfg_names::kDataStream);
  if (headerAt < 0) return;

  TGPCfg cfg{};
  DefaultGPCfg(cfg);
  cfg.Keyboard = devices.KeyboardEnabled() ? 1 : 0;
  cfg.Mouse = devices.MouseControl(state.MouseControl) ? 1 : 0;
  cfg.Joystick = devices.HasJoystick() && devices.JoystickEnabled() ? 1 : 0;
  cfg.Music = devices.MusicEnabled() ? 1 : 0;
  if (devices.MusicAvailable()) cfg.MusicVolume = devices.MusicVolume();
  cfg.Effects = (devices.CommandFilter() & kSoundCommandFilter) == 0 ? 1 : 0;
  if (devices.SoundDeviceOpen() && devices.SoundEnabled()) cfg.EffectsVolume = devices.EffectsVolume();

  struct Record {
    std::string_view entry;
    std::vector<uint8_t> bytes;
  };
  std::vector<Record> records;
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

  // Every entry is checked for room before anything is written: an entry too small for its
  // record would otherwise overrun its neighbour and damage the main archive.
  if (archive->RoomAt(headerAt) < static_cast<int64_t>(TDataStreamHeader::kSize)) {
    if (log) log("SaveCFG", "DataStream: no room for the stream header; settings not saved");
    return;
  }
  for (const Record& r : records) {
    const int32_t at = group->GetOffset(r.entry);
    const int64_t need = static_cast<int64_t>(TDataRecordHeader::kSize + r.bytes.size());
    if (at < 0 || archive->RoomAt(at) < need) {
      if (log) log("SaveCFG", std::string(r.entry) + ": entry missing or too small; settings not saved");
      return;
    }
  }

  archive->SetPosition(headerAt);
  TDataStream stream({}, archive.get(), TDataStreamHeader{}, kWriteHeader);
  for (const Record& r : records) {
    archive->SetPosition(group->GetOffset(r.entry));
    stream.WriteRecord(r.bytes.data(), TDataRecordHeader::ForSize(static_cast<int32_t>(r.bytes.size())));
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
  TGPResource to(toPath, kWriteInPlace);
  TGPHashCollection* group = to.Status == 0 ? to.GetGroup(cfg_names::kGroup) : nullptr;
  const int32_t headerAt = group ? group->GetOffset(cfg_names::kDataStream) : -1;
  if (headerAt < 0 || to.RoomAt(headerAt) < static_cast<int64_t>(TDataStreamHeader::kSize)) return 0;
  to.SetPosition(headerAt);
  TDataStream stream({}, &to, TDataStreamHeader{}, kWriteHeader);
  int32_t carried = 0;
  for (const Record& r : records) {
    const int32_t at = group->GetOffset(r.entry);
    if (r.bytes.empty() || at < 0 ||
        to.RoomAt(at) < static_cast<int64_t>(TDataRecordHeader::kSize + r.bytes.size()))
      continue;
    to.SetPosition(at);
    stream.WriteRecord(r.bytes.data(), TDataRecordHeader::ForSize(static_cast<int32_t>(r.bytes.size())));
    if (!stream.Failed()) ++carried;
  }
  return carried;
}
