/*
 * Converts the configuration records to and from fixed little-endian byte images and supplies
 * their default values. Writers and readers repeat the same offsets by hand, so a layout change
 * has to be made on both sides. The readers take a bare pointer and check neither length nor
 * values: the caller passes a full-size buffer and judges the result afterwards.
 */
#include "game/config_records.h"

#include <cstring>

namespace {

void PutInt32(uint8_t* p, int32_t v) {
  // Unsigned shifts give the two's complement bytes: -200 is 0xFFFFFF38 and is stored as 38 FF FF
  // FF.
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

}  // namespace

std::array<uint8_t, TGPCfg::kSize> TGPCfg::ToBytes() const {
  std::array<uint8_t, kSize> b{};
  b[0] = Keyboard;
  b[1] = Mouse;
  b[2] = Joystick;
  b[3] = Effects;
  PutInt32(&b[4], EffectsVolume);
  b[8] = Music;
  // The reserved bytes, 9..11 and 16..39, are carried along, so a record that is read and written
  // back stays identical in all 40 bytes.
  std::memcpy(&b[9], Reserved1.data(), Reserved1.size());
  PutInt32(&b[12], MusicVolume);
  std::memcpy(&b[16], Reserved2.data(), Reserved2.size());
  return b;
}

TGPCfg TGPCfg::FromBytes(const uint8_t* b) {
  TGPCfg c;
  c.Keyboard = b[0];
  c.Mouse = b[1];
  c.Joystick = b[2];
  c.Effects = b[3];
  c.EffectsVolume = GetInt32(&b[4]);
  c.Music = b[8];
  std::memcpy(c.Reserved1.data(), &b[9], c.Reserved1.size());
  c.MusicVolume = GetInt32(&b[12]);
  std::memcpy(c.Reserved2.data(), &b[16], c.Reserved2.size());
  return c;
}

std::array<uint8_t, kKeyAssignListSize> KeyAssignListToBytes(const TKeyAssignList& list) {
  std::array<uint8_t, kKeyAssignListSize> b{};
  size_t at = 0;
  // Elements follow one another with their three slots together: slot s of element e lies at 12 *
  // e + 4 * s, so element 1, slot 2 is at byte 20.
  for (const auto& element : list)
    for (int32_t key : element) {
      PutInt32(&b[at], key);
      at += 4;
    }
  return b;
}

TKeyAssignList KeyAssignListFromBytes(const uint8_t* b) {
  TKeyAssignList list{};
  size_t at = 0;
  for (auto& element : list)
    for (int32_t& key : element) {
      key = GetInt32(&b[at]);
      at += 4;
    }
  return list;
}

TKeyChange IdentityKeyChange() {
  TKeyChange t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

void DefaultGPCfg(TGPCfg& cfg) {
  cfg.Keyboard = 1;
  cfg.Mouse = 1;
  cfg.Joystick = 0;
  cfg.Effects = 1;
  cfg.EffectsVolume = kDefaultEffectsVolume;
  cfg.Music = 1;
  cfg.MusicVolume = kDefaultMusicVolume;
}

void DefaultKeyAssignments(TKeyAssignList& list) {
  using namespace plat;
  // Clearing first leaves 0, an empty slot, wherever the table below names no key.
  list = {};
  struct Default {
    TDXInputState element;
    int32_t key;
  };
  static constexpr Default kDefaults[] = {
      {isUp, VK_UP},          {isDown, VK_DOWN},      {isLeft, VK_LEFT},    {isRight, VK_RIGHT},
      {isButton1, VK_SPACE},  {isButton2, VK_SHIFT},  {isButton3, 'P'},     {isButton4, VK_F8},
      {isButton5, VK_F10},    {isButton6, VK_F12},    {isButton7, VK_F9},   {isButton8, VK_F2},
      {isButton9, VK_F3},     {isButton10, VK_F7},    {isButton11, VK_ESCAPE},
      {isButton12, VK_F1},    {isButton13, VK_RETURN}, {isButton14, '1'},   {isButton15, '2'},
      {isButton16, '3'},      {isButton17, '8'},      {isButton18, '9'},    {isButton19, '7'},
  };
  for (const Default& d : kDefaults) list[d.element][0] = d.key;
}

bool KeyAssignmentsUsable(const TKeyAssignList& list) {
  TKeyAssignList defaults;
  DefaultKeyAssignments(defaults);
  // Only this one slot is compared; key codes elsewhere in the table are not checked here.
  return list[plat::isButton7][0] == defaults[plat::isButton7][0];
}
