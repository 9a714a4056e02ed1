// Opening files, pages and links with the desktop's handler (the ShellExecute "open"
// replacement): spawns xdg-open with an argument vector, never through a shell. Results keep
// the original's convention: above 32 means success, below 32 is an error code. Tests install
// a recorder instead of spawning anything.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum : int32_t {
  kShellOk = 42,
  kShellFileNotFound = 2,     // ERROR_FILE_NOT_FOUND: a local file that does not exist
  kShellAccessDenied = 5,     // SE_ERR_ACCESSDENIED: refused target
  kShellNoAssociation = 31,   // SE_ERR_NOASSOC: no handler could be started
};

// How long ShellOpen waits to hear whether the desktop found a program for the target.
constexpr int kShellAnswerWaitMs = 1500;

// Opens `target`: a URL (scheme "http", "https", "mailto", "file") or a local path (looked up
// case-insensitively; must exist). A target starting with '-' or holding control characters
// is refused so it cannot pass as an option to the handler. Waits at most kShellAnswerWaitMs
// for the desktop's answer (no program for the target gives kShellNoAssociation), not for
// the program that shows the target.
int32_t ShellOpen(const std::string& target);

// Replaces the spawn (the argument vector as it would be executed); nullptr restores it.
using ShellRecorder = std::function<int32_t(const std::vector<std::string>& argv)>;
void SetShellRecorder(ShellRecorder recorder);

}  // namespace plat
