// frame_shot: plays a level set with the simulator's autopilot, drawing every frame, and saves
// the back surface as "<prefix>_<tick>.bmp" at the ticks given.
//   frame_shot [--program-dir DIR] [--level-set NAME] [--difficulty N] [--seed N]
//              [--out PREFIX] [--charge N] [--png] [--menu] [--click TICK:X,Y] [--key TICK:VK]
//              [--show TICK:NAME] [--kind TICK:[map:]FLAG] [--hold-messages TICK] TICK...
// --png writes the shots as PNG instead of the surface's own 16-bit BMP.
// --menu stays in the menus (no game is started); --click and --key act as a player would at
// a tick (a key is held for three ticks; VK is a number or a letter), so any panel can be shot;
// --show TICK:NAME shows a panel over the game (the pause panel, the message box).
// --kind TICK:FLAG gives the paddle a kind flag at a tick (4 raised, 8 catch, 512 slow; a
// negative one clears it), TICK:map:FLAG the map (4096 the safety floor), so the effects a
// capsule brings can be shot without waiting for the capsule.
// --hold-messages TICK starts the game from the new-game panel, as a player does, so that
// its messages show over the game; those shown from TICK on stay up unanswered (the
// autopilot waits), so the message of a medal or a rank at a level's end can be shot.
//   frame_shot [--program-dir DIR] [--level-set NAME] [--difficulty N] --sheet OUT.png
// writes one contact sheet: the play field of the first frame of every level of the set,
// small tiles in rows of six with the level number.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/mouse.h"
#include "engine/core/object.h"
#include "engine/interface/interface.h"
#include "engine/media/draw.h"
#include "engine/media/surface.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "game/game_rules.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/menu_panels.h"
#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tools/frame_shot/png.h"
#include "tools/simulator/autopilot.h"
#include "tools/simulator/simulator.h"

namespace {

struct TAction {
  int64_t Tick = 0;
  bool Click = false;  // else a key, a panel shown over the game, or a kind flag
  int32_t X = 0, Y = 0, Vk = 0;
  std::string Panel;
  bool Kind = false, OnMap = false;
  int32_t Flag = 0;
};

bool ParseKind(const std::string& Text, TAction& A) {
  const size_t Colon = Text.find(':');
  if (Colon == std::string::npos) return false;
  A.Tick = std::atoll(Text.substr(0, Colon).c_str());
  std::string Rest = Text.substr(Colon + 1);
  A.Kind = true;
  A.OnMap = Rest.rfind("map:", 0) == 0;
  if (A.OnMap) Rest = Rest.substr(4);
  if (Rest.empty()) return false;
  A.Flag = static_cast<int32_t>(std::strtol(Rest.c_str(), nullptr, 0));
  return A.Flag != 0;
}

bool ParseAction(const std::string& Text, bool Click, TAction& A) {
  const size_t Colon = Text.find(':');
  if (Colon == std::string::npos) return false;
  A.Tick = std::atoll(Text.substr(0, Colon).c_str());
  A.Click = Click;
  const std::string Rest = Text.substr(Colon + 1);
  if (Click) {
    const size_t Comma = Rest.find(',');
    if (Comma == std::string::npos) return false;
    A.X = std::atoi(Rest.substr(0, Comma).c_str());
    A.Y = std::atoi(Rest.substr(Comma + 1).c_str());
  } else {
    A.Vk = Rest.size() == 1 && std::isalpha(static_cast<unsigned char>(Rest[0])) != 0
               ? std::toupper(static_cast<unsigned char>(Rest[0]))
               : std::atoi(Rest.c_str());
  }
  return true;
}

// The back surface (16 bits, 5-6-5) as 24-bit colour.
shot::RgbImage Grab(TGPDraw& Display) {
  const plat::Surface* S = Display.Back != nullptr ? Display.Back->GetISurface() : nullptr;
  if (S == nullptr) return {};
  shot::RgbImage Out(S->Width(), S->Height());
  for (int Y = 0; Y < S->Height(); ++Y)
    for (int X = 0; X < S->Width(); ++X) {
      const uint16_t V = S->Pixel(X, Y);
      uint8_t* P = Out.At(X, Y);
      P[0] = static_cast<uint8_t>(((V >> 11) & 31) * 255 / 31);
      P[1] = static_cast<uint8_t>(((V >> 5) & 63) * 255 / 63);
      P[2] = static_cast<uint8_t>((V & 31) * 255 / 31);
    }
  return Out;
}

// Tiles of the play field (576 x 576) at a third of its size, six to a row.
constexpr int kField = 576, kReduce = 3, kTile = kField / kReduce, kGap = 6, kColumns = 6;

void PasteTile(shot::RgbImage& Sheet, const shot::RgbImage& Frame, int Index) {
  const shot::RgbImage Tile = shot::Reduce(Frame, 0, 0, kField, kField, kReduce);
  const int X0 = kGap + (Index % kColumns) * (kTile + kGap);
  const int Y0 = kGap + (Index / kColumns) * (kTile + kGap);
  for (int Y = 0; Y < Tile.Height; ++Y)
    for (int X = 0; X < Tile.Width; ++X) {
      const uint8_t* P = Tile.At(X, Y);
      uint8_t* Q = Sheet.At(X0 + X, Y0 + Y);
      Q[0] = P[0];
      Q[1] = P[1];
      Q[2] = P[2];
    }
  // The level number on a dark box in the tile's corner.
  const int Number = Index + 1, Scale = 3;
  Sheet.Fill(X0, Y0, X0 + shot::NumberWidth(Number, Scale) + 8, Y0 + 5 * Scale + 8, 16, 16, 24);
  shot::DrawNumber(Sheet, X0 + 4, Y0 + 4, Number, Scale, 255, 220, 96);
}

}  // namespace

int main(int argc, char** argv) {
  std::string ProgramDir, LevelSet = "Zarvelune.LV", Out = "frame";
  int32_t Difficulty = 1;
  uint32_t Seed = 1;
  std::vector<int64_t> Ticks;
  std::vector<TAction> Actions;
  bool Menu = false, Png = false;
  int64_t HoldFrom = -1;  // >= 0: started from the menus; messages from this tick on stay up
  std::string Sheet;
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
    else if (A == "--menu")
      Menu = true;
    else if (A == "--png")
      Png = true;
    else if (A == "--hold-messages")
      HoldFrom = std::atoll(Next().c_str());
    else if (A == "--sheet")
      Sheet = Next();
    else if (A == "--show") {
      const std::string V = Next();
      TAction Act;
      Act.Tick = std::atoll(V.c_str());
      Act.Panel = V.find(':') != std::string::npos ? V.substr(V.find(':') + 1) : std::string();
      Actions.push_back(Act);
    } else if (A == "--kind") {
      TAction Act;
      if (!ParseKind(Next(), Act)) {
        std::cerr << "frame_shot: --kind takes TICK:FLAG or TICK:map:FLAG\n";
        return 2;
      }
      Actions.push_back(Act);
    } else if (A == "--click" || A == "--key") {
      TAction Act;
      if (!ParseAction(Next(), A == "--click", Act)) {
        std::cerr << "frame_shot: " << A << " takes TICK:X,Y or TICK:VK\n";
        return 2;
      }
      Actions.push_back(Act);
    } else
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
    const std::string SetPath = Bare ? ResourceDirs().ResourceDir + LevelSet : LevelSet;
    TMenuPanels* Menus = Services.Menus();
    if (!Menu && HoldFrom >= 0 && Bare && Menus != nullptr && Menus->HasMainPanel()) {
      if (!StartFromMenus(*K, *Menus, LevelSet, Difficulty)) std::cerr << "the new-game panel does not offer " << LevelSet << "\n";
    } else if (!Menu) {
      Rules->NewGame(SetPath, Difficulty);
    }
    if (!Sheet.empty()) {
      const int32_t Levels = Rules->LevelSetLoaded() && K->LevelStream != nullptr ? K->LevelStream->GetLevelCount() : 0;
      if (Levels <= 0) {
        std::cerr << "the level set did not load\n";
        Result = 1;
      } else {
        const int Rows = (Levels + kColumns - 1) / kColumns;
        shot::RgbImage Out(kGap + kColumns * (kTile + kGap), kGap + Rows * (kTile + kGap));
        Out.Fill(0, 0, Out.Width, Out.Height, 40, 40, 48);
        for (int32_t L = 0; L < Levels; ++L) {
          if (L > 0) Rules->NewGame(SetPath, Difficulty, L);
          // The first frame of the level: drawn once, nothing moved yet.
          K->Tick();
          PasteTile(Out, Grab(*Services.Display()), L);
        }
        if (shot::WritePng(Out, Sheet)) {
          std::cout << Sheet << ": " << Levels << " levels\n";
        } else {
          std::cerr << Sheet << ": cannot write\n";
          Result = 1;
        }
      }
      Rules->RunDeferred();
    } else if (!Menu && !Rules->LevelSetLoaded()) {
      std::cerr << "the level set did not load\n";
      Result = 1;
    } else {
      if (FieldCharge != nullptr)
        if (auto* Gauge = dynamic_cast<TGPInterface*>(FieldCharge->Widget))
          std::cout << "charge gauge: up to " << Gauge->RangeMax << ", " << Gauge->Step
                    << " per frame\n";
      TAutopilot Pilot(*K, *In);
      // Clicks, keys and panels are the caller's; kind flags leave the messages to us.
      const bool Scripted = std::any_of(Actions.begin(), Actions.end(), [](const TAction& Act) { return !Act.Kind; });
      size_t NextShot = 0;
      for (int64_t Tick = 0; NextShot < Ticks.size(); ++Tick) {
        auto* Mouse = dynamic_cast<TGPMouse*>(K->Mouse);
        for (const TAction& Act : Actions) {
          if (Act.Kind) {
            if (Tick != Act.Tick) continue;
            if (Act.OnMap) {
              if (K->Map != nullptr) K->Map->SetKind(Act.Flag);
            } else if (auto* Paddle = dynamic_cast<TGPObject*>(K->Selection)) {
              Paddle->SetKind(Act.Flag);
            }
          } else if (Act.Click && Mouse != nullptr) {
            // The pointer rests on the spot a few ticks before the press.
            if (Tick == Act.Tick - 4) {
              K->SetMouseX(Act.X);
              K->SetMouseY(Act.Y);
            }
            if (Tick == Act.Tick) Mouse->MouseDown(0);
            if (Tick == Act.Tick + 1) Mouse->MouseUp();
          } else if (!Act.Panel.empty()) {
            if (Tick == Act.Tick) K->ShowForm(Act.Panel, nullptr, 0);
          } else if (!Act.Click) {
            if (Tick == Act.Tick) In->InjectKey(Act.Vk, true);
            if (Tick == Act.Tick + 3) In->InjectKey(Act.Vk, false);
          }
        }
        // A message over the game is answered as a player would: a click on its Ok button.
        const TConditionKernel C = K->GetCondition();
        const TGPStructure* Box = K->FindChild("MessageBox");
        const bool Held = HoldFrom >= 0 && Tick >= HoldFrom && Box != nullptr && Box->Visible;
        const bool Message = !Menu && !Scripted && !Held &&
            (C == TConditionKernel::FormOverGame || C == TConditionKernel::InterfaceOnly) &&
            Mouse != nullptr;
        if (Message && Tick % 50 >= 45) {
          K->SetMouseX(OkX);
          K->SetMouseY(OkY);
        }
        if (Message && Tick % 50 == 48) Mouse->MouseDown(0);
        if (Message && Tick % 50 == 49) Mouse->MouseUp();
        if (!Menu && !Held) Pilot.Step();
        if (Charge >= 0 && Tick == Ticks[NextShot]) SetFieldValue(FieldCharge, Charge);
        K->Tick();
        if (Tick == Ticks[NextShot]) {
          const std::string File = Out + "_" + std::to_string(Tick) + (Png ? ".png" : ".bmp");
          if (Png)
            shot::WritePng(Grab(*Services.Display()), File);
          else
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
