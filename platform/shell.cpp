/*
 * Starts outside programs for the rest of the program and moves text to and from the SDL
 * clipboard. ShellOpen vets a target, resolves a local path and passes the result to Spawn, while
 * ShellRun goes to Spawn directly. Spawn asks the installed recorder first and otherwise creates a
 * child process, which is reaped either in a short polling loop or by a detached thread. Clipboard
 * text is converted between Windows-1251 and UTF-8 on the way, and both clipboard calls need SDL's
 * video subsystem to be running.
 */
#include "platform/shell.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/app.h"
#include "platform/cp1251.h"
#include "platform/files.h"

extern char** environ;

namespace plat {

namespace {

// Guards g_recorder. Spawn holds it while the recorder runs, so a recorder must not call
// ShellOpen, ShellRun or SetShellRecorder itself.
std::mutex g_lock;
ShellRecorder g_recorder;

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool IsUrl(const std::string& t) {
  for (const char* scheme : {"http://", "https://", "ftp://", "news://", "mailto:", "file://"}) {
    const std::string s(scheme);
    if (t.size() > s.size() && SameTextAscii(t.substr(0, s.size()), s)) return true;
  }
  return false;
}

}  // namespace

namespace {

// Starts argv[0] with its argument vector. With waitForAnswer, a program that ends within
// kShellAnswerWaitMs answers for the opening (xdg-open hands the target over and ends at
// once, failing when no program takes it, say no browser); one still running has taken over.
int32_t Spawn(const std::vector<std::string>& argv, bool waitForAnswer, std::function<void()> failedLater = {}) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_recorder) return g_recorder(argv);
  }
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so any nonzero result means no child exists and
  // there is nothing to reap.
  if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, cargv.data(), environ) != 0) return kShellNoAssociation;
  const auto started = std::chrono::steady_clock::now();
  for (int waited = 0; waitForAnswer && waited < kShellAnswerWaitMs; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A child killed by a signal counts as a refusal here, just like a nonzero exit code.
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kShellOk : kShellNoAssociation;
    // No exit status can be had for this child, so the opening counts as done.
    if (done < 0) return kShellOk;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reap the handler when it ends, without making the caller wait; a desktop that says no
  // a little late is still heard.
  std::thread([pid, started, failedLater = std::move(failedLater)] {
    int status = 0;
    pid_t done = -1;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    const bool failed = done == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0;
    // The time runs from the spawn, so a child that fails after 19 s is reported and one that
    // fails after 21 s is not.
    const bool inTime = std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kShellLateAnswerMs);
    if (failedLater && failed && inTime) App().PostToMain(failedLater);
  }).detach();
  return kShellOk;
}

}  // namespace

int32_t ShellOpen(const std::string& target) { return ShellOpen(target, nullptr); }

int32_t ShellOpen(const std::string& target, std::function<void()> failedLater) {
  if (target.empty() || target[0] == '-') return kShellAccessDenied;
  // The cast keeps bytes from 0x80 up, such as Cyrillic letters, from comparing as negative and
  // being refused.
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return kShellAccessDenied;
  std::string arg = target;
  if (!IsUrl(target)) {
    const auto found = FindPathCaseInsensitive(ToSlashes(target));
    if (!found) return kShellFileNotFound;
    arg = *found;
    // The check at the top saw target, not the path found. With "./" in front the path names the
    // same file but cannot be read as an option.
    if (!arg.empty() && arg[0] == '-') arg = "./" + arg;
  }
  return Spawn({"xdg-open", arg}, true, std::move(failedLater));
}

// With no answer wait and no callback, an exit code of the started program never reaches the
// caller; kShellOk means only that it started.
int32_t ShellRun(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return kShellNoAssociation;
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, false);
}

bool SetClipboardText(const std::string& cp1251Text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_SetClipboardText(ToUtf8(cp1251Text).c_str()) == 0;
}

std::string ClipboardText() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return {};
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return {};
  std::string out = FromUtf8(text);
  // SDL allocated the text, so SDL must free it, after the conversion has made its own copy.
  SDL_free(text);
  return out;
}

void SetShellRecorder(ShellRecorder recorder) {
  std::lock_guard<std::mutex> g(g_lock);
  g_recorder = std::move(recorder);
}

}  // namespace plat
