// The exports of the loadable internet library: the class object, the unload test and the
// registration of the class under the module's own absolute path.
#include <string>

#include "internet/com_class.h"
#include "platform/com.h"

namespace {

// Any function of this module locates the file it was loaded from.
std::string ThisModulePath() { return plat::ModulePathOf(reinterpret_cast<const void*>(&ThisModulePath)); }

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
