/*
 * Finds in-process COM servers through the registry and gets objects from them. CoCreateInstance
 * turns a class id into registry text, reads the server's path, loads the library once and asks
 * its class factory for the object; CallRegisterServer goes a similar way from a given path to the
 * registration exports. Both share the g_modules cache behind g_lock. Failures come back as
 * HRESULT codes.
 */
#include "platform/com.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "platform/registry.h"

namespace plat {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Loaded servers by path; never unloaded, objects they made may live anywhere.
std::mutex g_lock;
std::map<std::string, void*> g_modules;

void* LoadModule(const std::string& path) {
  std::lock_guard<std::mutex> g(g_lock);
  const auto it = g_modules.find(path);
  if (it != g_modules.end()) return it->second;
  // RTLD_NOW makes a library with unresolved symbols fail here and not at some later call. A
  // failed load is not cached, so the next request tries again.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h) g_modules.emplace(path, h);
  return h;
}

bool UsablePath(const std::string& path) { return !path.empty() && path[0] == '/' && FileExists(path); }

}  // namespace

std::string GuidToString(const GUID& g) {
  // 38 characters plus the terminating zero need 39 bytes.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

bool StringToGuid(const std::string& text, GUID& out) {
  std::string s = text;
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  // Drops the dashes, so the fields sit at fixed digit offsets: 0 for Data1, 8 and 12 for Data2
  // and Data3, and 16 onward with two digits per Data4 byte.
  std::string hex;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    if (HexValue(s[i]) < 0) return false;
    hex += s[i];
  }
  auto num = [&](size_t from, size_t digits) {
    uint64_t v = 0;
    for (size_t k = 0; k < digits; ++k) v = v * 16 + static_cast<uint64_t>(HexValue(hex[from + k]));
    return v;
  };
  GUID g;
  g.Data1 = static_cast<uint32_t>(num(0, 8));
  g.Data2 = static_cast<uint16_t>(num(8, 4));
  g.Data3 = static_cast<uint16_t>(num(12, 4));
  for (size_t k = 0; k < 8; ++k) g.Data4[k] = static_cast<uint8_t>(num(16 + 2 * k, 2));
  // out is written only after the whole text has passed, so a false return leaves it alone.
  out = g;
  return true;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path;
  try {
    Registry reg;
    reg.SetRootKey(RootKey::HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly("\\CLSID\\" + GuidToString(clsid) + "\\InprocServer32")) return REGDB_E_CLASSNOTREG;
    path = reg.ReadString("");
  } catch (const Exception&) {
    return REGDB_E_CLASSNOTREG;
  }
  // Only an absolute path: a relative one would load whatever the current folder holds.
  if (!UsablePath(path)) return CO_E_DLLNOTFOUND;
  void* module = LoadModule(path);
  if (!module) return CO_E_DLLNOTFOUND;
  auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  IClassFactory* factory = nullptr;
  HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, iid, object);
  // Gives back our hold on the factory, whether or not CreateInstance succeeded.
  factory->Release();
  return hr;
}

HRESULT CallRegisterServer(const std::string& path, bool unregister) {
  if (!UsablePath(path)) return CO_E_DLLNOTFOUND;
  void* module = LoadModule(path);
  if (!module) return CO_E_DLLNOTFOUND;
  auto fn = reinterpret_cast<DllRegisterServerFn>(dlsym(module, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  if (!fn) return CO_E_ERRORINDLL;
  return fn();
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  // dladdr may report the path as the program was started, so canonical makes it absolute and
  // resolves links; when that fails the result is empty.
  const std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::string{} : path.string();
}

}  // namespace plat
