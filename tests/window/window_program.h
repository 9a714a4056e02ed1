// What the window tests over the built program share. Each is a program of its own, run
// under Xvfb by ctest without the test framework: it counts its failed checks, and runs the
// game over the built program (its Resource folder) in a work folder of its own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/kernel.h"
#include "engine/interface/form.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/utils.h"
#include "game/main_form.h"
#include "platform/app.h"
#include "platform/files.h"

namespace zvwindow {

// The checks that failed so far: the program's exit status is 1 when any did.
inline int failures = 0;

// Reports a failed check; answers `ok`.
inline bool Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
  return ok;
}

// What the program sets up once before its form, over the built program in `programDir`.
inline void PrepareProgram(const std::string& programDir) {
  SetProgramParams({});
  InitResourceDirs(plat::IncludeTrailingSlash(programDir));
  InstallPlacedObjectHook();
  if (!plat::App().Initialized()) plat::App().Initialize();
}

// The places of a run that leaves the built program as it is: the program folder is
// read-only to it, and what it writes (options, per-user copies, its log) and its
// single-instance lock are in `work`, so window tests run beside each other and beside the
// headless tests over the same program.
inline TDlg_Zarvelune::TPlaces WorkPlaces(const std::string& programDir, const std::filesystem::path& work) {
  TDlg_Zarvelune::TPlaces places;
  places.programDir = programDir;
  places.registryDatabase = (work / "registry.db").string();
  places.writableData.userDir = (work / "user").string() + "/";
  places.writableData.canWrite = [](const std::string&) { return false; };
  places.instanceFolder = work.string();
  return places;
}

// A panel of the game and whether it is the one shown and active.
inline TGPForm* Panel(TGPKernel& k, const char* name) { return dynamic_cast<TGPForm*>(k.FindChild(name)); }
inline bool Shown(TGPKernel& k, const char* name) {
  TGPStructure* f = k.FindChild(name);
  return f != nullptr && f->Visible && k.ActiveForm == f;
}

}  // namespace zvwindow
