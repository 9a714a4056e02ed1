#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/files.h"

extern char** environ;

namespace plat {

namespace {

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
  for (const char* scheme : {"http://", "https://", "mailto:", "file://"}) {
    const std::string s(scheme);
    if (t.size() > s.size() && SameTextAscii(t.substr(0, s.size()), s)) return true;
  }
  return false;
}

}  // namespace

int32_t ShellOpen(const std::string& target) {
  if (target.empty() || target[0] == '-') return kShellAccessDenied;
  for (char c : target)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return kShellAccessDenied;
  std::string arg = target;
  if (!IsUrl(target)) {
    const auto found = FindPathCaseInsensitive(ToSlashes(target));
    if (!found) return kShellFileNotFound;
    arg = *found;
    if (!arg.empty() && arg[0] == '-') arg = "./" + arg;
  }
  const std::vector<std::string> argv = {"xdg-open", arg};
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_recorder) return g_recorder(argv);
  }
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, cargv.data(), environ) != 0) return kShellNoAssociation;
  // xdg-open hands the target over and ends at once, failing when no program takes it (no
  // browser): a short wait hears of that. A handler still running after it has taken over.
  for (int waited = 0; waited < kShellAnswerWaitMs; waited += 10) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kShellOk : kShellNoAssociation;
    if (done < 0) return kShellOk;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reap the handler when it ends, without making the caller wait.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return kShellOk;
}

void SetShellRecorder(ShellRecorder recorder) {
  std::lock_guard<std::mutex> g(g_lock);
  g_recorder = std::move(recorder);
}

}  // namespace plat
