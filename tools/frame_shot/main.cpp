// frame_shot: plays a level set with the simulator's autopilot, drawing every frame, and saves
// the back surface as "<prefix>_<tick>.bmp" at the ticks given.
//   frame_shot [--program-dir DIR] [--level-set NAME] [--difficulty N] [--seed N]
//              [--out PREFIX] [--charge N] TICK...
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/interface.h"
#include "engine/media/draw.h"
#include "engine/media/surface.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "game/game_rules.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "platform/app.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tools/simulator/autopilot.h"

int main(int argc, char** argv) {
  std::string ProgramDir, LevelSet = "Zarvelune.LV", Out = "frame";
  int32_t Difficulty = 1;
  uint32_t Seed = 1;
  std::vector<int64_t> Ticks;
  int32_t Charge = -1;           // >= 0: the charge gauge's value in the frames shot
  int32_t OkX = 330, OkY = 392;  // the message box's Ok button
  for (int I = 1; I < argc; ++I) {
    const std::string A = argv[I];
    auto Next = [&]() -> std::string { return I + 1 < argc ? argv[++I] : std::string(); };
    if (A == "--program-dir")
      ProgramDir = Next();
    else if (A == "--level-set")
      LevelSet = Next();
    else if (A == "--difficulty")
      Difficulty = std::atoi(Next().c_str());
    else if (A == "--seed")
      Seed = static_cast<uint32_t>(std::strtoul(Next().c_str(), nullptr, 10));
    else if (A == "--out")
      Out = Next();
    else if (A == "--charge")
      Charge = std::atoi(Next().c_str());
    else
      Ticks.push_back(std::atoll(A.c_str()));
  }
  if (Ticks.empty()) Ticks.push_back(100);
  std::sort(Ticks.begin(), Ticks.end());

  namespace fs = std::filesystem;
  const fs::path Work = fs::temp_directory_path() / ("zv_frame_shot_" + std::to_string(Seed));
  std::error_code Ec;
  fs::create_directories(Work, Ec);
  const std::string Dir =
      ProgramDir.empty() ? plat::ProgramDir() : plat::IncludeTrailingSlash(ProgramDir);
  SetProgramParams({});
  InitResourceDirs(Dir);
  InstallPlacedObjectHook();
  ResetKernelGuard();
  if (!plat::App().Initialized()) plat::App().Initialize();

  TDlg_Zarvelune::TPlaces Places;
  Places.programDir = Dir;
  Places.registryDatabase = (Work / "registry.db").string();
  Places.writableData.userDir = (Work / "user").string() + "/";
  Places.instanceFolder = Work.string();
  Places.writableData.canWrite = [](const std::string&) { return false; };
  TProgramSwitches Switches;
  Switches.FullScreen = false;
  int Result = 0;
  {
    TGameServices Services;
    TDlg_Zarvelune Form(Services, Places, Switches);
    try {
      Form.FormCreate();
      Form.FormShow();
    } catch (const std::exception& E) {
      std::cerr << E.what() << "\n";
    }
    TGPKernel* K = Services.Kernel();
    TGameRules* Rules = Services.Rules();
    plat::TDXInput* In = Services.Input();
    if (Form.Closing() || K == nullptr || Rules == nullptr || In == nullptr ||
        Services.Display() == nullptr) {
      std::cerr << "the game did not start\n";
      Form.FormDestroy();
      return 1;
    }
    Services.SuspendFrameTimer();
    In->ActiveOnly = false;
    plat::Randomize(Seed);
    const bool Bare = LevelSet.find('/') == std::string::npos;
    Rules->NewGame(Bare ? ResourceDirs().ResourceDir + LevelSet : LevelSet, Difficulty);
    if (!Rules->LevelSetLoaded()) {
      std::cerr << "the level set did not load\n";
      Result = 1;
    } else {
      if (FieldCharge != nullptr)
        if (auto* Gauge = dynamic_cast<TGPInterface*>(FieldCharge->Widget))
          std::cout << "charge gauge: up to " << Gauge->RangeMax << ", " << Gauge->Step
                    << " per frame\n";
      TAutopilot Pilot(*K, *In);
      size_t NextShot = 0;
      for (int64_t Tick = 0; NextShot < Ticks.size(); ++Tick) {
        // A message over the game is answered as a player would: a click on its Ok button.
        auto* Mouse = dynamic_cast<TGPMouse*>(K->Mouse);
        const TConditionKernel C = K->GetCondition();
        const bool Message =
            (C == TConditionKernel::FormOverGame || C == TConditionKernel::InterfaceOnly) &&
            Mouse != nullptr;
        if (Message && Tick % 50 >= 45) {
          K->SetMouseX(OkX);
          K->SetMouseY(OkY);
        }
        if (Message && Tick % 50 == 48) Mouse->MouseDown(0);
        if (Message && Tick % 50 == 49) Mouse->MouseUp();
        Pilot.Step();
        if (Charge >= 0 && Tick == Ticks[NextShot]) SetFieldValue(FieldCharge, Charge);
        K->Tick();
        if (Tick == Ticks[NextShot]) {
          const std::string File = Out + "_" + std::to_string(Tick) + ".bmp";
          Services.Display()->Back->SaveToFile(File);
          std::cout << File << "\n";
          ++NextShot;
        }
      }
      Rules->RunDeferred();
    }
    Form.FormDestroy();
  }
  fs::remove_all(Work, Ec);
  return Result;
}
