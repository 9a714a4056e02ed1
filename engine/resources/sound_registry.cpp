/*
 * Fills a table of seven bases and a list of entry names once, then serves sounds on demand.
 * LoadWaveList has to run before GetWave, because the names decide which archive entry is read.
 * GetWave maps its arguments to a position through the OnMapWaveId callback, so MapByClassGroup
 * takes part only when that callback leads to it. Both loading and lookup share the Enabled flag:
 * a failed load clears it, and GetWave then answers nullptr.
 */
#include "engine/resources/sound_registry.h"

#include <algorithm>
#include <memory>

#include "engine/core/kernel.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/slides.h"
#include "engine/resources/utils.h"
#include "platform/delphi.h"
#include "platform/stream.h"

namespace {

constexpr size_t kBaseBytes = 28;

// Assembles each value from bytes, lowest first, so the result does not depend on the host's byte
// order: 2B 00 00 00 gives 43. The names follow directly after these bytes, so the read also
// leaves the stream at their start.
void ReadBases(plat::TStream& s, std::array<int32_t, 7>& bases) {
  uint8_t raw[kBaseBytes];
  s.ReadBuffer(raw, kBaseBytes);
  for (size_t i = 0; i < bases.size(); ++i) {
    const uint8_t* p = raw + 4 * i;
    bases[i] = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
  }
}

}  // namespace

TDXRegisterSound::TDXRegisterSound(TDirectSound* sound) : TDXWaveList(sound) {}

TDXRegisterSound::~TDXRegisterSound() { Clear(); }

void TDXRegisterSound::LoadWaveList(TGPResource* archive) {
  try {
    if (archive) {
      TGPHashCollection* strings = archive->GetGroup("Strings");
      if (!strings || !strings->SeekTo("ListWave", *archive)) {
        Enabled = false;
        return;
      }
      ReadBases(*archive, WaveBases);
      ReadStringList(*archive, WaveNames);
    } else {
      plat::TFileStream file(ResourceDirs().SoundDir + "ListWave.lw",
                             plat::fmOpenRead | plat::fmShareDenyNone);
      ReadBases(file, WaveBases);
      // What follows the bases is the name text: a 100-byte file leaves 72 bytes. The clamp below
      // keeps a negative difference from turning into a huge unsigned size.
      const int64_t rest = file.Size() - file.Position();
      std::string text(static_cast<size_t>(std::max<int64_t>(rest, 0)), '\0');
      file.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
      WaveNames.SetText(text);
    }
  } catch (...) {
    // Cleared before the exception goes on, so a caller that swallows it still gets nullptr from
    // GetWave instead of lookups in a half-filled list.
    Enabled = false;
    throw;
  }
}

int32_t TDXRegisterSound::MapWaveId(int32_t classId, int32_t soundNumber) {
  return OnMapWaveId ? OnMapWaveId(this, classId, soundNumber) : -1;
}

TWaveCollectionItem* TDXRegisterSound::GetWave(int32_t classId, int32_t soundNumber,
                                               TGPKernel* kernel) {
  if (!Enabled) {
    if (kernel) {
      kernel->SoundState.SoundEnabled = false;
      kernel->EventLog("TDXRegisterSound", "IDWave (not Fflag): sfEffect := false");
    }
    return nullptr;
  }
  const int32_t position = MapWaveId(classId, soundNumber);
  // Keyed by position, not by class and number, so pairs that map to the same position share one
  // loaded sound.
  const std::string key = std::to_string(position);
  if (TWaveCollectionItem* known = Find(key)) return known;
  try {
    // A class archive takes precedence over the main one. Without a kernel or an archive, only
    // sounds already loaded can be returned.
    TGPResource* archive =
        kernel ? (kernel->ClassArchive ? kernel->ClassArchive : kernel->MainArchive) : nullptr;
    if (!archive) return nullptr;
    // Freed again on every way out but success, so a failed lookup leaves nothing behind.
    std::unique_ptr<TWaveCollectionItem> item(Add());
    TGPHashCollection* wav = archive->GetGroup("Wav");
    const std::string& entry = WaveNames[position];
    if (!wav || !wav->SeekTo(entry, *archive)) return nullptr;
    item->SetName(key);
    // Reads from where SeekTo left the archive, so nothing may move its position in between.
    item->LoadFromStream(*archive);
    item->SetVolume(Volume);
    item->Buffer->EntryName = entry;
    return item.release();
  } catch (...) {
    if (kernel) kernel->SoundState.SoundAvailable = false;
    throw;
  }
}

TWaveCollectionItem* TDXRegisterSound::GetObjectWave(int32_t classId, const TOneSlide* slide,
                                                     TGPKernel* kernel) {
  if (!slide) return nullptr;
  return GetWave(classId, slide->IDWav, kernel);
}

int32_t TDXRegisterSound::ClassGroup(int32_t c) {
  // The ranges below cover 1..156 without gap or overlap, plus 200, so the order of the tests is
  // free. Groups are not contiguous: 68 is in group 2 although 67 and 69 are in group 4.
  auto in = [c](int32_t lo, int32_t hi) { return c >= lo && c <= hi; };
  if (c == 1 || c == 2) return 0;
  if (in(12, 31) || in(71, 90) || in(112, 119) || in(131, 156)) return 1;
  if (c == 3 || in(32, 41) || c == 68 || in(100, 111)) return 2;
  if (c == 11 || in(42, 61) || in(91, 99) || in(120, 130)) return 3;
  if (in(62, 67) || c == 69) return 4;
  if (in(4, 10) || c == 70) return 5;
  if (c == 200) return 6;
  return -1;
}

// With a base of 40 for group 2, class 68 and sound 3 give 43. A class without a group keeps its
// sound number as it is. The sum is taken in 64 bits and then wrapped to 32.
int32_t TDXRegisterSound::MapByClassGroup(int32_t classId, int32_t soundNumber) const {
  const int32_t g = ClassGroup(classId);
  return g < 0 ? soundNumber
               : plat::Wrap32(int64_t{soundNumber} + WaveBases[static_cast<size_t>(g)]);
}

// The pointer is untyped and still owned by the list: the caller must know the type given to Add
// and drop the pointer before Clear.
void* TAplicationListForSound::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

void TAplicationListForSound::Clear() { items_.clear(); }
