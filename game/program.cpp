#include "game/program.h"

#include <exception>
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
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  SetProgramParams(std::move(params));
  InitResourceDirs();
  InstallPlacedObjectHook();

  plat::App().Initialize();
  TProgramSwitches switches;
  // Full screen only where the desktop allows it; ZV_WINDOWED=1 asks for a window.
  switches.FullScreen = switches.FullScreen && !plat::WindowedRequested() &&
                        plat::FullScreenPossible(TDlg_Zarvelune::kScreenWidth, TDlg_Zarvelune::kScreenHeight);
  TGameServices services;
  TDlg_Zarvelune form(services, {}, switches);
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
  WireWindowEvents(form, services);
  if (!form.Closing()) plat::App().Run();
  UnwireWindowEvents();
  plat::App().RemoveActivationHandler(activation);
  plat::App().RemoveEventHandler(keys);
  form.FormDestroy();
  return form.FatalErrorShown() ? 1 : 0;
}
