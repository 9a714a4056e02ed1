// simulator [--program-dir DIR] [--level-set NAME] [--difficulty 1..3] [--seed N] [--ticks N]
//           [--draw] [--give-up-after LEVELS] [--events] [--work-dir DIR] [--save SLOT@TICK] [--load SLOT]
//           [--expect-all-levels] [--max-quiet TICKS] [--continues N]
// Plays the level set headless and prints one summary line; exit code 1 when it did not start,
// 3 when --expect-all-levels is given and the pilot did not clear every level of the set (the
// run then ends with the set; --continues N starts up to N new games at a lost level), 4
// when a ball flew longer than --max-quiet ticks without touching a breakable brick.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/simulator/simulator.h"

namespace {

int Usage() {
  std::cerr << "usage: simulator [--program-dir DIR] [--level-set NAME] [--difficulty 1..3] [--seed N]\n"
               "                 [--ticks N] [--draw] [--give-up-after LEVELS] [--events] [--work-dir DIR]\n"
               "                 [--expect-all-levels] [--max-quiet TICKS] [--continues N] [--save SLOT@TICK] [--load SLOT]\n"
               "  --save: once TICK is passed, the level start is saved into SLOT (1..6)\n"
               "  --load: starts from SLOT instead of a new game (the same --work-dir keeps the saves)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TSimulationOptions O;
  bool Events = false, AllLevels = false;
  int64_t MaxQuiet = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string A = argv[i];
    auto Next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* V = nullptr;
    if (A == "--draw") {
      O.Draw = true;
    } else if (A == "--events") {
      Events = true;
    } else if (A == "--expect-all-levels") {
      AllLevels = true;
    } else if (A == "--finish") {
      O.Finish = true;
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
    } else if (A == "--continues") {
      O.Continues = std::atoi(V);
    } else if (A == "--max-quiet") {
      MaxQuiet = std::atoll(V);
    } else if (A == "--give-up-after") {
      O.GiveUpAfterLevels = std::atoi(V);
    } else if (A == "--player") {
      O.Player = V;
    } else if (A == "--save") {
      const std::string S = V;
      const size_t At = S.find('@');
      if (At == std::string::npos) return Usage();
      O.SaveSlot = std::atoi(S.substr(0, At).c_str());
      O.SaveTick = std::atoll(S.substr(At + 1).c_str());
      if (O.SaveSlot < 1 || O.SaveSlot > 6 || O.SaveTick < 0) return Usage();
    } else if (A == "--load") {
      O.LoadSlot = std::atoi(V);
      if (O.LoadSlot < 1 || O.LoadSlot > 6) return Usage();
    } else {
      return Usage();
    }
  }
  // Headless: no window on a screen, no sound device.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);

  O.StopWhenSetCleared = AllLevels;
  const TSimulationResult R = RunSimulation(O);
  if (!R.Started) {
    std::cerr << "simulator: " << R.Error << "\n";
    return 1;
  }
  if (Events)
    for (const TSimulationEvent& E : R.Events)
      std::cout << E.Tick << " " << E.Kind << " " << E.Value << " score=" << E.Score << "\n";
  std::cout << SummaryLine(R) << " peak_kib=" << R.PeakMemoryKiB << "\n";
  for (const std::string& Target : R.Opened) std::cout << "opened " << Target << "\n";
  if (AllLevels && R.LevelsCleared < R.LevelCount) {
    std::cerr << "simulator: " << R.LevelsCleared << " of " << R.LevelCount << " levels cleared\n";
    return 3;
  }
  if (MaxQuiet >= 0 && R.LongestQuietTicks > MaxQuiet) {
    std::cerr << "simulator: level " << R.LongestQuietLevel << " kept a ball " << R.LongestQuietTicks
              << " ticks away from every breakable brick\n";
    return 4;
  }
  return 0;
}
