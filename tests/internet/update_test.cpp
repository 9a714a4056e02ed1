/*
 * Exercises the update session from the list text to the files on disk. The plain tests parse and
 * search lists in memory; those built on UpdateTest serve a list and file bodies from a loopback
 * server, call FetchList and then select or download. The server's handlers read the fixture's
 * members on their own threads, so a test changes these between requests, and the one reply that
 * is held back is guarded by a lock. Results are read from the session's lists and status, from
 * the download folder and from the recorded request targets.
 */
#include "internet/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>

#include "internet/files.h"
#include "internet/support/loopback_server.h"
#include "internet/support/scoped_env.h"
#include "internet/transfer_limits.h"
#include "platform/files.h"
#include "platform/support/temp_dir.h"

namespace {

// Builds a list line with its eight separators. With `extra` empty the line ends after the size; a
// digest is passed with its own closing "||". The default size of 4 fits bodies such as "1111", so
// a test with another length must pass the size itself.
std::string Line(const std::string& file, const std::string& title,
                 const std::string& kind = "free", const std::string& size = "4",
                 const std::string& extra = "") {
  return file + "||" + title + "||Comp " + title + "||1.0||" + kind + "||0.00||127.0.0.1/files/||" +
         size + "||" + extra;
}

// A session against the loopback service: the list comes from `listBody`, files from
// `files`; "/files/hang.bin" holds its reply until the test releases it.
class UpdateTest : public ::testing::Test {
 protected:
  // The routes are added before Start, while the port can be read only after it. An unlisted name
  // gets a 404 with an HTML body, as a web server's error page would come.
  void SetUp() override {
    http.server.Get("/cgi-bin/get_updt.pl",
                    [this](const httplib::Request&, httplib::Response& res) {
                      res.status = listStatus;
                      res.set_content(listBody, "text/plain");
                    });
    http.server.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[1];
      if (name == "hang.bin") {
        std::unique_lock<std::mutex> g(lock);
        // The predicate covers a release that came before the request; the five seconds keep a
        // test that never releases from blocking for good.
        released.wait_for(g, std::chrono::seconds(5), [this] { return release; });
      }
      const auto it = files.find(name);
      if (it == files.end()) {
        res.status = 404;
        res.set_content("<html>Not found</html>", "text/html");
      } else {
        res.set_content(it->second, "application/octet-stream");
      }
    });
    http.Start();
    session.Host = "127.0.0.1";
    session.Port = http.Port();
    session.DownloadDir = dir.Path();
    // Pump looks pumpHook up on each call, so a test can set its hook after SetUp has run.
    session.HttpClient.Pump = [this] {
      if (pumpHook) pumpHook();
    };
  }
  // Release comes first: Stop joins the server's thread, which would otherwise have to sit out a
  // handler still waiting on hang.bin.
  void TearDown() override {
    Release();
    http.Stop();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> g(lock);
      release = true;
    }
    released.notify_all();
  }
  // A failed assertion here leaves only this helper, not the test that called it. Every line gets
  // its own line end, so the body is exactly the entries given.
  void Fetch(const std::vector<std::string>& lines) {
    listBody.clear();
    for (const auto& l : lines) listBody += l + "\r\n";
    ASSERT_GE(session.FetchList(), 0);
  }
  // Compares the raw request target, so it suits names that need no percent-encoding.
  bool Requested(const std::string& name) {
    const auto t = http.Targets();
    return std::any_of(t.begin(), t.end(),
                       [&](const std::string& s) { return s == "/files/" + name; });
  }
  static plat::TStringList Titles(std::initializer_list<const char*> titles) {
    plat::TStringList l;
    for (const char* t : titles) l.Add(t);
    return l;
  }

  zvtest::TempDir dir;
  // Members are destroyed in reverse order, so the state the handlers use would go before the
  // server. TearDown therefore stops the server while that state still exists.
  zvtest::LoopbackServer http;
  TUpdateSession session;
  std::string listBody;
  int listStatus = 200;
  std::map<std::string, std::string> files;
  std::function<void()> pumpHook;
  std::mutex lock;
  std::condition_variable released;
  // Guarded by `lock`. Once true it stays true, so later requests for hang.bin are answered at
  // once.
  bool release = false;
};

TEST(UpdateList, OnlyWellFormedLinesWithPlainFileNamesAreEntries) {
  const std::string sum(64, 'A');
  struct Case {
    std::string line;
    const char* normal;  // nullptr: dropped
  } cases[] = {
      {" a.exe || Game  Patch || C || 1.0 || free || 0.00 || h/p/ || 10 ||tail",
       "a.exe||Game Patch||C||1.0||free||0.00||h/p/||10||"},
      {"a.exe||T||C||1.0||free||0.00||h/p/||10", nullptr},  // seven separators
      {"a\\b.exe||T||C||1.0||free||0.00||h/p/||10||", nullptr},
      {"../b.exe||T||C||1.0||free||0.00||h/p/||10||", nullptr},
      {"..||T||C||1.0||free||0.00||h/p/||10||", nullptr},
      {"C:b.exe||T||C||1.0||free||0.00||h/p/||10||", nullptr},
      {"a.exe||T||C||1.0||free||0.00||h/p/||10||" + sum + "||",
       "a.exe||T||C||1.0||free||0.00||h/p/||10||"},
      {"a.exe||T||C||1.0||free||0.00||h/p/||10||||",
       "a.exe||T||C||1.0||free||0.00||h/p/||10||"},                // no digest
      {"a.exe||T||C||1.0||free||0.00||h/p/||10||xyz||", nullptr},  // a digest field that is none
      {"a.exe||T||C||1.0||free||0.00||h/p/||10||" + sum.substr(1) + "||", nullptr},
      {".profile||T||C||1.0||free||0.00||h/p/||10||", nullptr},  // hidden
      // The location would end in "|": written back, it would read as another entry.
      {"a.exe||T||C||1.0||free||0.00||h/p/|\x19||10||", nullptr},
      {"a.exe||T|x||C||1.0||free||0.00||h/p/||10||", "a.exe||T|x||C||1.0||free||0.00||h/p/||10||"},
      {"a.exe||T||C||1.0||free||0.00||h/p/||" + std::to_string(kMaxUpdateFileBytes) + "||",
       "a.exe||T||C||1.0||free||0.00||h/p/||1073741824||"},
      {"a.exe||T||C||1.0||free||0.00||h/p/||0||", "a.exe||T||C||1.0||free||0.00||h/p/||0||"},
  };
  // A size that does not parse as a non-negative number within the cap would turn the size
  // check off: such entries are refused.
  for (const std::string size : {"", "-1", "+5", "99999999999", "1073741825", "1e3", "0x10", "12 3",
                                 "99999999999999999999999"}) {
    // The cap is 1073741824, so 1073741825 is the first size too large; the longest value does not
    // even fit in 64 bits.
    TUpdateList list;
    EXPECT_FALSE(list.Add("a.exe||T||C||1.0||free||0.00||h/p/||" + size + "||")) << size;
  }
  // The file system's name limit counts UTF-8 bytes: 128 Cyrillic letters are 256 of them.
  for (const auto& [name, ok] :
       std::vector<std::pair<std::string, bool>>{{std::string(251, 'n') + ".exe", true},
                                                 {std::string(252, 'n') + ".exe", false},
                                                 {std::string(128, '\xE0'), false},
                                                 {std::string(127, '\xE0'), true}}) {
    // 251 + 4 bytes make 255 and pass, 252 + 4 make 256 and fail. The byte E0 is a Cyrillic letter
    // in CP1251 and takes two bytes in UTF-8: 127 of them make 254, 128 make 256, though the name
    // itself is far shorter than 255 characters.
    TUpdateList list;
    EXPECT_EQ(list.Add(name + "||T||C||1.0||free||0.00||h/p/||1||"), ok) << name.size();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TUpdateList list;
    EXPECT_EQ(list.Add(c.line), c.normal != nullptr);
    if (!c.normal) {
      EXPECT_EQ(list.Count(), 0);
      continue;
    }
    ASSERT_EQ(list.Count(), 1);
    // Only the front is compared, because an entry with a digest goes on after its size field; the
    // digest is checked separately below.
    EXPECT_EQ(list.Lines[0].substr(0, std::string(c.normal).size()), c.normal);
  }
  TUpdateFile f;
  ASSERT_TRUE(ParseUpdateFile("a.exe||T||C||1.0||free||0.00||h/p/||10||" + sum + "||", f));
  // The digest was given in capitals and is kept in lower case, so the written-back line differs
  // from the one read in that field.
  EXPECT_EQ(f.Sha256, std::string(64, 'a'));
  EXPECT_EQ(FormatUpdateFile(f),
            "a.exe||T||C||1.0||free||0.00||h/p/||10||" + std::string(64, 'a') + "||");
}

TEST(UpdateList, CursorAndSearchesKeepTheirPlaceOnAMiss) {
  TUpdateList list;
  for (const char* n : {"a.exe", "b.exe", "c.exe"}) list.Add(Line(n, std::string("T") + n));
  // Starts in the middle, at b.exe, so that a miss which reset the cursor to either end would
  // show.
  list.Go(1);
  EXPECT_FALSE(list.FindTitle("Ta.EXE"));  // titles match exactly
  EXPECT_EQ(list.Index, 1);
  EXPECT_TRUE(list.FindFileName("C.EXE"));  // file names ignore case
  EXPECT_EQ(list.Current.FileName, "c.exe");
  EXPECT_TRUE(list.IsLast());
  // The cursor already stands on the last of three entries, so Next leaves the index at 2 instead
  // of running past the end.
  list.Next();
  EXPECT_EQ(list.Index, 2);
  EXPECT_FALSE(list.Go(7));
  EXPECT_EQ(list.Index, 2);
}

TEST_F(UpdateTest, FetchListAsksForProductVersionAndLanguageAndKeepsTheOldListOnFailure) {
  session.LangCode = "rus";
  session.Product = "my game";
  session.Version = "1.2 b&c";
  // Mixes all three line ends and leaves the last line without one. Of the four lines one has no
  // separators and one has a slash in its file name, so two entries remain.
  listBody =
      Line("a.exe", "A") + "\r\n" + "broken line\n" + Line("b.exe", "B") + "\r" + Line("x/y", "X");
  EXPECT_EQ(session.FetchList(), 2);
  // The product's blank becomes an underscore, while the version is percent-encoded: "1.2 b&c"
  // turns into "1.2%20b%26c", so its "&" cannot start another parameter.
  EXPECT_EQ(http.Targets().back(), "/cgi-bin/get_updt.pl?lng=rus&pr=my_game&vr=1.2%20b%26c");

  // The body is still the good list; the status alone must make the fetch fail and leave the two
  // entries untouched.
  listStatus = 500;
  EXPECT_EQ(session.FetchList(), -1);
  EXPECT_EQ(session.UpdateList.Count(), 2);

  listStatus = 200;
  http.Stop();
  EXPECT_EQ(session.FetchList(), -1);  // nobody listening
  EXPECT_EQ(session.UpdateList.Count(), 2);
}

TEST_F(UpdateTest, SelectionByKindPriceAndInstalledComponents) {
  TUpdateSession empty;
  plat::TStringList none;
  // A session without a list answers -1, which a caller can tell from a count of chosen files.
  EXPECT_EQ(empty.SelectFiles(none, false, 7, false), -1);

  Fetch({"f.exe||Free one||CF||1.0||free||0.00||h/||1||",
         "s.exe||Share||CS||2.0||shareware||0||h/||1||",
         "p.exe||Paid||CP||1.0||paid||9.95||h/||1||", "q.exe||Odd||CQ||1.0||Paid||9.95||h/||1||"});
  session.FreeText = "Kostenlos";
  plat::TStringList l;
  EXPECT_EQ(session.SelectFiles(l, false, 7, true), 3);  // a capitalised kind is never chosen
  // With the last argument true each title carries its price: a free entry shows FreeText, the
  // others the price field as the list wrote it, hence "0" and not "0.00".
  EXPECT_EQ(l.Text(), "Free one (Kostenlos)\r\nShare (0 $)\r\nPaid (9.95 $)\r\n");

  // An entry counts as installed when component and version both match. CF 1.0 is hidden, CS is
  // listed as 2.0 against an installed 1.5 and stays, and the paid entry falls outside the
  // requested kinds, which leaves one.
  session.ExsistList.Add("CF||1.0||");
  session.ExsistList.Add("CS||1.5||");  // another version is still offered
  plat::TStringList hidden;
  EXPECT_EQ(
      session.SelectFiles(hidden, true, TUpdateSession::kFree | TUpdateSession::kShareware, false),
      1);
  EXPECT_EQ(hidden[0], "Share");
}

TEST_F(UpdateTest, DownloadKeepsOnlyFilesThatPassTheirChecks) {
  files["good.bin"] = std::string(5000, 'g');
  files["short.bin"] = "abc";
  files["badsum.bin"] = "xyz";
  // One file passes and three fail in different ways: short.bin has 3 of its 10 bytes, page.bin
  // gets the 404 page, and badsum.bin has the right length but another digest.
  Fetch({Line("good.bin", "Good", "free", "5000", Sha256Hex(files["good.bin"]) + "||"),
         Line("short.bin", "Short", "free", "10"), Line("page.bin", "Page", "free", "0"),
         Line("badsum.bin", "Bad sum", "free", "3", std::string(64, '0') + "||")});

  EXPECT_FALSE(session.DownloadFiles(Titles({"Good", "Nowhere", "Short", "Page", "Bad sum"})));
  EXPECT_EQ(session.Status.FileCount, 4);  // the unknown title is skipped
  // The total adds the listed sizes of the four known titles, 5000 + 10 + 0 + 3, whether or not
  // their downloads succeed.
  EXPECT_EQ(session.Status.TotalSize, 5013);
  EXPECT_EQ(session.Status.FilesDone, 1);
  // Bytes of failed files do not count as done, so only the 5000 of good.bin remain.
  EXPECT_EQ(session.Status.DoneBytes, 5000);
  EXPECT_EQ(session.DoneBytesSoFar(), 5000);  // the last file's bytes are not counted twice
  EXPECT_EQ(session.DoneList.Text(), "good.bin\r\n");
  EXPECT_EQ(session.FailedList.Text(), "short.bin\r\npage.bin\r\nbadsum.bin\r\n");
  EXPECT_EQ(plat::ReadFile(dir / "good.bin"), files["good.bin"]);
  for (const char* gone : {"short.bin", "page.bin", "badsum.bin"})
    EXPECT_FALSE(plat::FileExists(dir / gone)) << gone;
}

TEST_F(UpdateTest, CancelDuringTheSecondFileStopsBeforeTheThird) {
  files["one.bin"] = "1111";
  files["hang.bin"] = "2222";
  files["three.bin"] = "3333";
  Fetch({Line("one.bin", "One"), Line("hang.bin", "Two"), Line("three.bin", "Three")});
  // The hook runs inside the transfer, on the thread that called DownloadFiles. Waiting for
  // hang.bin to be current lets the first file finish, and the held reply keeps the second one
  // open until the cancel.
  pumpHook = [this] {
    if (session.Transferring && session.Status.CurrentFile == "hang.bin") session.Cancel(true);
  };
  EXPECT_FALSE(session.DownloadFiles(Titles({"One", "Two", "Three"})));
  Release();
  EXPECT_EQ(session.DoneList.Text(), "one.bin\r\n");
  EXPECT_EQ(session.FailedList.Text(), "hang.bin\r\n");
  // The status has already moved on to the third file when the run ends, but no request for it
  // goes out and it appears in neither list.
  EXPECT_EQ(session.Status.FileIndex, 3);
  EXPECT_EQ(session.Status.CurrentFile, "three.bin");
  EXPECT_FALSE(Requested("three.bin"));
  EXPECT_FALSE(plat::FileExists(dir / "hang.bin"));
}

TEST_F(UpdateTest, AutomaticDownloadSkipsPaidEntriesAndInstalledOnes) {
  files["f.bin"] = "free";
  Fetch({Line("p.bin", "Paid", "paid")});
  // With nothing to choose the call answers 0, and FileCount shows that no download was planned at
  // all.
  EXPECT_EQ(session.DownloadAll(true), 0);
  EXPECT_EQ(session.Status.FileCount, 0);
  EXPECT_FALSE(Requested("p.bin"));

  Fetch({Line("p.bin", "Paid", "paid"), Line("f.bin", "Free"), Line("i.bin", "Installed")});
  // Line names the component "Comp " plus the title and gives version 1.0, so this entry matches
  // the line for i.bin in both fields.
  session.ExsistList.Add("Comp Installed||1.0||");
  EXPECT_EQ(session.DownloadAll(true), 1);
  EXPECT_EQ(session.Status.FileCount, 1);
  EXPECT_TRUE(Requested("f.bin"));
  EXPECT_FALSE(Requested("i.bin"));
}

TEST_F(UpdateTest, AFileNameFromOutsideNeverBecomesAPathOutsideTheFolder) {
  Fetch({Line("a.bin", "A")});
  EXPECT_FALSE(session.DownloadFile("../a.bin"));
  EXPECT_FALSE(session.DownloadFile("sub/a.bin"));
  EXPECT_TRUE(http.Targets().size() == 1);  // only the list was asked for
}

// A link planted under an update's name in the download folder must not redirect the
// download onto another file of the player's: the body goes into a new file of its own and
// only the finished, checked file takes the name (the link itself is replaced).
TEST_F(UpdateTest, APlantedLinkNeverRedirectsTheDownload) {
  // The file lies in the temporary folder too, but its name is not in the list; only a write
  // through one of the links could change it.
  const std::string victim = dir / "victim.txt";
  plat::WriteFile(victim, "precious");
  std::filesystem::create_symlink(victim, dir / "patch.bin");
  std::filesystem::create_symlink(victim, dir / "broken.bin");
  files["patch.bin"] = "new!";
  files["broken.bin"] = "bad";  // shorter than listed: fails
  Fetch({Line("patch.bin", "Patch"), Line("broken.bin", "Broken")});
  // What a killed run left goes; a file merely named alike stays.
  plat::WriteFile(dir / ".telvanet3-0123456789abcdef.part", "stale");
  plat::WriteFile(dir / ".telvanet3-notes.txt", "mine");
  // False because of broken.bin alone; patch.bin is finished and kept all the same.
  EXPECT_FALSE(session.DownloadFiles(Titles({"Patch", "Broken"})));
  EXPECT_TRUE(plat::FileExists(dir / ".telvanet3-notes.txt"));
  EXPECT_EQ(session.DoneList.Text(), "patch.bin\r\n");
  EXPECT_EQ(plat::ReadFile(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "patch.bin"));
  EXPECT_EQ(plat::ReadFile(dir / "patch.bin"), "new!");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "broken.bin"));  // a failed file changes nothing
  // Covers the stale part file as well as any this run made, including the one for the failed
  // download.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// Names are matched without regard to case: the done list names the file that was written.
TEST_F(UpdateTest, TheDoneListNamesTheFileWritten) {
  files["Patch.BIN"] = "AAAA";
  files["patch.bin"] = "bbbb";
  // The two names differ only in case and both bodies have the listed 4 bytes, so the size check
  // cannot tell them apart. Asking for "Lower" leads to patch.bin, and the search by name stops at
  // the first entry, Patch.BIN.
  Fetch({Line("Patch.BIN", "Upper"), Line("patch.bin", "Lower")});
  EXPECT_TRUE(session.DownloadFiles(Titles({"Lower"})));
  EXPECT_EQ(session.DoneList.Text(), "Patch.BIN\r\n");
  EXPECT_EQ(plat::ReadFile(dir / "Patch.BIN"), "AAAA");
  EXPECT_FALSE(std::filesystem::exists(dir / "patch.bin"));  // the lookup of names ignores case
}

TEST(UpdateFolder, TheDefaultDownloadFolderIsTheUsersOwnCache) {
  {
    // The block puts the old value back before the second setting is made, so the two do not mix.
    zvtest::ScopedEnv env("XDG_CACHE_HOME", "/var/cache/someone");
    EXPECT_EQ(DefaultDownloadDir(), "/var/cache/someone/Telvanet3/");
    EXPECT_EQ(TUpdateSession().DownloadDir, "/var/cache/someone/Telvanet3/");
  }
  // A relative cache path is ignored, and the folder falls back to .cache under HOME.
  zvtest::ScopedEnv env({{"XDG_CACHE_HOME", "relative/cache"}, {"HOME", "/home/player"}});
  EXPECT_EQ(DefaultDownloadDir(), "/home/player/.cache/Telvanet3/");
}

TEST(ExsistList, LoadFromFileNormalisesEveryLine) {
  zvtest::TempDir dir;
  TExsistList list;
  list.Add("keep||1||");
  // A missing file leaves the list as it was, while the empty file further down clears it.
  list.LoadFromFile(dir / "missing.txt");
  EXPECT_EQ(list.Count(), 1);

  plat::WriteFile(dir / "installed.txt", " Game || 1.0 ||\r\nLevels||2||extra\r\nbare\r\n");
  // The blanks around the path are trimmed before the file is opened. Loading replaces the list,
  // so "keep" is gone; a third field is dropped, and a line without a separator gets an empty
  // version.
  list.LoadFromFile("  " + (dir / "installed.txt") + " ");
  EXPECT_EQ(list.Lines.Text(), "Game||1.0||\r\nLevels||2||\r\nbare||||\r\n");
  plat::WriteFile(dir / "empty.txt", "");
  list.LoadFromFile(dir / "empty.txt");
  EXPECT_EQ(list.Count(), 0);
}

// A field ending in "|" runs into its separator in the written-back line, which then names
// another component or version: such a line is no entry, in the file as given one by one.
TEST(ExsistList, AFieldEndingInABarIsNoEntry) {
  const struct {
    std::string line;
    const char* normal;  // nullptr: refused
  } cases[] = {
      // "Game|" once trimmed: written back, "Game|||1.0||" would read as "Game" and "|1.0".
      {"Game| ||1.0||", nullptr},
      {"Game||1.0|\t||", nullptr},
      {"Game|", nullptr},
      {"Game||1.0|", nullptr},
      // The first separator splits: these read back as themselves.
      {"Game|||1.0||", "Game|||1.0||"},
      {"Game||1.0|||", "Game||1.0||"},
      {"Ga|me||1.0||", "Ga|me||1.0||"},
      {"Game||1.0||", "Game||1.0||"},
  };
  TExsistList list;
  std::string file;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TExsistsComponent parsed;
    EXPECT_EQ(ParseExsistsComponent(c.line, parsed), c.normal != nullptr);
    EXPECT_EQ(list.Add(c.line), c.normal != nullptr);
    if (c.normal == nullptr) continue;
    EXPECT_EQ(list.Line, c.normal);
    // Reads the normal form back: it must give the same two fields. "Game|||1.0||" splits at the
    // first "||" into "Game" and "|1.0", and joining these gives the same text again.
    TExsistsComponent again;
    ASSERT_TRUE(ParseExsistsComponent(list.Line, again));
    EXPECT_EQ(again.Component, parsed.Component);
    EXPECT_EQ(again.Version, parsed.Version);
    file += c.normal + std::string("\r\n");
  }
  EXPECT_EQ(list.Lines.Text(), file);

  zvtest::TempDir dir;
  // The same lines, loaded from a file, must leave exactly the entries that Add accepted one by
  // one.
  std::string all;
  for (const auto& c : cases) all += c.line + "\r\n";
  plat::WriteFile(dir / "installed.txt", all);
  TExsistList loaded;
  loaded.LoadFromFile(dir / "installed.txt");
  EXPECT_EQ(loaded.Lines.Text(), file);
}

}  // namespace
