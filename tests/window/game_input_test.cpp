// The game in a real window on an X server (Xvfb in the tests), driven by real X input
// events (xdotool, through the XTEST extension): the game's cursor follows the pointer's
// place in the window, so the button under the pointer is the one highlighted and the one a
// click presses; a click on the new-game panel's name field and typed keys enter the name;
// in full screen the pointer is grabbed and moves the cursor by its motion.
// Arguments: "window" or "fullscreen", then the folder holding "Resource" (the built game).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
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

using zvwindow::Check;
using zvwindow::failures;

// Runs xdotool; its first line of output.
std::string Xdotool(const std::string& args) {
  const std::string command = "xdotool " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, p) != nullptr) out = line;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class Game {
 public:
  Game(const std::string& programDir, bool fullScreen) {
    work_ = fs::temp_directory_path() / ("zv_game_window_" + std::to_string(getpid()));
    fs::create_directories(work_);
    zvwindow::PrepareProgram(programDir);
    form_ = std::make_unique<TDlg_Zarvelune>(services_, zvwindow::WorkPlaces(programDir, work_),
                                             TProgramSwitches{fullScreen});
    keys_ = AddFormKeyHandler(*form_);
    form_->FormCreate();
    form_->FormShow();
    K = services_.Kernel();
    if (K != nullptr) services_.SuspendFrameTimer();
  }
  ~Game() {
    plat::App().RemoveEventHandler(keys_);
    form_->FormDestroy();
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  // Ticks with the window's events between them, as the frame timer would run them.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      plat::App().ProcessMessages();
      K->Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Ticks until the condition holds (at most about two seconds).
  template <class F>
  bool Await(F done) {
    for (int i = 0; i < 200 && !done(); ++i) Ticks(1);
    return done();
  }
  bool Shown(const char* name) { return zvwindow::Shown(*K, name); }
  TGPInterface* Widget(const char* panel, const char* name) {
    TGPStructure* p = K->FindChild(panel);
    return p != nullptr ? dynamic_cast<TGPInterface*>(p->FindChild(name)) : nullptr;
  }
  TGPMouse* Mouse() { return dynamic_cast<TGPMouse*>(K->Mouse); }

  TGameServices services_;
  TGPKernel* K = nullptr;

 private:
  fs::path work_;
  std::unique_ptr<TDlg_Zarvelune> form_;
  int32_t keys_ = -1;
};

// The centre of a widget on the 800 x 600 screen.
void Centre(TGPInterface* w, int& x, int& y) {
  int32_t sx = 0, sy = 0;
  w->GetScreenPos(sx, sy);
  x = sx + w->PatternWidth / 2;
  y = sy + w->PatternHeight / 2;
}

void RunWindow(const std::string& programDir) {
  Game g(programDir, false);
  Check(g.K != nullptr, "window: the game started");
  if (g.K == nullptr) return;
  const std::string window = Xdotool("search --sync --limit 1 --name Zarvelune");
  Check(!window.empty(), "window: xdotool finds the game's window");
  if (window.empty()) return;
  // No window manager gives it the keys: the game takes them when its window shows.
  Check(Xdotool("getwindowfocus") == window, "window: the game has the keys from the start");
  Xdotool("windowfocus --sync " + window);
  Check(g.Await([&] { return g.Shown("MainPanel"); }), "window: the main panel shows");

  // The cursor is where the pointer is, wherever the game put it (away from where the
  // pointer starts, so that moving by the motion would end elsewhere).
  g.K->SetMouseX(700);
  g.K->SetMouseY(50);
  Xdotool("mousemove --window " + window + " 123 456");
  g.Ticks(5);
  Check(g.K->MouseX == 123 && g.K->MouseY == 456,
        "window: the cursor follows the pointer (at " + std::to_string(g.K->MouseX) + "," +
            std::to_string(g.K->MouseY) + ")");

  // The button under the pointer is highlighted, and a click presses it.
  TGPInterface* credits = g.Widget("MainPanel", "BT_Credits");
  Check(credits != nullptr, "window: the main panel has its credits button");
  if (credits == nullptr) return;
  int x = 0, y = 0;
  Centre(credits, x, y);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
  g.Ticks(5);
  Check(g.Mouse() != nullptr && g.Mouse()->GetHovered() == credits, "window: the button under the pointer is hovered");
  Xdotool("click 1");
  Check(g.Await([&] { return g.Shown("Credits"); }), "window: the click pressed the button under the pointer");
  TGPInterface* back = g.Widget("Credits", "TB_Credits_Cancel");
  if (back == nullptr) return;
  Centre(back, x, y);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
  g.Ticks(5);
  Xdotool("click 1");
  Check(g.Await([&] { return g.Shown("MainPanel"); }), "window: back on the main panel");

  // The player's name: a click on the field, then typed keys.
  TGPInterface* newGame = g.Widget("MainPanel", "BT_NewGames");
  if (newGame == nullptr) return;
  Centre(newGame, x, y);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
  g.Ticks(5);
  Xdotool("click 1");
  Check(g.Await([&] { return g.Shown("NewGames"); }), "window: the new-game panel shows");
  auto* name = dynamic_cast<TGPEdit*>(g.Widget("NewGames", "Ed_User_Name"));
  Check(name != nullptr, "window: the new-game panel has the name field");
  if (name == nullptr) return;
  const std::string before = name->Text;
  Centre(name, x, y);
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
  g.Ticks(5);
  Xdotool("click 1");
  Check(g.Await([&] { return name->Editing; }), "window: a click on the name field starts editing");
  Xdotool("key --delay 30 BackSpace a b 1 2");
  g.Ticks(10);
  Xdotool("key Return");
  g.Ticks(5);
  const std::string expected = before.substr(0, before.empty() ? 0 : before.size() - 1) + "AB12";
  Check(name->Text == expected, "window: the typed name is \"" + name->Text + "\", not \"" + expected + "\"");
  Check(!name->Editing, "window: Enter ends the editing");
  Check(g.Shown("NewGames"), "window: Enter in the name field does not start the game");
}

void RunFullScreen(const std::string& programDir) {
  Game g(programDir, true);
  Check(g.K != nullptr, "full screen: the game started");
  if (g.K == nullptr) return;
  const std::string window = Xdotool("search --sync --limit 1 --name Zarvelune");
  Check(!window.empty(), "full screen: xdotool finds the game's window");
  if (window.empty()) return;
  Xdotool("windowfocus --sync " + window);
  Check(g.Await([&] { return g.Shown("MainPanel"); }), "full screen: the main panel shows");
  g.Ticks(5);
  Check(plat::PointerGrabbed(), "full screen: the pointer is grabbed");
  // The cursor moves by the motion, not to the pointer's place.
  g.K->SetMouseX(400);
  g.K->SetMouseY(300);
  g.services_.Input()->Update();  // forget the motion so far
  Xdotool("mousemove_relative -- 20 10");
  g.Ticks(5);
  Check(g.K->MouseX > 400 && g.K->MouseY > 300 && g.K->MouseX < 460 && g.K->MouseY < 340,
        "full screen: the cursor moved by the motion (to " + std::to_string(g.K->MouseX) + "," +
            std::to_string(g.K->MouseY) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "window";
  const std::string programDir = argc > 2 ? argv[2] : ".";
  try {
    plat::App().Initialize();
    if (mode == "fullscreen")
      RunFullScreen(programDir);
    else
      RunWindow(programDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAILED: %s\n", e.what());
    ++failures;
  }
  plat::App().Shutdown();
  if (failures == 0) std::printf("game window (%s): all checks passed\n", mode.c_str());
  return failures == 0 ? 0 : 1;
}
