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

// Opens `target`: a URL (scheme "http", "https", "ftp", "news", "mailto", "file") or a local path (looked up
// case-insensitively; must exist). A target starting with '-' or holding control characters
// is refused so it cannot pass as an option to the handler. Waits at most kShellAnswerWaitMs
// for the desktop's answer (no program for the target gives kShellNoAssociation), not for
// the program that shows the target.
int32_t ShellOpen(const std::string& target);

// How long after the answer wait a desktop that then says no still counts as a failed
// opening: without a desktop of its own, xdg-open tries browser after browser, asks the
// session bus and the X server, and takes seconds to find that none is there.
constexpr int kShellLateAnswerMs = 20000;

// ShellOpen, and when the desktop has not answered within kShellAnswerWaitMs but fails
// within kShellLateAnswerMs, `failedLater` runs on the main thread (queued with
// App().PostToMain). A handler still running then is taken to show the target.
int32_t ShellOpen(const std::string& target, std::function<void()> failedLater);

// Starts `program` (found on PATH) with the arguments as its argument vector; does not wait.
// kShellNoAssociation when it cannot be started.
int32_t ShellRun(const std::string& program, const std::vector<std::string>& args);

// The clipboard, as text (Windows-1251); false when the window system refuses it.
bool SetClipboardText(const std::string& cp1251Text);
std::string ClipboardText();

// Replaces the spawn (the argument vector as it would be executed); nullptr restores it.
using ShellRecorder = std::function<int32_t(const std::vector<std::string>& argv)>;
void SetShellRecorder(ShellRecorder recorder);

}  // namespace plat
