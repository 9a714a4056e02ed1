// The checks that the machine can run the game, made before anything is built: screen size,
// memory, processor and colour depth. A failed check shows its numbered fatal message and
// raises EMainFormSystemInfo with the same text (the screen and depth checks append the
// values found); the processor check only forms a warning. Also settles the language of
// the run.
#pragma once

#include <string>

#include "platform/sysinfo.h"

class TDlg_Zarvelune;

struct TSystemFacts {
  plat::SystemInfo system;
  plat::ScreenInfo screen;
  bool screenKnown = false;
  // The version texts of the libraries standing in for DirectDraw, DirectInput and
  // DirectSound ("" when there is none).
  std::string ddrawVersion;
  std::string dinputVersion;
  std::string dsoundVersion;
};

TSystemFacts QuerySystemFacts();

// Returns the language of the run; raises EMainFormSystemInfo after the error box of a
// failed check.
std::string RunSystemChecks(TDlg_Zarvelune& form, const TSystemFacts& facts);
