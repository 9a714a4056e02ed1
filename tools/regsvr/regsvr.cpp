/*
 * Turns the arguments into one call of a module's registration export and the outcome into an exit
 * code. The arguments are read in full before the module is looked up, and a failure at any stage
 * returns at once, with its message held back in silent mode.
 */
#include "tools/regsvr/regsvr.h"

#include <cstdio>
#include <filesystem>

#include "platform/com.h"
#include "platform/files.h"

namespace {

std::string Hex(plat::HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

// Expects a lower-case letter and derives the capital from it, so 's' matches "/s", "-S" and the
// like, but not "/silent".
bool IsSwitch(const std::string& a, char letter) {
  return a.size() == 2 && (a[0] == '/' || a[0] == '-') &&
         (a[1] == letter || a[1] == letter - 'a' + 'A');
}

}  // namespace

std::string FindModule(const std::string& name) {
  if (name.empty()) return {};
  std::vector<std::string> candidates;
  const std::filesystem::path p(name);
  if (p.is_absolute()) {
    candidates.push_back(name);
  } else {
    candidates.push_back((std::filesystem::current_path() / p).string());
    candidates.push_back(plat::JoinPath(plat::ProgramDir(), name));
  }
  // The first existing file wins, so the current folder goes before the program folder.
  for (const std::string& c : candidates) {
    if (const auto found = plat::FindPathCaseInsensitive(c); found && plat::FileExists(*found))
      return std::filesystem::absolute(*found).lexically_normal().string();
  }
  return {};
}

int RunRegSvr(const std::vector<std::string>& args, std::ostream& out) {
  bool silent = false;
  bool unregister = false;
  std::string name;
  for (const std::string& a : args) {
    if (IsSwitch(a, 's'))
      silent = true;
    else if (IsSwitch(a, 'u'))
      unregister = true;
    else if (name.empty())
      name = a;
    else {
      // A second name makes the call ambiguous; clearing the first leads to the usage text.
      name.clear();
      break;
    }
  }
  if (name.empty()) {
    if (!silent) out << "Usage: regsvr [/s] [/u] <module>\n";
    return 1;
  }
  const std::string path = FindModule(name);
  if (path.empty()) {
    if (!silent) out << "The module \"" << name << "\" was not found.\n";
    return 2;
  }
  const plat::HRESULT hr = plat::CallRegisterServer(path, unregister);
  const char* what = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // Tested before the general failure check, which would otherwise turn these codes into exit code
  // 3.
  if (hr == plat::CO_E_DLLNOTFOUND || hr == plat::CO_E_ERRORINDLL) {
    if (!silent)
      out << "The module \"" << path << "\" could not be loaded or has no " << what << " ("
          << Hex(hr) << ").\n";
    return 2;
  }
  if (plat::FAILED(hr)) {
    if (!silent) out << what << " in \"" << path << "\" failed (" << Hex(hr) << ").\n";
    return 3;
  }
  if (!silent) out << what << " in \"" << path << "\" succeeded.\n";
  return 0;
}
