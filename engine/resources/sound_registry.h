// The sound registry: sound effects asked for by object class and sound number. A mapping
// callback turns the pair into a wave position, the wave list names the "Wav" entry of that
// position, and the sound is loaded from the archive on first use and kept under the
// position's decimal text ("43").
//
// Owns: its named sounds (through the wave collection), the name list and the seven base
// values of the class groups. The wave list is the entry "ListWave" of the main archive's
// "Strings" group (seven int32 bases, then a length-prefixed name list) or the loose file
// "ListWave.lw" in the sound folder (the bases, then the names as text to the end).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/sound.h"
#include "platform/string_list.h"

class TGPKernel;
class TGPResource;
class TOneSlide;

class TDXRegisterSound : public TDXWaveList {
 public:
  using TMapWaveIdEvent =
      std::function<int32_t(TDXRegisterSound* sender, int32_t classId, int32_t soundNumber)>;

  explicit TDXRegisterSound(TDirectSound* sound);
  ~TDXRegisterSound() override;

  // From the archive's "Strings"/"ListWave", or without an archive from the loose file. A
  // missing entry disables the registry quietly; a failed read disables it and raises.
  void LoadWaveList(TGPResource* archive);
  // The callback's position, -1 without a callback.
  int32_t MapWaveId(int32_t classId, int32_t soundNumber);
  // The sound of that class and number, loaded on first use; nullptr when there is none.
  // Raises what loading raises (the kernel's sound is then marked unavailable).
  TWaveCollectionItem* GetWave(int32_t classId, int32_t soundNumber, TGPKernel* kernel);
  TWaveCollectionItem* GetObjectWave(int32_t classId, const TOneSlide* slide, TGPKernel* kernel);

  // The group of base values an object class belongs to (0..6), -1 for none.
  static int32_t ClassGroup(int32_t classId);
  // The game's mapping: the sound number plus the base of the class's group.
  int32_t MapByClassGroup(int32_t classId, int32_t soundNumber) const;

  plat::TStringList WaveNames;
  bool Enabled = true;
  TMapWaveIdEvent OnMapWaveId;
  std::array<int32_t, 7> WaveBases{};
};

// A list that owns its objects; the command executor keeps one and nothing fills it.
class TAplicationListForSound {
 public:
  TAplicationListForSound() = default;
  ~TAplicationListForSound() { Clear(); }
  TAplicationListForSound(const TAplicationListForSound&) = delete;
  TAplicationListForSound& operator=(const TAplicationListForSound&) = delete;

  // Takes ownership; the object is freed by Clear or with the list.
  template <class T>
  void Add(std::unique_ptr<T> item) {
    items_.push_back(std::shared_ptr<void>(std::move(item)));
  }
  // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
  void* GetItem(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Clear();

 private:
  std::vector<std::shared_ptr<void>> items_;  // shared_ptr<void> keeps each item's deleter
};
