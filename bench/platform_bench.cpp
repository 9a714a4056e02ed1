// Costs of the platform base on hot paths: the checked formatter (log lines, display
// scripts), line splitting of string-list entries, code page conversion, and one registry
// write (a transaction each, on the real file system).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/cp1251.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/string_list.h"

static void BM_FormatLogLine(benchmark::State& state) {
  const std::string cls = "EGPKernelError", msg = "Level stream damaged at offset 1234";
  for (auto _ : state) benchmark::DoNotOptimize(plat::Format("Class %S with message '%S'.", {cls, msg}));
}
BENCHMARK(BM_FormatLogLine);

static void BM_FormatNumbers(benchmark::State& state) {
  // 123456 fills its six-wide field exactly, and 2.675 has no exact binary form, so two decimals
  // put the rounding to work.
  for (auto _ : state) benchmark::DoNotOptimize(plat::Format("%0.2D:%0.2D %6d %.2f", {5, 7, 123456, 2.675}));
}
BENCHMARK(BM_FormatNumbers);

static void BM_StringListSetText(benchmark::State& state) {
  std::string text;
  // A line is 20 characters plus the digits of its number, which makes 22,890 bytes for the 1000
  // lines.
  for (int i = 0; i < 1000; ++i) text += "Item number " + std::to_string(i) + "=value\r\n";
  plat::TStringList l;
  for (auto _ : state) {
    // The list outlives the loop, so from the second iteration on the call also has to deal with
    // the entries of the one before.
    l.SetText(text);
    benchmark::DoNotOptimize(l.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StringListSetText);

static void BM_Cp1251ToUtf8(benchmark::State& state) {
  // 0xE0 is a Cyrillic letter in code page 1251 and takes two bytes in UTF-8, so 4096 bytes become
  // 8192. The byte rate counts the input only.
  const std::string text(4096, '\xE0');
  for (auto _ : state) benchmark::DoNotOptimize(plat::ToUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Cp1251ToUtf8);

static void BM_RegistryWriteInteger(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "zv-bench-registry";
  std::filesystem::create_directories(dir);
  {
    plat::Registry r((dir / "registry.db").string());
    r.OpenKey("\\SOFTWARE\\Bench", true);
    int32_t i = 0;
    // The value differs on each write, so none repeats what is already stored.
    for (auto _ : state) r.WriteInteger("Counter", ++i);
  }
  // The registry object is gone by now, its scope having ended before its folder is deleted.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegistryWriteInteger);
