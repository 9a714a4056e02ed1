#include "game/program.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/input.h"

namespace {

// ZV_STARTUP_TRACE names a file that gets, for the benchmark scripts, one line per start-up
// step as it begins: wall-clock nanoseconds, the process's processor time in microseconds
// and the step's name. Written once the start-up stages are over.
class TStartupTrace {
 public:
  TStartupTrace() {
    if (const char* path = std::getenv("ZV_STARTUP_TRACE"); path != nullptr && *path != '\0') path_ = path;
  }
  bool On() const { return !path_.empty(); }
  void Mark(const char* name) {
    if (!On()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const auto cpuUs = static_cast<long long>(std::clock()) * 1000000LL / CLOCKS_PER_SEC;
    lines_.append(std::to_string(ns)).append(" ").append(std::to_string(cpuUs)).append(" ").append(name).append("\n");
  }
  void Write() {
    if (!On() || lines_.empty()) return;
    std::ofstream(path_, std::ios::app) << lines_;
    lines_.clear();
  }

 private:
  std::string path_;
  std::string lines_;
};

}  // namespace

void WireWindowEvents(TDlg_Zarvelune& form, TGameServices& services) {
  plat::App().SetCloseHandler([&form, &services](uint32_t windowId) {
    TGPDraw* display = services.Display();
    if (display != nullptr && display->HasWindow() && display->Window().WindowId() == windowId) form.Close1Click();
  });
  plat::App().SetWindowLostHandler([&form, &services] {
    // The window system's complaint may be about another window (a request it refused):
    // only the game window's own loss ends the game.
    TGPDraw* display = services.Display();
    if (display != nullptr && display->HasWindow() && !display->Window().Gone()) return;
    form.WriteLog("Window", "the game window was lost");
    plat::App().Terminate();
  });
}

int32_t AddFormKeyHandler(TDlg_Zarvelune& form) {
  return plat::App().AddEventHandler([&form](const SDL_Event& event) {
    plat::KeyEvent key;
    if (!plat::TranslateKeyEvent(event, key) || !key.down) return false;
    uint16_t vk = static_cast<uint16_t>(key.vk);
    form.FormKeyDown(vk, static_cast<uint8_t>(key.shift));
    return false;
  });
}

void UnwireWindowEvents() {
  plat::App().SetWindowLostHandler(nullptr);
  plat::App().SetCloseHandler(nullptr);
}

int RunProgram(int argc, char** argv) {
  TStartupTrace trace;
  trace.Mark("main");
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  SetProgramParams(std::move(params));
  InitResourceDirs();
  InstallPlacedObjectHook();

  trace.Mark("AppInitialize");
  plat::App().Initialize();
  trace.Mark("Switches");
  TProgramSwitches switches;
  // Full screen only where the desktop allows it; ZV_WINDOWED=1 asks for a window.
  switches.FullScreen = switches.FullScreen && !plat::WindowedRequested() &&
                        plat::FullScreenPossible(TDlg_Zarvelune::kScreenWidth, TDlg_Zarvelune::kScreenHeight);
  TGameServices services;
  TDlg_Zarvelune form(services, {}, switches);
  if (trace.On()) form.SetStepObserver([&trace](const char* name) { trace.Mark(name); });
  const int32_t keys = AddFormKeyHandler(form);
  // Exceptions that leave a start-up stage go to the form's log, as the application's
  // handler would take them; a fatal error has already asked the loop to end.
  try {
    form.FormCreate();
  } catch (const std::exception& e) {
    form.AppException(e);
  }
  try {
    form.FormShow();
  } catch (const std::exception& e) {
    form.AppException(e);
  }
  const int32_t activation = plat::App().AddActivationHandler([&form](bool active) {
    if (active) form.FormActivate();
  });
  trace.Mark("Loop");
  trace.Write();
  form.SetStepObserver(nullptr);
  WireWindowEvents(form, services);
  if (!form.Closing()) plat::App().Run();
  UnwireWindowEvents();
  plat::App().RemoveActivationHandler(activation);
  plat::App().RemoveEventHandler(keys);
  form.FormDestroy();
  return form.FatalErrorShown() ? 1 : 0;
}
