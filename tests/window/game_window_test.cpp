// The game in a real window (Xvfb in the tests) whose window is destroyed by another client
// while it runs: the program must end through its normal shutdown (the "END SESSION" line,
// the options written) instead of being killed by the window system's error.
// Arguments: the folder of the built program (with its Resource folder), a work folder.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/kernel.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "game/program.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/files.h"
#include "tests/window/window_program.h"

namespace {

namespace fs = std::filesystem;

using zvwindow::Check;
using zvwindow::failures;

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = argc > 1 ? argv[1] : ".";
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "zv_game_window";
  fs::remove_all(work);
  fs::create_directories(work);
  zvwindow::PrepareProgram(bin);
  const TDlg_Zarvelune::TPlaces places = zvwindow::WorkPlaces(bin, work);
  std::string log;
  {
    TGameServices services;
    TDlg_Zarvelune form(services, places, TProgramSwitches{false});
    form.FormCreate();
    form.FormShow();
    Check(!form.Closing() && services.Kernel() != nullptr, "the game started");
    Check(services.Display() != nullptr && services.Display()->HasWindow(), "the game has a window");
    if (failures == 0) {
      WireWindowEvents(form, services);
      // Let it draw a while, then another client destroys the window.
      std::atomic<bool> stop{false}, forced{false};
      std::thread outside([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        plat::App().PostToMain([&] {
          Check(services.Display()->Window().DestroyFromOutside(), "the window was destroyed from outside");
        });
        // The loop must end by itself; this only keeps a failure from hanging the test, and
        // waits long enough for a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop.load() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!stop.load()) {
          forced.store(true);
          plat::App().Terminate();
        }
      });
      plat::App().Run();
      stop.store(true);
      outside.join();
      Check(!forced.load(), "the loop ended when the window was lost");
      UnwireWindowEvents();
    }
    form.FormDestroy();
    log = plat::FileExists(form.Log().Path()) ? plat::ReadFile(form.Log().Path()) : std::string();
  }
  // This run's part of the log: the program folder being read-only to this run, the log is
  // in the work folder, not in the one other tests share.
  const size_t begin = log.rfind("BEGIN SESSION");
  log = begin == std::string::npos ? std::string() : log.substr(begin);
  Check(log.find("the game window was lost") != std::string::npos, "the lost window is logged");
  Check(log.find("END SESSION") != std::string::npos, "the normal shutdown ran");
  Check(fs::exists(work / "registry.db"), "the options were saved");
  // No App().Shutdown(): the video system's own exit closes its connection with the window
  // system's default error answer back in place, as the program never does either.
  fs::remove_all(work);
  std::printf(failures == 0 ? "game window: ok\n" : "game window: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
