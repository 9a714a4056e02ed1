// The program's main block: sets up the resource folders and the command line, starts the
// application loop, creates the main form with the program's start-up services, runs its
// two start-up stages and the loop, and shuts it down when the loop ends.
#pragma once

#include <cstdint>

class TDlg_Zarvelune;
class TGameServices;

// Returns the process's exit code.
int RunProgram(int argc, char** argv);

// The program's answers to its window, for the run of the loop: the game window's close
// button asks first (the form's Close1Click); a window destroyed from outside ends the
// program through the normal shutdown, which saves what it saves on quit.
void WireWindowEvents(TDlg_Zarvelune& form, TGameServices& services);
void UnwireWindowEvents();
// The window's key presses to the form's key handler (FormKeyDown); the handler's id for
// plat::App().RemoveEventHandler.
int32_t AddFormKeyHandler(TDlg_Zarvelune& form);
