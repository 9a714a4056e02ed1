// How late the frame timer's ticks start on the main thread: 400 ticks of 22 ms through the
// real timer, the application's event loop and its hand-over, each measured against the
// schedule's due time. Counters in milliseconds (p50, p99, max). Run it on a busy machine
// with bench/tick-lateness.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/media/timer.h"
#include "platform/app.h"
#include "platform/clock.h"

namespace {

void BM_TickLateness(benchmark::State& state) {
  plat::App().Initialize();
  std::vector<double> late;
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
    plat::App().ServeUntil([&] { return late.size() >= 400; }, 30000);
    timer.SetOnTimer({});
    timer.Enabled = false;
  }
  std::sort(late.begin(), late.end());
  if (late.empty()) return;
  state.counters["p50_ms"] = late[late.size() / 2];
  state.counters["p99_ms"] = late[late.size() * 99 / 100];
  state.counters["max_ms"] = late.back();
}
BENCHMARK(BM_TickLateness)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
