// The configuration records kept in the "Cfg" group of the main archive: the general settings
// `GPCfg` (40 bytes), the keyboard assignments `KeyAssignList` (432 bytes, 36 input elements
// x 3 virtual keys) and the two button remap tables `KeyChange_Mouse` and
// `KeyChange_Joystick` (36 bytes each), with their defaults and their byte layouts
// (little-endian). Volumes: effects in hundredths of a decibel (-20000..0), music in the
// music player's units.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/input.h"

namespace cfg_names {
inline constexpr std::string_view kGroup = "Cfg";
inline constexpr std::string_view kDataStream = "DataStream";
inline constexpr std::string_view kGPCfg = "GPCfg";
inline constexpr std::string_view kKeyAssignList = "KeyAssignList";
inline constexpr std::string_view kKeyChangeMouse = "KeyChange_Mouse";
inline constexpr std::string_view kKeyChangeJoystick = "KeyChange_Joystick";
}  // namespace cfg_names

struct TGPCfg {
  uint8_t Keyboard = 0;  // written only
  uint8_t Mouse = 0;     // the mouse moves the paddle
  uint8_t Joystick = 0;
  uint8_t Effects = 0;
  int32_t EffectsVolume = 0;
  uint8_t Music = 0;
  std::array<uint8_t, 3> Reserved1{};
  int32_t MusicVolume = 0;
  std::array<uint8_t, 24> Reserved2{};

  static constexpr size_t kSize = 40;
  std::array<uint8_t, kSize> ToBytes() const;
  static TGPCfg FromBytes(const uint8_t* bytes);
  friend bool operator==(const TGPCfg&, const TGPCfg&) = default;
};

using plat::TKeyAssignList;
constexpr size_t kKeyAssignListSize = 432;
std::array<uint8_t, kKeyAssignListSize> KeyAssignListToBytes(const TKeyAssignList& list);
TKeyAssignList KeyAssignListFromBytes(const uint8_t* bytes);

using TKeyChange = std::array<uint8_t, plat::kInputStateCount>;
constexpr size_t kKeyChangeSize = 36;
TKeyChange IdentityKeyChange();

constexpr int32_t kDefaultEffectsVolume = -200;
constexpr int32_t kFallbackEffectsVolume = -1000;  // for a stored volume out of range
constexpr int32_t kDefaultMusicVolume = 26106;
constexpr int32_t kMaxMusicVolume = 65534;
constexpr int32_t kMinEffectsVolume = -20000;
constexpr int32_t kMaxEffectsVolume = 0;

// Sets the fields of the defaults; the reserved bytes stay as they are.
void DefaultGPCfg(TGPCfg& cfg);
// Empties the table and puts the default key into the first slot of each element.
void DefaultKeyAssignments(TKeyAssignList& list);
// A stored table is taken only while button 7 keeps its default first key (F9).
bool KeyAssignmentsUsable(const TKeyAssignList& list);
