#include "game/program.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "game/game_services.h"
#include "game/main_form.h"
#include "platform/app.h"

int RunProgram(int argc, char** argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  SetProgramParams(std::move(params));
  InitResourceDirs();

  plat::App().Initialize();
  TGameServices services;
  TDlg_Zarvelune form(services);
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
  if (!form.Closing()) plat::App().Run();
  form.FormDestroy();
  return 0;
}
