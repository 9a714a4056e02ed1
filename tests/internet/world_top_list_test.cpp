/*
 * Runs the world top list client against a loopback server that gives every script the same reply,
 * set by the test as a body and a status. A call's result shows how the reply was judged, and the
 * last recorded target shows which script was asked and how the values were encoded. The last test
 * needs no server: it reads the player's address from a registry database in a temporary folder.
 */
#include "internet/world_top_list.h"

#include <gtest/gtest.h>

#include "internet/reply_parser.h"
#include "internet/support/loopback_server.h"
#include "platform/cp1251.h"
#include "platform/registry.h"
#include "platform/support/temp_dir.h"

namespace {

// The client against the loopback service; every script answers `body` with `status`.
class WorldTopListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One route serves all scripts, so a wrong script name would still be answered; the checks on
    // Targets() catch it.
    http.server.Get(R"(/cgi-bin/.*)", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/plain");
    });
    http.Start();
    client.Host = "127.0.0.1";
    client.Port = http.Port();
    client.HttpClient.Pump = [] {};
  }
  zvtest::LoopbackServer http;
  TTopList client;
  std::string body;
  int status = 200;
};

TEST_F(WorldTopListTest, LastScoreIsTheWholeBodyAsAnInteger) {
  struct Case {
    const char* body;
    int status;
    int32_t score;
  } cases[] = {
      {"12345", 200, 12345}, {"12345\r\n", 200, -1}, {"", 200, -1},
      {"12345", 500, -1},    {"12a", 200, -1},       {"result code 0 1 ok", 200, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    body = c.body;
    status = c.status;
    // Even a trailing line break makes the body no integer, and a good number under status 500 is
    // refused as well.
    EXPECT_EQ(client.GetLastScore(), c.score);
    EXPECT_EQ(LastHTTPResult().Code, c.status);
    // The result is recorded for refused replies too. The prefix is converted from UTF-8 to
    // CP1251, and the body follows unchanged.
    EXPECT_EQ(LastHTTPResult().Message, plat::FromUtf8("Отклик сервера: ") + c.body);
  }
  EXPECT_EQ(http.Targets().back(), "/cgi-bin/get_last.pl");
}

TEST_F(WorldTopListTest, ConnectionNeedsAWellFormedReply) {
  body = "result code 0 1 alive";
  EXPECT_TRUE(client.CheckConnection());
  EXPECT_EQ(http.Targets().back(), "/cgi-bin/check_internet.pl");
  body = "<html>It works!</html>";
  EXPECT_FALSE(client.CheckConnection());
  body = "result code 0 1 alive";
  status = 404;
  EXPECT_FALSE(client.CheckConnection());
  http.Stop();
  EXPECT_FALSE(client.CheckConnection());
}

TEST_F(WorldTopListTest, SubmissionEncodesEveryValueAndAnswersTheReplyValue) {
  TNewPlayer p;
  // The outer blanks go and the inner pair becomes one before encoding, so the script gets
  // "Level%20set".
  p.Subject = " Level  set ";
  p.Email = "me&you=us@example.org";
  p.Score = "1200";
  p.Difficulty = "Hard";
  // The six letters become six CP1251 bytes, one escape each; in UTF-8 there would be twelve.
  p.Rank = plat::FromUtf8("Мастер");
  p.Medals = "Gold,Silver";
  body = "result code 0 7 placed";
  EXPECT_EQ(client.SendNewPlayer(p), 7);
  EXPECT_EQ(http.Targets().back(),
            "/cgi-bin/set_new.pl?tm=Level%20set&eml=me%26you%3Dus%40example.org&sc=1200&lv=Hard"
            "&rk=%CC%E0%F1%F2%E5%F0&ml=Gold%2CSilver");
  body = "placed";
  EXPECT_EQ(client.SendNewPlayer(p), -1);  // a reply that does not parse is no success
  body = "result code 0 7 placed";
  // The reply would parse to 7, but the status decides first.
  status = 503;
  EXPECT_EQ(client.SendNewPlayer(p), -1);
}

TEST(PlayerEmail, ReadWithoutCreatingTheKey) {
  zvtest::TempDir dir;
  plat::Registry::SetDefaultDatabasePath(dir / "registry.db");
  EXPECT_EQ(ReadPlayerEmail("SOFTWARE\\Morvaste\\zarvelune"), "");
  {
    plat::Registry reg;
    // The read above must not have left the key behind; only the next line creates it.
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Morvaste\\zarvelune"));
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Morvaste\\zarvelune", true));
    reg.WriteString("PlayerEmail", "me@example.org");
  }
  EXPECT_EQ(ReadPlayerEmail("SOFTWARE\\Morvaste\\zarvelune"), "me@example.org");
  plat::Registry::SetDefaultDatabasePath("");
}

}  // namespace
