/*
 * Drives the internet services through their free functions against a loopback server and a
 * temporary registry store. ServicesCreate reads the proxy settings and makes the top list and
 * update clients, ServicesApplySetup fills them from the setup, and the Service functions then
 * work on those shared objects. The order matters: the store must be chosen before creation, and
 * the update list must be fetched before it can be filtered or downloaded. Tests change the
 * service's answer by assigning the fixture's list between calls.
 */
#include "internet/service_operations.h"

#include <gtest/gtest.h>

#include <tuple>

#include "internet/files.h"
#include "internet/support/loopback_server.h"
#include "internet/support/scoped_env.h"
#include "internet/update.h"
#include "internet/world_top_list.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/support/temp_dir.h"
#include "shared/com_string.h"

namespace {

// The service objects made as the library's start makes them, on a store of their own, with
// the setup pointing at the loopback service.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ServicesCreate takes no store, so it can find the test's settings only through this default
    // path.
    plat::Registry::SetDefaultDatabasePath(dir / "registry.db");
    http.server.Get("/cgi-bin/get_updt.pl",
                    [this](const httplib::Request&, httplib::Response& res) {
                      // The list is read when a request arrives, so a test can change it after the
                      // server has started.
                      res.set_content(list, "text/plain");
                    });
    http.server.Get(R"(/files/(.+))", [](const httplib::Request& req, httplib::Response& res) {
      // A file is 1000 copies of the first letter of its name, so the content on disk tells which
      // file was fetched: b.bin holds 1000 times "b".
      res.set_content(std::string(1000, req.matches[1].str()[0]), "application/octet-stream");
    });
    http.Start();
    setup.Host = "127.0.0.1";
    setup.Port = http.Port();
    setup.TimeOut = 5000;
    setup.Version = "1.00";
    setup.Product = "zarvelune";
    setup.UpdateScript = "cgi-bin/get_updt.pl";
    setup.GetLastScript = "cgi-bin/get_last.pl";
    setup.SetNewScript = "cgi-bin/set_new.pl";
    setup.DownloadDir = dir / "UpDate";
  }
  void TearDown() override {
    // The services go first, while the server and the store they were set up with still exist.
    ServicesFree();
    http.Stop();
    plat::Registry::SetDefaultDatabasePath("");
  }
  void ProxySettings(int enable, const char* server) {
    plat::Registry reg;
    ASSERT_TRUE(
        reg.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", true));
    reg.WriteInteger("ProxyEnable", enable);
    // A null server leaves any server value written earlier in the test as it is.
    if (server) reg.WriteString("ProxyServer", server);
  }
  // Builds one line of the update list. Line("a.bin", "A") gives component "CA" in version "1",
  // which is what the installed-component checks rely on, and the size 1000 agrees with what the
  // file handler serves.
  std::string Line(const char* file, const char* title, const char* kind = "free") {
    return std::string(file) + "||" + title + "||C" + title + "||1||" + kind +
           "||0.00||127.0.0.1/files/||1000||\r\n";
  }

  zvtest::ScopedEnv env{zvtest::ScopedEnv::WithoutProxy()};
  zvtest::TempDir dir;
  zvtest::LoopbackServer http;
  TInternetSetupText setup;
  std::string list;
};

TEST_F(ServicesTest, CreationReadsTheProxyAndHandsItToBothClients) {
  EXPECT_TRUE(ServicesCreate());  // no Internet Settings at all: no proxy, initialised
  ASSERT_NE(ServicesUpdateSession(), nullptr);
  EXPECT_FALSE(ServicesUpdateSession()->UseProxy);
  ServicesFree();
  EXPECT_EQ(ServicesUpdateSession(), nullptr);

  {
    zvtest::ScopedEnv vars(
        {{"http_proxy", "http://[::1]:3128/"}, {"no_proxy", "localhost,.example.org"}});
    // The later creations in this test follow without a ServicesFree between them, so each must
    // replace the earlier clients and read the settings afresh.
    ASSERT_TRUE(ServicesCreate());
    // Both clients take their settings from the same reading, so the same four values are checked
    // on each.
    for (auto [use, host, port, bypass] :
         {std::tuple{ServicesTopList()->UseProxy, ServicesTopList()->ProxyHost,
                     ServicesTopList()->ProxyPort, ServicesTopList()->NoProxy},
          std::tuple{ServicesUpdateSession()->UseProxy, ServicesUpdateSession()->ProxyHost,
                     ServicesUpdateSession()->ProxyPort, ServicesUpdateSession()->NoProxy}}) {
      EXPECT_TRUE(use);
      EXPECT_EQ(host, "::1");
      EXPECT_EQ(port, 3128);
      EXPECT_EQ(bypass, "localhost,.example.org");
    }
  }

  // The key exists from here on, so the registry decides and the environment no longer counts.
  ProxySettings(1, "ftp=f.local:21;socks=s.local:1080");
  ASSERT_TRUE(ServicesCreate());
  // No http entry: no proxy, rather than every request going to 127.0.0.1:80.
  EXPECT_FALSE(ServicesTopList()->UseProxy);
  EXPECT_FALSE(ServicesUpdateSession()->UseProxy);
  ServicesApplySetup(setup, "eng");
  // A proxy wrongly taken from the list would make this request fail, so the 0 also proves the
  // direct route.
  EXPECT_EQ(ServiceCheckUpdates(), 0);  // reached the service directly (an empty list)

  ProxySettings(1, "ftp=f.local:21;http=p.local:8080");
  ASSERT_TRUE(ServicesCreate());
  EXPECT_TRUE(ServicesTopList()->UseProxy);
  EXPECT_EQ(ServicesTopList()->ProxyHost, "p.local");
  EXPECT_EQ(ServicesUpdateSession()->ProxyPort, 8080);

  ProxySettings(1, "proxy.local:bad");
  // The bad port is reported by the creation itself. The teardown still calls ServicesFree, which
  // has to cope with a creation that broke off.
  EXPECT_THROW(ServicesCreate(), plat::EConvertError);
}

TEST_F(ServicesTest, SetupIsAppliedLowerCasedWithItsFolderCreated) {
  ProxySettings(0, nullptr);
  ASSERT_TRUE(ServicesCreate());
  setup.Host = "WWW.Example.ORG";
  setup.Product = "My Game";
  // Outer blanks are removed and inner runs shrink to one, so "a   b" becomes "a b". The nested
  // folders do not exist yet and must be created.
  setup.DownloadDir = "  " + (dir / "a   b/c/d") + "  ";
  ServicesApplySetup(setup, "rus");
  // The reference stays usable across the second ServicesApplySetup, which changes the existing
  // session and does not make a new one.
  TUpdateSession& u = *ServicesUpdateSession();
  EXPECT_EQ(u.Host, "www.example.org");
  EXPECT_EQ(ServicesTopList()->Host, "www.example.org");
  EXPECT_EQ(u.Product, "my game");
  EXPECT_EQ(u.DownloadDir, dir / "a b/c/d");
  EXPECT_TRUE(plat::DirectoryExists(dir / "a b/c/d"));
  EXPECT_EQ(u.FreeText, plat::FromUtf8("Бесплатно"));

  setup.DownloadDir = "   ";
  // A folder of blanks counts as none given, so the default one is used.
  ServicesApplySetup(setup, "grm");
  EXPECT_EQ(u.DownloadDir, DefaultDownloadDir());
  EXPECT_EQ(u.FreeText, "Kostenlos");
}

TEST_F(ServicesTest, UpdateListTextStatusAndInstalledComponents) {
  ProxySettings(0, nullptr);
  ASSERT_TRUE(ServicesCreate());
  ServicesApplySetup(setup, "eng");
  // Pump is called while a transfer runs. An empty one keeps the application's loop out of this
  // test.
  ServicesUpdateSession()->HttpClient.Pump = [] {};

  int32_t count = 0;
  TUpdateFilter all{kWordTrue, kWordFalse, kWordTrue, kWordTrue, kWordTrue};
  EXPECT_EQ(ServiceGetUpdateList(all, count), "");  // nothing fetched yet
  // The count of -1 tells a list that was not fetched from one that is empty.
  EXPECT_EQ(count, -1);

  list = Line("a.bin", "A") + Line("b.bin", "B", "shareware") + Line("p.bin", "P", "paid");
  EXPECT_EQ(ServiceCheckUpdates(), 3);
  EXPECT_EQ(ServiceGetUpdateList(all, count), "A\r\nB\r\nP");
  EXPECT_EQ(count, 3);

  ServiceAddExistsComponent("CA", "1");
  // Names the line cannot hold would come back as other components: not added.
  ServiceAddExistsComponent("CB|", "1");
  ServiceAddExistsComponent("CC||2", "1");
  ServiceAddExistsComponent("CD", "1|");
  std::string components, versions;
  ServiceGetExistsList(components, versions);
  EXPECT_EQ(components, "CA\r\n");
  EXPECT_EQ(versions, "1\r\n");
  // A is offered in version 1, which is now recorded as installed, so it drops out of the list.
  EXPECT_EQ(ServiceGetUpdateList(all, count), "B\r\nP");

  TCurrentDownloadStatus during;
  // Takes the status from inside the transfer; each call overwrites the last, so the final one is
  // checked.
  ServicesUpdateSession()->HttpClient.Pump = [&] { ServiceGetDownloadStatus(during); };
  // One of the three files remains: A is installed and P is paid, which leaves b.bin.
  EXPECT_EQ(ServiceDownloadUpdates(true), 1);
  EXPECT_EQ(during.FileCount, 1);
  EXPECT_EQ(TextFromBstr(during.CurrentFile), "b.bin");
  EXPECT_LE(during.DoneBytes, 1000);

  TCurrentDownloadStatus after;
  ServiceGetDownloadStatus(after);
  EXPECT_EQ(after.FilesDone, 1);
  EXPECT_EQ(after.DoneBytes, 1000);
  EXPECT_EQ(after.TotalSize, 1000);
  EXPECT_EQ(TextFromBstr(after.Done), "b.bin\r\n");
  EXPECT_EQ(TextFromBstr(after.Failed), "");
  EXPECT_EQ(plat::ReadFile(dir / "UpDate/b.bin"), std::string(1000, 'b'));
  // The previous callback refers to the record freed just below, so it must be replaced before the
  // next download.
  ServicesUpdateSession()->HttpClient.Pump = [] {};
  FreeRecord(during);
  FreeRecord(after);

  // Titles are looked up in the fetched list, and the unknown "None" is passed over. A is fetched
  // although it is installed, which makes two with P.
  EXPECT_EQ(ServiceDownloadSelected("A\r\nNone\r\nP"), 2);  // chosen by hand, paid ones too
}

TEST_F(ServicesTest, ShowTopListOpensTheServicePageInTheRunLanguage) {
  std::vector<std::string> opened;
  // The recorder receives the command in place of a real start, so no browser opens.
  plat::SetShellRecorder([&](const std::vector<std::string>& argv) {
    opened = argv;
    return plat::kShellOk;
  });
  // The state is set directly, without ServicesApplySetup, so the host keeps its capital letters
  // in the address.
  LibraryState().CurrentSetup.Host = "Top.Example.org";
  LibraryState().LangCode = "grm";
  ServiceShowTopList();
  // Removed before the checks, because it refers to a local that a failed assertion would leave
  // behind.
  plat::SetShellRecorder(nullptr);
  ASSERT_FALSE(opened.empty());
  // The address is the last argument, so the check does not depend on which program opens it.
  EXPECT_EQ(opened.back(), "http://Top.Example.org/cgi-bin/get_top.pl?lng=grm");
}

}  // namespace
