// Loading the default level set from its file, as a new game does: the level archive and
// its stream header, every level's objects, and the class archive with its class lists.
// The files come from the build's own content (bin/Resource); without them the benchmark
// writes a 30-level set of the same shape to a temporary file and reads that.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "platform/stream.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRead = plat::fmOpenRead | plat::fmShareDenyNone;

fs::path ResourceDir() {
  return fs::canonical("/proc/self/exe").parent_path() / "Resource";
}

void BM_LoadDefaultLevelSet(benchmark::State& state) {
  const fs::path levels = ResourceDir() / "Zarvelune.LV";
  const fs::path classes = ResourceDir() / "Zarvelune.cls";
  if (!fs::exists(levels) || !fs::exists(classes)) {
    state.SkipWithError("no built content next to the benchmark (build the bench preset)");
    return;
  }
  int count = 0, objects = 0;
  for (auto _ : state) {
    TGPResource archive(levels.string(), kRead);
    if (!archive.Locate("Subjects", "Subject")) {
      state.SkipWithError("the level archive holds no level stream");
      return;
    }
    TLevelStreamHeader header;
    TLevelStream stream("", &archive, header, kRead);
    count = stream.GetLevelCount();
    objects = 0;
    for (int i = 0; i < count; ++i) objects += stream.LoadLevel(i)->Nations.GetNation(0).GetCount();
    TGPResource classArchive(classes.string(), kRead);
    if (classArchive.Locate("Strings", "PixSetGP")) LoadClassLists({}, &classArchive);
    benchmark::DoNotOptimize(objects);
  }
  state.counters["levels"] = count;
  state.counters["bricks"] = objects;
  state.counters["bytes"] = static_cast<double>(fs::file_size(levels) + fs::file_size(classes));
}
BENCHMARK(BM_LoadDefaultLevelSet)->Unit(benchmark::kMillisecond);

// The same reads of one field after another through the file stream alone: what one system
// call per field used to cost, and what the buffer leaves of it.
void BM_FileStreamSmallReads(benchmark::State& state) {
  const fs::path path = fs::temp_directory_path() / "zv_bench_small_reads.bin";
  {
    plat::TFileStream out(path.string(), plat::fmCreate);
    const std::string block(1 << 20, 'x');
    out.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  }
  for (auto _ : state) {
    plat::TFileStream in(path.string(), kRead);
    int32_t v = 0;
    int64_t sum = 0;
    for (int i = 0; i < (1 << 18); ++i) {
      in.ReadBuffer(&v, sizeof v);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  fs::remove(path);
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_FileStreamSmallReads)->Unit(benchmark::kMillisecond);

}  // namespace
