// How late the frame timer's ticks start on the main thread: 400 ticks of 22 ms through the
// real timer, the application's event loop and its hand-over, each measured against the
// schedule's due time. Counters in milliseconds (p50, p99, max), and the whole process's
// processor time per tick while it ticks idly (cpu_ms_per_tick: the waits' own cost). Run it
// on a busy machine with bench/tick-lateness.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "engine/media/timer.h"
#include "platform/app.h"
#include "platform/clock.h"

namespace {

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_TickLateness(benchmark::State& state) {
  plat::App().Initialize();
  std::vector<double> late;
  double cpuMs = 0;
  for (auto _ : state) {
    late.clear();
    TGPTimer timer;
    timer.SetInterval(22);
    timer.Enabled = true;
    timer.SetOnTimer([&](TGPTimer* t) {
      // The tick now running was due one interval before the next one.
      const uint64_t due = t->GetNextTick() - static_cast<uint64_t>(t->GetInterval());
      const auto now = std::chrono::steady_clock::now();
      late.push_back(std::chrono::duration<double, std::milli>(now - plat::SteadyTimeOf(due)).count());
    });
    // Served as the program's own loop does (Run: wait for the next event or call), from the
    // first tick on: the worker's start and the first wait are not the steady state.
    const auto serve = [&](size_t ticks) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (late.size() < ticks && std::chrono::steady_clock::now() < give_up) plat::App().HandleMessage(100);
    };
    serve(1);
    const double cpuStart = ProcessCpuMs();
    const size_t ticksStart = late.size();
    serve(400);
    if (late.size() > ticksStart) cpuMs = (ProcessCpuMs() - cpuStart) / static_cast<double>(late.size() - ticksStart);
    timer.SetOnTimer({});
    timer.Enabled = false;
  }
  std::sort(late.begin(), late.end());
  if (late.empty()) return;
  state.counters["p50_ms"] = late[late.size() / 2];
  state.counters["p99_ms"] = late[late.size() * 99 / 100];
  state.counters["max_ms"] = late.back();
  state.counters["cpu_ms_per_tick"] = cpuMs;
}
BENCHMARK(BM_TickLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
