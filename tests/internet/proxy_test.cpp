/*
 * Checks how TInternetOption arrives at the HTTP proxy. Each test writes registry values or
 * environment variables, lets ReadProxy load them, and then asks GetProxy for the host and port of
 * a protocol. ReadProxy's result tells whether the settings could be read, while Enabled tells
 * whether a proxy is in use, so a machine without a proxy still reads successfully. ReadProxy must
 * run before GetProxy. An existing registry key takes precedence over the environment.
 */
#include "internet/proxy.h"

#include <gtest/gtest.h>

#include <functional>

#include "internet/support/scoped_env.h"
#include "platform/support/temp_dir.h"

namespace {

// The proxy settings written into a fresh store, then read back by the proxy reader.
class ProxyTest : public ::testing::Test {
 protected:
  std::string Db() const { return dir / "registry.db"; }
  // Creates the key if needed and leaves the values already there, so a second call in a test adds
  // to or overwrites the first. A failed assertion in here leaves this helper only, not the
  // calling test.
  void Settings(const std::function<void(plat::Registry&)>& write) {
    plat::Registry reg(Db());
    reg.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kInternetSettingsKey, true));
    write(reg);
  }
  // Clears the machine's proxy variables for the whole test. A test that needs some sets them in a
  // further ScopedEnv, which is undone first.
  zvtest::ScopedEnv env{zvtest::ScopedEnv::WithoutProxy()};
  zvtest::TempDir dir;
};

TEST_F(ProxyTest, AMissingKeyMeansNoProxyAndAMissingServerValueNoSettings) {
  {
    TInternetOption reader(Db());
    EXPECT_TRUE(reader.ReadProxy());  // the plain Linux machine
    EXPECT_FALSE(reader.Enabled);
    std::string host = "kept";
    int32_t port = 1;
    // With the proxy off, GetProxy must leave its outputs alone, so a caller's preset host
    // survives.
    EXPECT_FALSE(reader.GetProxy("http", host, port));
    EXPECT_EQ(host, "kept");
  }
  Settings([](plat::Registry& r) { r.WriteInteger("ProxyEnable", 1); });
  TInternetOption reader(Db());
  EXPECT_FALSE(reader.ReadProxy());  // switched on without a server
  EXPECT_FALSE(reader.Enabled);
}

// The stored type matters as well as the value: the number 1 and its four-byte binary form switch
// the proxy on, while the number 2 and the text "1" do not.
TEST_F(ProxyTest, ProxyEnableIsOnOnlyForOne) {
  struct Case {
    const char* what;
    std::function<void(plat::Registry&)> write;
    bool enabled;
  } cases[] = {
      {"absent", [](plat::Registry&) {}, false},
      {"dword 1", [](plat::Registry& r) { r.WriteInteger("ProxyEnable", 1); }, true},
      {"dword 2", [](plat::Registry& r) { r.WriteInteger("ProxyEnable", 2); }, false},
      {"binary 1",
       [](plat::Registry& r) { r.WriteBinaryData("ProxyEnable", "\x01\x00\x00\x00", 4); }, true},
      {"binary 0", [](plat::Registry& r) { r.WriteBinaryData("ProxyEnable", "\x00\x01", 2); },
       false},
      {"string", [](plat::Registry& r) { r.WriteString("ProxyEnable", "1"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings([&](plat::Registry& r) {
      // The store outlives each pass of the loop, so the value of the previous case has to go or
      // "absent" would depend on the order of the rows. The server is always written, because
      // switching on without one makes ReadProxy fail.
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
    // An entry without a protocol name serves even a protocol the settings do not mention.
    EXPECT_TRUE(reader.GetProxy("gopher", host, port));
    EXPECT_EQ(host, "cache.local");
    EXPECT_EQ(port, 3128);
  }
  Settings(
      [](plat::Registry& r) { r.WriteString("ProxyServer", "ftp=f.local:21;http=h.local:8080"); });
  TInternetOption reader(Db());
  ASSERT_TRUE(reader.ReadProxy());
  for (const char* name : {"http", "HTTP"}) {
    // Emptied so that the second spelling has to fill it again and cannot pass on the first one's
    // result.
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
  // Reading succeeds because the port is still text at this point. It is converted in GetProxy,
  // which is where the error appears.
  ASSERT_TRUE(reader.ReadProxy());
  std::string host = "kept";
  int32_t port = 1;
  EXPECT_THROW(reader.GetProxy("http", host, port), plat::EConvertError);
  // This reader is made before the proxy is switched off and still sees the change, because the
  // values are taken in ReadProxy and not in the constructor.
  TInternetOption off(Db());
  Settings([](plat::Registry& r) { r.WriteInteger("ProxyEnable", 0); });
  ASSERT_TRUE(off.ReadProxy());
  EXPECT_FALSE(off.GetProxy("http", host, port));
  EXPECT_EQ(host, "kept");  // untouched when the proxy is off
}

// Without the Windows key the proxy comes from the environment, as Linux programs take it.
TEST_F(ProxyTest, WithoutTheKeyTheEnvironmentGivesTheProxy) {
  // Rows worth knowing: an address without a port gets 1080, a URL with a port but no host counts
  // as no proxy, and the bypass list is read even when no proxy is set.
  struct Case {
    const char* what;
    zvtest::ScopedEnv::Vars vars;
    bool enabled;
    const char* host;
    int32_t port;
    const char* noProxy;
  } cases[] = {
      {"nothing set", {}, false, "", 0, ""},
      {"lower-case URL",
       {{"http_proxy", "http://cache.local:3128/"}},
       true,
       "cache.local",
       3128,
       ""},
      {"upper-case only", {{"HTTP_PROXY", "cache.local:8080"}}, true, "cache.local", 8080, ""},
      {"lower case wins",
       {{"http_proxy", "low.local:1"}, {"HTTP_PROXY", "up.local:2"}},
       true,
       "low.local",
       1,
       ""},
      {"credentials are not carried",
       {{"http_proxy", "http://user:pw@p.local:8000"}},
       true,
       "p.local",
       8000,
       ""},
      {"IPv6 address", {{"http_proxy", "http://[::1]:8080/"}}, true, "::1", 8080, ""},
      {"no port", {{"http_proxy", "http://p.local"}}, true, "p.local", 1080, ""},
      {"blank", {{"http_proxy", "  "}}, false, "", 0, ""},
      {"no host", {{"http_proxy", "http://:8080"}}, false, "", 0, ""},
      {"hosts reached directly",
       {{"http_proxy", "p.local:1"}, {"NO_PROXY", "localhost,.example.org"}},
       true,
       "p.local",
       1,
       "localhost,.example.org"},
      {"lower-case bypass list wins", {{"no_proxy", "*"}, {"NO_PROXY", "x"}}, false, "", 0, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one pass, so the variables of a row do not reach the next.
    zvtest::ScopedEnv vars(c.vars);
    TInternetOption reader(Db());
    ASSERT_TRUE(reader.ReadProxy());
    EXPECT_EQ(reader.Enabled, c.enabled);
    EXPECT_EQ(reader.NoProxy, c.noProxy);
    std::string host;
    int32_t port = 0;
    // In the rows without a proxy the host and port must keep the empty text and 0 set just above.
    EXPECT_EQ(reader.GetProxy("http", host, port), c.enabled);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST_F(ProxyTest, TheRegistryValuesRuleWhereTheyExist) {
  zvtest::ScopedEnv vars("http_proxy", "env.local:1");
  // The key exists but has no server value. Reading still succeeds, because a server is required
  // only when the proxy is switched on.
  Settings([](plat::Registry& r) { r.WriteInteger("ProxyEnable", 0); });
  TInternetOption reader(Db());
  ASSERT_TRUE(reader.ReadProxy());
  EXPECT_FALSE(reader.Enabled);  // switched off in the settings: the variable does not count
}

TEST_F(ProxyTest, IPv6HostsInTheServerValue) {
  // The colons within the brackets belong to the address; only the one after the closing bracket
  // starts the port. The brackets themselves are dropped, alone as well as inside a list.
  for (const char* server : {"[::1]:8080", "ftp=f.local:21;http=[::1]:8080"}) {
    SCOPED_TRACE(server);
    Settings([&](plat::Registry& r) {
      r.WriteInteger("ProxyEnable", 1);
      r.WriteString("ProxyServer", server);
    });
    TInternetOption reader(Db());
    ASSERT_TRUE(reader.ReadProxy());
    std::string host;
    int32_t port = 0;
    EXPECT_TRUE(reader.GetProxy("http", host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8080);
  }
  std::string host, port;
  SplitHostPort("[fe80::1", host, port);  // no closing bracket: taken as it comes
  EXPECT_EQ(host, "[fe80");
  // Without a port the text stays empty, which leaves the choice of a default to the caller.
  SplitHostPort("[::1]", host, port);
  EXPECT_EQ(host, "::1");
  EXPECT_EQ(port, "");
}

}  // namespace
