// simulator [--program-dir DIR] [--level-set NAME] [--difficulty 1..3] [--seed N] [--ticks N]
//           [--draw] [--give-up-after LEVELS] [--events] [--work-dir DIR]
// Plays the level set headless and prints one summary line; exit code 1 when it did not start.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/simulator/simulator.h"

namespace {

int Usage() {
  std::cerr << "usage: simulator [--program-dir DIR] [--level-set NAME] [--difficulty 1..3] [--seed N]\n"
               "                 [--ticks N] [--draw] [--give-up-after LEVELS] [--events] [--work-dir DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TSimulationOptions O;
  bool Events = false;
  for (int i = 1; i < argc; ++i) {
    const std::string A = argv[i];
    auto Next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* V = nullptr;
    if (A == "--draw") {
      O.Draw = true;
    } else if (A == "--events") {
      Events = true;
    } else if ((V = Next()) == nullptr) {
      return Usage();
    } else if (A == "--program-dir") {
      O.ProgramDir = V;
    } else if (A == "--level-set") {
      O.LevelSet = V;
    } else if (A == "--difficulty") {
      O.Difficulty = std::atoi(V);
    } else if (A == "--seed") {
      O.Seed = static_cast<uint32_t>(std::strtoul(V, nullptr, 10));
    } else if (A == "--ticks") {
      O.Ticks = std::atoll(V);
    } else if (A == "--work-dir") {
      O.WorkDir = V;
    } else if (A == "--give-up-after") {
      O.GiveUpAfterLevels = std::atoi(V);
    } else {
      return Usage();
    }
  }
  // Headless: no window on a screen, no sound device.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);

  const TSimulationResult R = RunSimulation(O);
  if (!R.Started) {
    std::cerr << "simulator: " << R.Error << "\n";
    return 1;
  }
  if (Events)
    for (const TSimulationEvent& E : R.Events)
      std::cout << E.Tick << " " << E.Kind << " " << E.Value << " score=" << E.Score << "\n";
  std::cout << SummaryLine(R) << " peak_kib=" << R.PeakMemoryKiB << "\n";
  return 0;
}
