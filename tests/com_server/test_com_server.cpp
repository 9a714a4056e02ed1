// A small in-process server for the activation tests: one class, one interface.
#include <atomic>
#include <string>

#include "platform/com.h"
#include "platform/registry.h"
#include "tests/com_server/test_com_server.h"

namespace {

// Serves one calculator class over COM from inside the client's process. DllGetClassObject hands
// out the static g_factory, whose CreateInstance makes a Calc that then lives by its reference
// count. g_objects rises with each creation and falls in the final Release, so LiveObjects shows
// whether callers have dropped their references. Registration stores the library's path under the
// class key, where activation looks for it.
std::atomic<int> g_objects{0};

class Calc final : public ITestCalc {
 public:
  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override {
    if (!object) return plat::E_POINTER;
    if (iid == plat::IID_IUnknown || iid == IID_ITestCalc) {
      *object = static_cast<ITestCalc*>(this);
      AddRef();
      return plat::S_OK;
    }
    *object = nullptr;
    return plat::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The new count is kept in r because refs_ no longer exists once delete this has run.
    const uint32_t r = --refs_;
    if (r == 0) {
      --g_objects;
      delete this;
    }
    return r;
  }
  int32_t Add(int32_t a, int32_t b) override { return a + b; }
  int32_t LiveObjects() override { return g_objects.load(); }

 private:
  std::atomic<uint32_t> refs_{1};
};

class Factory final : public plat::IClassFactory {
 public:
  plat::HRESULT QueryInterface(const plat::IID& iid, void** object) override {
    if (!object) return plat::E_POINTER;
    if (iid == plat::IID_IUnknown || iid == plat::IID_IClassFactory) {
      *object = static_cast<plat::IClassFactory*>(this);
      // No AddRef is needed, as g_factory lives as long as the module and its counts are fixed.
      return plat::S_OK;
    }
    *object = nullptr;
    return plat::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }   // static object
  uint32_t Release() override { return 1; }
  plat::HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** object) override {
    if (outer) return plat::CLASS_E_NOAGGREGATION;
    auto* c = new Calc;
    ++g_objects;
    // A Calc starts with one reference. Success raises it to 2 and Release leaves the caller's 1;
    // an unknown interface leaves it at 1, so Release deletes the object and g_objects drops back.
    const plat::HRESULT hr = c->QueryInterface(iid, object);
    c->Release();
    return hr;
  }
  plat::HRESULT LockServer(int32_t) override { return plat::S_OK; }
};

Factory g_factory;

std::string ClassKey() { return "\\CLSID\\" + plat::GuidToString(CLSID_TestCalc); }

}  // namespace

extern "C" plat::HRESULT DllGetClassObject(const plat::CLSID& clsid, const plat::IID& iid, void** object) {
  if (!(clsid == CLSID_TestCalc)) return plat::CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

extern "C" plat::HRESULT DllRegisterServer() {
  // A plat::Exception becomes a status here, because callers of a C entry point can't be expected
  // to catch it.
  try {
    plat::Registry r;  // ZV_REGISTRY_DB names the store in the tests
    r.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
    if (!r.OpenKey(ClassKey(), true)) return plat::SELFREG_E_CLASS;
    r.WriteString("", "Test calculator");
    if (!r.OpenKey("InprocServer32", true)) return plat::SELFREG_E_CLASS;
    r.WriteString("", ZV_TEST_COM_SERVER);
    return plat::S_OK;
  } catch (const plat::Exception&) {
    return plat::SELFREG_E_CLASS;
  }
}

extern "C" plat::HRESULT DllUnregisterServer() {
  try {
    plat::Registry r;
    r.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
    r.DeleteKey(ClassKey());
    return plat::S_OK;
  } catch (const plat::Exception&) {
    return plat::SELFREG_E_CLASS;
  }
}
