// Resource formats: opening a main archive of realistic size and looking up 10,000 names,
// and loading every level of a 30-level set.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/level_stream.h"

namespace {

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("Picture_" + std::to_string(i));
  return names;
}

// Built on the first call and shared by later ones: 5 groups of 2000 names, 10,000 entries of 64
// bytes each.
const std::string& MainArchive() {
  static const std::string bytes = [] {
    TGPResourceBuilder b;
    const char* groups[] = {"Pictures", "Strings", "Sounds", "Fonts", "Forms"};
    for (const char* g : groups)
      for (const auto& n : Names()) b.AddEntry(g, n, std::string(64, 'x'));
    return b.WriteToBytes();
  }();
  return bytes;
}

void BM_OpenAndLookUp10000(benchmark::State& state) {
  const auto names = Names();
  for (auto _ : state) {
    TGPResource archive(std::make_unique<plat::TMemoryStream>(MainArchive()), plat::fmOpenRead);
    int found = 0;
    // Odd steps ask for Pictures and even ones for Sounds. As 2000 is even, Pictures is asked only
    // for odd-numbered names and Sounds for even ones, so 2000 different entries are looked up
    // five times each. All of them exist; misses are not measured.
    for (int i = 0; i < 10000; ++i)
      found += archive.Locate(i % 2 ? "Pictures" : "Sounds",
                              names[static_cast<size_t>(i) % names.size()]);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_OpenAndLookUp10000)->Unit(benchmark::kMillisecond);

const std::string& ThirtyLevels() {
  static const std::string bytes = [] {
    TLevelSet set;
    set.GameRecord.Name = "Bench";
    for (int k = 0; k < 30; ++k) {
      TLevelSet::Level level;
      level.Key = k;
      for (int i = 0; i < 120; ++i) {
        // Classes run from 12 to 31 and repeat every 20 objects. The grid has 10 columns and 12
        // rows, so object 119 lands at 576, 352.
        auto o = level.Record.Nations.GetNation(0).NewObject(12 + i % 20);
        o->X = 64 * (i % 10);
        o->Y = 32 * (i / 10);
        o->IDWeapon = "1";
      }
      // One object each in two other nations; the loading benchmark reads them too but leaves them
      // out of its count.
      level.Record.Nations.GetNation(3).NewObject(1);
      level.Record.Nations.GetNation(4).NewObject(62);
      set.Levels.push_back(std::move(level));
    }
    plat::TMemoryStream s;
    WriteLevelSet(s, set);
    return s.Data();
  }();
  return bytes;
}

void BM_Load30LevelStream(benchmark::State& state) {
  for (auto _ : state) {
    // Declared before levels, which is given its address, and so destroyed after it.
    TMissionStream stream(std::make_unique<plat::TMemoryStream>(ThirtyLevels()));
    TLevelStreamHeader header;
    TLevelStream levels("bench.LV", &stream, header, plat::fmOpenRead);
    int objects = 0;
    // The sum comes to 30 x 120 = 3600 when every level loads whole.
    for (int i = 0; i < levels.GetLevelCount(); ++i)
      objects += levels.LoadLevel(i)->Nations.GetNation(0).GetCount();
    benchmark::DoNotOptimize(objects);
  }
}
BENCHMARK(BM_Load30LevelStream)->Unit(benchmark::kMillisecond);

}  // namespace
