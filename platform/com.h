// The COM shape the game and the internet library share: GUIDs, result codes, IUnknown and
// IClassFactory as abstract classes (virtual functions in the declared order, no virtual
// destructor, so the vtable layout is the interface), and an in-process activation:
// CoCreateInstance looks up "CLSID\{...}\InprocServer32" under HKEY_CLASSES_ROOT in the
// registry store, loads that absolute path (dlopen) and asks its exported DllGetClassObject.
// Loaded servers stay loaded for the life of the process.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

// "{00000000-0000-0000-C000-000000000046}" (upper case, with braces), as the registry holds it.
std::string GuidToString(const GUID& g);
// Accepts the form above, braces optional, either letter case. False on anything else.
bool StringToGuid(const std::string& text, GUID& out);

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr uint32_t CLSCTX_INPROC_SERVER = 1;

// {00000000-0000-0000-C000-000000000046}
constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000001-0000-0000-C000-000000000046}
constexpr GUID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go with Release, never with delete through the interface
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The exports of an in-process server (extern "C" in the library).
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// Creates an object of a registered in-process class. Results as the original's: S_OK,
// REGDB_E_CLASSNOTREG (no registration), CO_E_DLLNOTFOUND (the path is missing, not
// absolute, or will not load), CO_E_ERRORINDLL (no DllGetClassObject), or what the server says.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid,
                         void** object);

// For the registration tool: loads the library at the absolute `path` and calls its
// DllRegisterServer (or DllUnregisterServer). CO_E_DLLNOTFOUND / CO_E_ERRORINDLL as above.
HRESULT CallRegisterServer(const std::string& path, bool unregister);

// The absolute path of the loaded module (program or library) that holds `address`, empty
// when none does. An in-process server registers itself under this path.
std::string ModulePathOf(const void* address);

}  // namespace plat
