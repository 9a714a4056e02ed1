// The exports of the loadable internet library: the class object, the unload test and the
// registration of the class under the module's own absolute path.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "internet/com_class.h"

namespace {

// The file this code was loaded from: the mapping of the process that holds one of our
// own functions' addresses.
std::string ThisModulePath() {
  const auto here = reinterpret_cast<uintptr_t>(&ThisModulePath);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    in >> range >> perms >> offset >> device >> inode;
    std::getline(in >> std::ws, path);
    const size_t dash = range.find('-');
    if (dash == std::string::npos || path.empty() || path[0] != '/') continue;
    const uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
    const uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (here >= from && here < to) return path;
  }
  return {};
}

}  // namespace

extern "C" plat::HRESULT DllGetClassObject(const plat::CLSID& clsid, const plat::IID& iid,
                                           void** object) {
  return GetInternetGameClassObject(clsid, iid, object);
}

extern "C" plat::HRESULT DllCanUnloadNow() {
  return TInternetGame::LiveObjects() == 0 ? plat::S_OK : plat::S_FALSE;
}

extern "C" plat::HRESULT DllRegisterServer() {
  try {
    const std::string path = ThisModulePath();
    if (path.empty()) return plat::SELFREG_E_CLASS;
    return RegisterInternetGame(path);
  } catch (const std::exception&) {
    return plat::SELFREG_E_CLASS;
  }
}

extern "C" plat::HRESULT DllUnregisterServer() { return UnregisterInternetGame(); }
