// The options panel in a real window (Xvfb in the tests): the key of "left" is reassigned with
// a key press that the X server delivers (xdotool through the XTEST extension), as a player's
// keyboard gives it, and the new key is in the table once the panel is left with Ok.
// Arguments: the folder of the built program (with its Resource folder), a work folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/button.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/grid.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/program.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/input.h"
#include "tests/window/window_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using zvwindow::Check;
using zvwindow::failures;

// Runs the loop (frame ticks included) until `done` holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done && done()) return true;
    plat::App().HandleMessage(5);
  }
  return done && done();
}
void RunFor(int ms) { RunUntil(nullptr, ms); }

// xdotool acting on the game's window: the one X window of the test's server.
bool XdoTool(const std::string& actions) {
  const std::string command = "xdotool search --sync --onlyvisible --name Zarvelune " + actions;
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = argc > 1 ? argv[1] : ".";
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "zv_options_window";
  fs::remove_all(work);
  fs::create_directories(work);
  zvwindow::PrepareProgram(bin);
  const TDlg_Zarvelune::TPlaces places = zvwindow::WorkPlaces(bin, work);
  {
    TGameServices services;
    TDlg_Zarvelune form(services, places, TProgramSwitches{false});
    form.FormCreate();
    form.FormShow();
    TGPKernel* k = services.Kernel();
    Check(!form.Closing() && k != nullptr && services.Input() != nullptr, "the game started");
    if (failures == 0) {
      WireWindowEvents(form, services);
      const int32_t keys = AddFormKeyHandler(form);
      // Without a window manager nothing gives the new window the keyboard.
      Check(XdoTool("windowfocus --sync"), "the game window takes the keyboard focus");
      auto panel = [k](const char* name) { return zvwindow::Panel(*k, name); };
      auto shown = [k](const char* name) { return zvwindow::Shown(*k, name); };
      auto clickAt = [k](int32_t x, int32_t y) {
        // In a window the game's cursor follows the pointer: the pointer goes there too.
        XdoTool("mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y));
        k->SetMouseX(x);
        k->SetMouseY(y);
        RunFor(150);
        if (auto* mouse = dynamic_cast<TGPMouse*>(k->Mouse)) {
          mouse->MouseDown(0);
          RunFor(150);
          mouse->MouseUp();
        }
        RunFor(150);
      };
      auto click = [&clickAt](TGPStructure* widget) {
        auto* w = dynamic_cast<TGPInterface*>(widget);
        if (w == nullptr) return;
        int32_t x = 0, y = 0;
        w->GetScreenPos(x, y);
        clickAt(x + w->PatternWidth / 2, y + w->PatternHeight / 2);
      };
      Check(RunUntil([&] { return shown("MainPanel"); }, 20000), "the main panel shows");
      click(panel("MainPanel")->FindChild("BT_Options"));
      Check(RunUntil([&] { return shown("OptionPanel"); }, 3000), "the options panel opens");
      auto* options = panel("OptionPanel");
      auto* grid = options ? dynamic_cast<TGPCustomGrid*>(options->FindChild("CG_KeyAssigns")) : nullptr;
      auto* editor = options ? dynamic_cast<TGPEdit*>(options->FindChild("Ed_KeyAssign")) : nullptr;
      Check(grid != nullptr && editor != nullptr, "the key grid and its editor");
      if (grid != nullptr && editor != nullptr) {
        int32_t x = 0, y = 0;
        grid->GetScreenPos(x, y);
        const int32_t row = plat::isLeft;
        for (int i = 0; i < 2; ++i) clickAt(x + grid->PatternWidth / 2, y + grid->PatternHeight * row + grid->PatternHeight / 2);
        Check(editor->Visible && grid->EditRow == row, "two clicks open the editor on the row of left");
        Check(XdoTool("key --clearmodifiers a"), "xdotool pressed A");
        Check(RunUntil([&] { return grid->GetCell(0, row) == "A"; }, 3000), "the key from the X server is shown for left");
        Check(!editor->Visible, "and the editor closed");
        click(options->FindChild("TB_Start_Option"));
        Check(RunUntil([&] { return shown("MainPanel"); }, 3000), "Ok leaves the panel");
        Check(services.Input()->Keyboard.KeyAssigns[plat::isLeft][0] == 'A', "left is on A in the key table");
      }
      plat::App().RemoveEventHandler(keys);
      UnwireWindowEvents();
    }
    form.FormDestroy();
  }
  fs::remove_all(work);
  std::printf(failures == 0 ? "options window: ok\n" : "options window: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
