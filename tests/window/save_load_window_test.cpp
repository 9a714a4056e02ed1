// The save and load panels in a real window (Xvfb in the tests), driven the way a player
// drives them: mouse motion and button presses go through the window system's event queue.
// A new game is started from the menu, its level start saved with F2 and a click on a save
// slot, the game left, and the saved game loaded from the main menu's load panel with a click
// on its slot picture, which must show the level's preview.
// Arguments: the program folder (holding "Resource"), then the folder the screenshots go to.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/interface/form.h"
#include "engine/interface/image_widgets.h"
#include "engine/media/draw.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/utils.h"
#include "game/game_rules.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/save_load.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tests/window/window_program.h"

namespace {

namespace fs = std::filesystem;

using zvwindow::Check;
using zvwindow::failures;

struct TPlayer {
  TGameServices& Services;
  TGPKernel& K;

  void Ticks(int N) {
    for (int I = 0; I < N; ++I) {
      plat::App().ProcessMessages();
      K.Tick();
    }
  }
  TGPForm* Panel(const char* Name) { return zvwindow::Panel(K, Name); }
  bool Shown(const char* Name) { return zvwindow::Shown(K, Name); }
  bool WaitFor(const char* Name, int MaxTicks = 400) {
    for (int I = 0; I < MaxTicks && !Shown(Name); ++I) Ticks(1);
    return Check(Shown(Name), std::string("the panel ") + Name + " shows");
  }
  // The mouse is moved by relative motion, a few pixels at a time, as a real mouse reports it.
  void MoveTo(int X, int Y) {
    for (int I = 0; I < 400 && (K.MouseX != X || K.MouseY != Y); ++I) {
      const int DX = std::clamp(X - K.MouseX, -40, 40), DY = std::clamp(Y - K.MouseY, -40, 40);
      plat::PushMouseMotion(DX, DY);
      Ticks(1);
    }
  }
  bool Click(const char* PanelName, const char* Widget) {
    TGPForm* P = Panel(PanelName);
    auto* W = P != nullptr ? dynamic_cast<TGPInterface*>(P->FindChild(Widget)) : nullptr;
    if (!Check(W != nullptr, std::string(Widget) + " exists")) return false;
    int X = 0, Y = 0;
    W->GetScreenPos(X, Y);
    MoveTo(X + W->PatternWidth / 2, Y + W->PatternHeight / 2);
    Ticks(3);
    plat::PushMouseButton(0, true);
    Ticks(3);
    plat::PushMouseButton(0, false);
    Ticks(3);
    return true;
  }
  void Key(int32_t VirtualKey) {
    plat::PushKeyEvent(VirtualKey, true);
    Ticks(3);
    plat::PushKeyEvent(VirtualKey, false);
    Ticks(3);
  }
  void AnswerMessage() {
    if (Shown("MessageBox")) Click("MessageBox", "Ok_Message");
    Ticks(2);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: save_load_window_test PROGRAM_DIR SCREENSHOT_DIR\n");
    return 2;
  }
  const std::string ProgramDir = plat::IncludeTrailingSlash(argv[1]);
  const std::string Shots = argv[2];
  std::random_device Rd;
  const fs::path Work = fs::temp_directory_path() / ("zv_save_window_" + std::to_string(Rd()));
  fs::create_directories(Work);
  zvwindow::PrepareProgram(ProgramDir);
  {
    TGameServices Services;
    TDlg_Zarvelune Form(Services, zvwindow::WorkPlaces(ProgramDir, Work), TProgramSwitches{false});
    Form.FormCreate();
    Form.FormShow();
    TGPKernel* K = Services.Kernel();
    if (!Check(K != nullptr && Services.SaveLoad() != nullptr && Services.Display()->HasWindow(),
               "the game starts in a window")) {
      Form.FormDestroy();
      return 1;
    }
    Services.SuspendFrameTimer();
    // Xvfb runs no window manager to give the window the focus.
    Services.Input()->ActiveOnly = false;
    TPlayer P{Services, *K};
    TSaveLoad& Saves = *Services.SaveLoad();

    // A new game from the menu.
    if (P.WaitFor("MainPanel")) {
      P.Click("MainPanel", "BT_NewGames");
      if (P.WaitFor("NewGames")) P.Click("NewGames", "TB_Start_NewGame");
      P.AnswerMessage();
      Check(Services.Rules()->LevelSetLoaded() && K->GetCondition() == TConditionKernel::Playing, "the game runs");
      P.Ticks(50);
      Check(Saves.ReadSlot(0).has_value(), "the level start is kept");

      // F2 opens the save panel over the game; a click on slot 1 saves.
      P.Key(0x71);
      if (P.WaitFor("Save_Games", 50)) {
        P.Click("Save_Games", "Im_Save_1");
        Check(Saves.ReadSlot(1).has_value(), "a click on slot 1 saves the game");
        Check(!Saves.ReadSlot(0).has_value(), "the level start is saved once");
        P.Ticks(5);
        Check(!P.Shown("Save_Games") && K->GetCondition() == TConditionKernel::Playing,
              "the save panel closes back into the game");
      }
      const int32_t SavedScore = Saves.ReadSlot(1) ? Saves.ReadSlot(1)->Score : -1;

      // Leave the game (Esc, then the question's Ok) for the main panel.
      P.Key(0x1B);
      P.Ticks(2);
      if (P.Shown("MessageBox")) P.Click("MessageBox", "Ok_Message");
      if (P.WaitFor("MainPanel")) {
        P.Ticks(2);
        P.Click("MainPanel", "BT_LoadGame");
        if (P.WaitFor("Load_Games", 50)) {
          P.Ticks(3);
          auto* Slot1 = dynamic_cast<TGPImage*>(P.Panel("Load_Games")->FindChild("Im_Load_1"));
          auto* Slot2 = dynamic_cast<TGPImage*>(P.Panel("Load_Games")->FindChild("Im_Load_2"));
          if (Check(Slot1 != nullptr && Slot2 != nullptr, "the load slots exist")) {
            Check(Slot1->FromFile && Slot1->Paint != "Save_Default", "slot 1 shows its preview file: " + Slot1->Paint);
            Check(Slot2->Paint == "Save_Default", "slot 2 is empty");
            const plat::Surface Shown = Services.Display()->Window().ReadPresented();
            plat::SaveBmp(Shown, Shots + "/load_panel_presented.bmp");
            // The preview differs from the empty slot's picture beside it.
            int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, Same = 0;
            Slot1->GetScreenPos(X1, Y1);
            Slot2->GetScreenPos(X2, Y2);
            for (int Y = 0; Y < Slot1->PatternHeight; ++Y)
              for (int X = 0; X < Slot1->PatternWidth; ++X) Same += Shown.Pixel(X1 + X, Y1 + Y) == Shown.Pixel(X2 + X, Y2 + Y);
            Check(Same < Slot1->PatternWidth * Slot1->PatternHeight / 2, "slot 1 does not show the empty picture");
            P.Click("Load_Games", "Im_Load_1");
            P.AnswerMessage();
            Check(Services.Rules()->LevelSetLoaded() && K->GetCondition() == TConditionKernel::Playing,
                  "a click on slot 1 loads the game");
            Check(GetFieldValue(FieldScore) == SavedScore, "the loaded game has the saved score");
            Check(!P.Shown("Load_Games"), "the load panel is gone");
            P.Ticks(20);
            plat::SaveBmp(Services.Display()->Window().ReadPresented(), Shots + "/loaded_game_presented.bmp");
          }
        }
      }
    }
    Form.FormDestroy();
  }
  std::error_code Ec;
  fs::remove_all(Work, Ec);
  if (failures == 0) std::printf("save and load in a window: ok\n");
  return failures == 0 ? 0 : 1;
}
