// Play speed of the whole game: the simulator on the default level set, world steps without
// drawing, reported as ticks per second, with the resident memory peak of the process.
// The content must be built (the program folder holds "Resource").
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tools/simulator/simulator.h"

namespace {

void BM_PlayDefaultLevelSet(benchmark::State& State) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  TSimulationOptions O;
  O.Seed = 7;
  O.Ticks = State.range(0);
  double Ticks = 0, Seconds = 0;
  int64_t Peak = 0;
  for (auto _ : State) {
    const TSimulationResult R = RunSimulation(O);
    if (!R.Started) {
      State.SkipWithError(R.Error.c_str());
      return;
    }
    Ticks += static_cast<double>(R.Ticks);
    Seconds += R.TicksPerSecond > 0 ? static_cast<double>(R.Ticks) / R.TicksPerSecond : 0;
    Peak = std::max(Peak, R.PeakMemoryKiB);
  }
  State.counters["ticks_per_second"] = Seconds > 0 ? Ticks / Seconds : 0;
  State.counters["peak_kib"] = static_cast<double>(Peak);
}
BENCHMARK(BM_PlayDefaultLevelSet)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
