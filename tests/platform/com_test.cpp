/*
 * Checks creation of COM objects from registered server libraries, along with the GUID text form
 * and the lookup of the file that holds an address. A class can be created only between its
 * server's registration, which writes the library path under the class's InprocServer32 key, and
 * its unregistration. The fixture points the registry at a database in a temporary directory, so
 * each of its tests begins with nothing registered.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/registry.h"
#include "platform/support/temp_dir.h"
#include "tests/com_server/test_com_server.h"

namespace {

TEST(Guid, TextFormRoundTrips) {
  EXPECT_EQ(plat::GuidToString(plat::IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  plat::GUID g;
  ASSERT_TRUE(plat::StringToGuid("{6b1d3c2a-0f4e-4b8a-9c11-2e7a5d9f0b31}", g));
  EXPECT_EQ(g, CLSID_TestCalc);
  ASSERT_TRUE(plat::StringToGuid("6B1D3C2A-0F4E-4B8A-9C11-2E7A5D9F0B31", g));
  // In turn: empty, one digit short, a non-hex digit, and a text with the 36 characters of the
  // unbraced form but no hyphens, which a check of length alone would accept.
  for (const char* bad : {"", "{6B1D3C2A-0F4E-4B8A-9C11-2E7A5D9F0B3}", "{6B1D3C2A-0F4E-4B8A-9C11-2E7A5D9F0B3G}",
                          "6B1D3C2A0F4E4B8A9C112E7A5D9F0B31xxxx"})
    EXPECT_FALSE(plat::StringToGuid(bad, g)) << bad;
}

// Stands for an aggregating outer object, which the server refuses.
class IUnknownOuter final : public plat::IUnknown {
 public:
  plat::HRESULT QueryInterface(const plat::IID&, void** object) override {
    *object = nullptr;
    return plat::E_NOINTERFACE;
  }
  // The counts are constant because the object lives on the test's stack and must not delete
  // itself.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
};

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ZV_REGISTRY_DB", (dir / "registry.db").c_str(), 1); }
  void TearDown() override { unsetenv("ZV_REGISTRY_DB"); }
  // As a member it exists before SetUp and outlasts TearDown, so the variable never names a
  // directory that is already gone.
  zvtest::TempDir dir;
};

TEST_F(ComTest, RegisteredServerIsLoadedAndItsObjectWorks) {
  void* obj = nullptr;
  EXPECT_EQ(plat::CoCreateInstance(CLSID_TestCalc, nullptr, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc, &obj),
            plat::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(obj, nullptr);

  ASSERT_EQ(plat::CallRegisterServer(ZV_TEST_COM_SERVER, false), plat::S_OK);
  plat::Registry r;
  r.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
  ASSERT_TRUE(r.OpenKey("\\CLSID\\{6B1D3C2A-0F4E-4B8A-9C11-2E7A5D9F0B31}\\InprocServer32", false));
  EXPECT_EQ(r.ReadString(""), ZV_TEST_COM_SERVER);

  ASSERT_EQ(plat::CoCreateInstance(CLSID_TestCalc, nullptr, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc, &obj),
            plat::S_OK);
  auto* calc = static_cast<ITestCalc*>(obj);
  EXPECT_EQ(calc->Add(40, 2), 42);
  EXPECT_EQ(calc->LiveObjects(), 1);
  void* other = nullptr;
  EXPECT_EQ(calc->QueryInterface(plat::IID_IClassFactory, &other), plat::E_NOINTERFACE);
  EXPECT_EQ(calc->QueryInterface(plat::IID_IUnknown, &other), plat::S_OK);
  // The successful query added a reference; it must be given back here or the Release below would
  // return 1 instead of 0.
  static_cast<plat::IUnknown*>(other)->Release();
  EXPECT_EQ(calc->Release(), 0u);

  IUnknownOuter outer;
  EXPECT_EQ(plat::CoCreateInstance(CLSID_TestCalc, &outer, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc, &obj),
            plat::CLASS_E_NOAGGREGATION);

  ASSERT_EQ(plat::CallRegisterServer(ZV_TEST_COM_SERVER, true), plat::S_OK);
  // The library has already been loaded by now, yet creation fails: the registry decides, not what
  // is in memory.
  EXPECT_EQ(plat::CoCreateInstance(CLSID_TestCalc, nullptr, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc, &obj),
            plat::REGDB_E_CLASSNOTREG);
}

TEST_F(ComTest, OnlyAnAbsoluteExistingPathIsLoaded) {
  plat::Registry r;
  r.SetRootKey(plat::RootKey::HKEY_CLASSES_ROOT);
  // The key is created here, so the failures below come from the path and not from a missing
  // class.
  ASSERT_TRUE(r.OpenKey("\\CLSID\\" + plat::GuidToString(CLSID_TestCalc) + "\\InprocServer32", true));
  void* obj = nullptr;
  // A bare name would leave the choice of file to a library search, and a "./" path to the working
  // directory.
  for (const char* path : {"libzv_test_com_server.so", "./libzv_test_com_server.so", "/no/such/lib.so", ""}) {
    r.WriteString("", path);
    EXPECT_EQ(plat::CoCreateInstance(CLSID_TestCalc, nullptr, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc, &obj),
              plat::CO_E_DLLNOTFOUND)
        << path;
  }
  EXPECT_EQ(plat::CallRegisterServer("relative.so", false), plat::CO_E_DLLNOTFOUND);
  // The key still holds the last bad path, so this result shows that the null output pointer is
  // checked before the path.
  EXPECT_EQ(plat::CoCreateInstance(CLSID_TestCalc, nullptr, plat::CLSCTX_INPROC_SERVER, IID_ITestCalc, nullptr),
            plat::E_POINTER);
}

}  // namespace

namespace {

void FunctionOfThisProgram() {}

// A server registers itself under this path: it must be the file the code came from, and
// nothing for an address no module holds.
TEST(ModulePathOf, NamesTheFileThatHoldsTheAddress) {
  const std::string path = plat::ModulePathOf(reinterpret_cast<const void*>(&FunctionOfThisProgram));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("tests_platform"), std::string::npos) << path;
  EXPECT_EQ(plat::ModulePathOf(nullptr), "");
}

}  // namespace
