#include "internet/proxy.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/support/temp_dir.h"

namespace {

// The proxy settings written into a fresh store, then read back by the proxy reader.
class ProxyTest : public ::testing::Test {
 protected:
  std::string Db() const { return dir / "registry.db"; }
  void Settings(const std::function<void(plat::Registry&)>& write) {
    plat::Registry reg(Db());
    reg.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kInternetSettingsKey, true));
    write(reg);
  }
  zvtest::TempDir dir;
};

TEST_F(ProxyTest, MissingKeyOrServerValueLeavesTheLibraryWithoutSettings) {
  {
    TInternetOption reader(Db());
    EXPECT_FALSE(reader.ReadProxy());
  }
  Settings([](plat::Registry& r) { r.WriteInteger("ProxyEnable", 1); });
  TInternetOption reader(Db());
  EXPECT_FALSE(reader.ReadProxy());  // switched on without a server
  EXPECT_FALSE(reader.Enabled);
}

TEST_F(ProxyTest, ProxyEnableIsOnOnlyForOne) {
  struct Case {
    const char* what;
    std::function<void(plat::Registry&)> write;
    bool enabled;
  } cases[] = {
      {"absent", [](plat::Registry&) {}, false},
      {"dword 1", [](plat::Registry& r) { r.WriteInteger("ProxyEnable", 1); }, true},
      {"dword 2", [](plat::Registry& r) { r.WriteInteger("ProxyEnable", 2); }, false},
      {"binary 1", [](plat::Registry& r) { r.WriteBinaryData("ProxyEnable", "\x01\x00\x00\x00", 4); }, true},
      {"binary 0", [](plat::Registry& r) { r.WriteBinaryData("ProxyEnable", "\x00\x01", 2); }, false},
      {"string", [](plat::Registry& r) { r.WriteString("ProxyEnable", "1"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings([&](plat::Registry& r) {
      r.DeleteValue("ProxyEnable");
      r.WriteString("ProxyServer", "proxy:8080");
      c.write(r);
    });
    TInternetOption reader(Db());
    EXPECT_TRUE(reader.ReadProxy());
    EXPECT_EQ(reader.Enabled, c.enabled);
  }
}

TEST_F(ProxyTest, OneEntryServesEveryProtocolAndSeveralAreLookedUpByName) {
  Settings([](plat::Registry& r) {
    r.WriteInteger("ProxyEnable", 1);
    r.WriteString("ProxyServer", "cache.local:3128");
  });
  std::string host;
  int32_t port = 0;
  {
    TInternetOption reader(Db());
    ASSERT_TRUE(reader.ReadProxy());
    EXPECT_TRUE(reader.GetProxy("gopher", host, port));
    EXPECT_EQ(host, "cache.local");
    EXPECT_EQ(port, 3128);
  }
  Settings([](plat::Registry& r) { r.WriteString("ProxyServer", "ftp=f.local:21;http=h.local:8080"); });
  TInternetOption reader(Db());
  ASSERT_TRUE(reader.ReadProxy());
  for (const char* name : {"http", "HTTP"}) {
    host.clear();
    EXPECT_TRUE(reader.GetProxy(name, host, port)) << name;
    EXPECT_EQ(host, "h.local");
    EXPECT_EQ(port, 8080);
  }
  EXPECT_FALSE(reader.GetProxy("https", host, port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 80);
}

TEST_F(ProxyTest, APortThatIsNoNumberIsAnError) {
  Settings([](plat::Registry& r) {
    r.WriteInteger("ProxyEnable", 1);
    r.WriteString("ProxyServer", "cache.local:web");
  });
  TInternetOption reader(Db());
  ASSERT_TRUE(reader.ReadProxy());
  std::string host = "kept";
  int32_t port = 1;
  EXPECT_THROW(reader.GetProxy("http", host, port), plat::EConvertError);
  TInternetOption off(Db());
  Settings([](plat::Registry& r) { r.WriteInteger("ProxyEnable", 0); });
  ASSERT_TRUE(off.ReadProxy());
  EXPECT_FALSE(off.GetProxy("http", host, port));
  EXPECT_EQ(host, "kept");  // untouched when the proxy is off
}

}  // namespace
