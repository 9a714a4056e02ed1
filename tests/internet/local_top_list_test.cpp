/*
 * Follows the local top list from its stored setup to the HTML page made from it.
 * AddToLocalTopList inserts an entry by score, cuts the list to its limit, stores it in the
 * registry with its count and lowest score, and writes the page. Most tests store a setup first,
 * because it supplies the page folder and the limit. Insertion and page building are linked by
 * NewEntryIndex in the shared LibraryState, which selects the row to highlight; the row tests set
 * it or pass raw lines directly.
 */
#include "internet/local_top_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/string_list.h"
#include "tests/internet/support/top_list_fixture.h"

namespace {

using zvtest::TopListFixture;

// Loads the list from storage in its stored order, so the tests compare what was saved and not a
// copy in memory.
std::vector<int32_t> Scores() {
  plat::TStringList list;
  LoadLocalTopList(list);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(GetLineScore(list[i]));
  return out;
}

std::string StoredString(const char* name) {
  plat::Registry reg;
  // The false argument keeps OpenKey from creating the key, so a missing key fails the check.
  EXPECT_TRUE(reg.OpenKey(LocalTopListKey(), false));
  return reg.ReadString(name);
}

int32_t StoredInteger(const char* name) {
  plat::Registry reg;
  EXPECT_TRUE(reg.OpenKey(LocalTopListKey(), false));
  return reg.ReadInteger(name);
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  // Returns the number of matches, moving on one character after each.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LocalTopList : public TopListFixture {};

TEST_F(LocalTopList, SetupRoundTripsAndAMissingKeyReadsEmpty) {
  EXPECT_EQ(GetLocalTopListSetup().HTMLDir, "");
  plat::Registry probe;
  EXPECT_FALSE(probe.KeyExists(LocalTopListKey()));  // reading does not create the key
  SetLocalTopListSetup(Setup("7"));
  const TLocalTopListSetupText s = GetLocalTopListSetup();
  EXPECT_EQ(s.HTMLDir, HtmlDir());
  EXPECT_EQ(s.MaxCount, "7");
  EXPECT_EQ(s.RanksExp, "gif");
  EXPECT_EQ(s.LevelExp, "jpg");
  EXPECT_EQ(StoredString("ImgHeight"), "20");
}

TEST_F(LocalTopList, EqualScoresKeepTheOlderEntryAboveAndTheNewRowIsHighlighted) {
  SetLocalTopListSetup(Setup());
  AddToLocalTopList(Player("First", "500"));
  AddToLocalTopList(Player("Second", "300"));
  AddToLocalTopList(Player("Third", "500"));
  EXPECT_EQ(Scores(), (std::vector<int32_t>{500, 500, 300}));
  // The index counts from 0. The new 500 goes below the older 500 and above 300, which is position
  // 1.
  EXPECT_EQ(LibraryState().NewEntryIndex, 1);
  TPlayerText p;
  ASSERT_TRUE(GetLocalTopListPlayer(1, p));
  EXPECT_EQ(p.Name, "Third");
  EXPECT_EQ(p.Subject, "");  // the local list does not keep the level set
  EXPECT_EQ(StoredInteger("Count"), 3);
  // LastScore is the lowest score in the list, not the score added last.
  EXPECT_EQ(StoredInteger("LastScore"), 300);

  const std::string page = plat::ReadFile(PagePath());
  const size_t highlight = page.find("<FONT COLOR=\"#FFFF00\">");
  ASSERT_NE(highlight, std::string::npos);
  EXPECT_EQ(CountOf(page, "<FONT COLOR=\"#FFFF00\">"), 5);  // place, name, score, date, rank
  EXPECT_LT(page.find("Third"), page.find("Second"));
  EXPECT_LT(page.find("First"), highlight);
}

TEST_F(LocalTopList, TheCutDropsANewLowestEntryAndNothingIsHighlighted) {
  SetLocalTopListSetup(Setup("3"));
  for (const char* s : {"900", "800", "700"}) AddToLocalTopList(Player("P" + std::string(s), s));
  EXPECT_FALSE(IsLocalTopListScore(100));
  EXPECT_TRUE(IsLocalTopListScore(701));
  AddToLocalTopList(Player("Low", "100"));
  EXPECT_EQ(Scores(), (std::vector<int32_t>{900, 800, 700}));
  // The new entry was inserted at index 3 and then cut off. The kept rows have indexes 0 to 2, so
  // none of them matches and the page has no highlight.
  EXPECT_EQ(LibraryState().NewEntryIndex, 3);
  EXPECT_EQ(GetLocalLastScore(), 700);
  EXPECT_EQ(plat::ReadFile(PagePath()).find("#FFFF00"), std::string::npos);
  // A better score pushes the lowest out.
  AddToLocalTopList(Player("Top", "1000"));
  EXPECT_EQ(Scores(), (std::vector<int32_t>{1000, 900, 800}));
  EXPECT_EQ(GetLocalLastScore(), 800);
}

TEST_F(LocalTopList, WithoutMaxCountInsertionKeepsAHundredAndTheTestComparesLastScore) {
  TLocalTopListSetupText s = Setup("");
  SetLocalTopListSetup(s);
  EXPECT_FALSE(IsLocalTopListScore(0));  // even on an empty list
  EXPECT_TRUE(IsLocalTopListScore(5));   // LastScore 0 while none is stored
  EXPECT_FALSE(IsLocalTopListScore(-5));
  // The scores run from 10 to 1010. The hundred best are kept, so 10 drops out and 20 becomes the
  // last score, which a new score must exceed and not just equal.
  for (int i = 1; i <= 101; ++i) AddToLocalTopList(Player("P", std::to_string(i * 10)));
  EXPECT_EQ(GetLocalTopListCount(), 100);
  EXPECT_EQ(GetLocalLastScore(), 20);
  EXPECT_FALSE(IsLocalTopListScore(20));
  EXPECT_TRUE(IsLocalTopListScore(21));
}

TEST_F(LocalTopList, AMaxCountBelowOneStillKeepsTheBestEntry) {
  SetLocalTopListSetup(Setup("0"));
  AddToLocalTopList(Player("A", "10"));
  AddToLocalTopList(Player("B", "20"));
  // A limit of 0 acts as 1: the better entry replaces the other one and the list does not become
  // empty.
  EXPECT_EQ(Scores(), (std::vector<int32_t>{20}));
  EXPECT_EQ(GetLocalLastScore(), 20);
}

TEST_F(LocalTopList, InvalidEntriesAreDroppedWithoutAPage) {
  SetLocalTopListSetup(Setup());
  // A score must be a number from its first character to its last, so even a leading space is
  // refused. A name or rank made of spaces counts as missing.
  const TPlayerText cases[] = {Player("A", "12x"), Player("A", ""), Player("A", "10", "   "),
                               Player("  ", "10"), Player("A", " 10")};
  for (const TPlayerText& p : cases) {
    SCOPED_TRACE(p.Name + "/" + p.Score + "/" + p.Rank);
    AddToLocalTopList(p);
    EXPECT_EQ(GetLocalTopListCount(), 0);
    EXPECT_FALSE(plat::FileExists(PagePath()));
  }
}

TEST_F(LocalTopList, EntryLinesAreTrimmedAndFieldsCannotBreakTheFormat) {
  SetLocalTopListSetup(Setup());
  // Fixing the clock makes the stored date predictable. The fraction .5 is noon and must not show
  // in the text.
  plat::SetNowOverride(45000.5);  // 15.03.2023
  AddToLocalTopList(Player("  Bad|Name\r\nX  ", "42", "Captain", " Gold ,  Silver  Star "));
  // Restored at once, so that a failed assertion below cannot leave the fixed time to later tests.
  plat::SetNowOverride(std::nullopt);
  const std::string list = StoredString("List");
  // Bars separate the fields, so one typed in the name is stored as the byte 7F. The line break
  // becomes a space and runs of spaces shrink to one. The name keeps its final space, while the
  // medals lose theirs at both ends.
  EXPECT_EQ(list, "Bad\x7FName X |42|Captain|Normal|Gold , Silver Star|15.03.2023|\r\n");
  TPlayerText p;
  ASSERT_TRUE(GetLocalTopListLeader(p));
  EXPECT_EQ(p.Name, "Bad|Name X ") << "a bar the player typed comes back whole";  // the line is trimmed as a whole
  EXPECT_EQ(p.Date, "15.03.2023");
  EXPECT_EQ(p.Medals, "Gold , Silver Star");
}

TEST_F(LocalTopList, LookupsOutsideTheListAnswerNotFound) {
  SetLocalTopListSetup(Setup());
  TPlayerText p;
  p.Name = "stale";
  EXPECT_FALSE(GetLocalTopListLeader(p));
  EXPECT_EQ(p.Name, "");
  AddToLocalTopList(Player("A", "10"));
  // With one entry only index 0 is valid; 1 is the first value past the end.
  for (int32_t index : {1, -1, 1000}) {
    p.Name = "stale";
    EXPECT_FALSE(GetLocalTopListPlayer(index, p)) << index;
    EXPECT_EQ(p.Name, "");
  }
  EXPECT_TRUE(GetLocalTopListPlayer(0, p));
  EXPECT_EQ(GetLocalTopListCount(), 1);
}

TEST_F(LocalTopList, LinesWithTooFewPartsScoreZeroAndReadEmpty) {
  // A line needs six parts and this one has five, so its score is ignored although it is readable.
  // Additional parts do no harm.
  EXPECT_EQ(GetLineScore("a|10|b|c|d|"), 0);
  EXPECT_EQ(GetLineScore("a|10|b|c|d|e|extra|"), 10);
  EXPECT_EQ(GetLineScore("a|ten|b|c|d|e|"), 0);
  EXPECT_EQ(LineToLocalPlayer("a|10|b|c|d|").Name, "");
  const TLocalPlayer e = LineToLocalPlayer("N|10|R|D|M|01.01.2020|");
  EXPECT_EQ(e.Rank, "R");
  EXPECT_EQ(e.Difficulty, "D");
}

TEST_F(LocalTopList, RowsShowPicturesWithExtensionsAndUnderscores) {
  TLocalTopListSetupText s = Setup();
  // An extension without a dot gets one, so "gif" gives "Vice_Admiral.gif". One that contains a
  // dot is appended unchanged, as in "Goldx.png".
  s.RanksExp = "gif";
  s.MedalExp = "x.png";
  s.LevelExp = ".jpg";
  // The stored index counts from 0 and the row number from 1, so index 5 highlights row 6 and
  // leaves row 1 plain.
  LibraryState().NewEntryIndex = 5;
  const std::string row =
      LocalPlayerToRow("Ann|700|Vice Admiral|Very Hard|Gold, Silver Star|01.02.2024|", 1, s);
  // File names have underscores for spaces and no leading space, while the alternative text keeps
  // the medal exactly as it was split at the comma.
  EXPECT_EQ(row,
            "<TR> <TD align=middle> 1 <TD align=middle> Ann <TD align=middle width=40> "
            "<IMG SRC=\"img/Very_Hard.jpg\" alt=\"Very Hard\" WIDTH=40 HEIGHT=20 BORDER=0>"
            " <TD align=middle> <B>700</B> <TD align=middle> 01.02.2024"
            " <TD align=middle> Vice Admiral <TD align=middle width=30> "
            "<IMG SRC=\"img/Vice_Admiral.gif\" WIDTH=30 HEIGHT=20 BORDER=0>"
            " <TD align=left>  <IMG SRC=\"img/Goldx.png\" alt=\"Gold\" WIDTH=16 HEIGHT=20 "
            "BORDER=0> <IMG SRC=\"img/Silver_Starx.png\" alt=\" Silver Star\" WIDTH=16 "
            "HEIGHT=20 BORDER=0> </TD> </TR>");
  // Both medal names are blank, so the cell gets a placeholder instead of pictures.
  const std::string noMedals = LocalPlayerToRow("Ann|700|R|D| , |01.02.2024|", 6, s);
  EXPECT_NE(noMedals.find("<TD align=left> &nbsp </TD> </TR>"), std::string::npos);
  EXPECT_NE(noMedals.find("<FONT COLOR=\"#FFFF00\">6</FONT>"), std::string::npos);
}

TEST_F(LocalTopList, EntryTextsAreEscapedInThePage) {
  // Each kind of special character appears in some field. Difficulty and medals also go into
  // attribute values, where an unescaped quote would end the value early.
  const std::string row = LocalPlayerToRow(
      "<script>alert(1)</script>|5|R&B|\"D\"|M<1>|d'x|", 1, Setup());
  EXPECT_EQ(row.find("<script>"), std::string::npos);
  EXPECT_NE(row.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(row.find("R&amp;B"), std::string::npos);
  EXPECT_NE(row.find("alt=\"&quot;D&quot;\""), std::string::npos);
  EXPECT_NE(row.find("alt=\"M&lt;1&gt;\""), std::string::npos);
  EXPECT_NE(row.find("d&#39;x"), std::string::npos);
}

TEST_F(LocalTopList, WithoutTemplatesThePageUsesTheBuiltInLines) {
  SetLocalTopListSetup(Setup());
  AddToLocalTopList(Player("A", "10"));
  const std::string page = plat::ReadFile(PagePath());
  const std::string bom = "\xEF\xBB\xBF";
  ASSERT_EQ(page.compare(0, bom.size() + 8, bom + "<HTML>\r\n"), 0);
  EXPECT_LT(page.find("<BODY"), page.find("<HEAD>"));
  // Built-in lines are padded with spaces to 41 characters: "<TBODY>" has 7 and gets 34 more.
  EXPECT_NE(page.find("\r\n<TABLE align=center border=1 width=100%> \r\n<TBODY>" +
                      std::string(41 - 7, ' ') + "\r\n"),
            std::string::npos);
  EXPECT_NE(page.find("\r\n  <TH> Place" + std::string(41 - 12, ' ') + "\r\n"), std::string::npos);
  const std::string tail = "  </TBODY>\r\n</TABLE>\r\n    <HR>\r\n</BODY>\r\n</HTML>\r\n";
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

TEST_F(LocalTopList, TemplatesGetTheTemplatePathAndNamesBecomeUtf8) {
  std::filesystem::create_directories(dir_ / "html" / "tpl");
  // The marker is replaced by the path together with its opening quote, so the template writes
  // only the closing one.
  plat::WriteFile((dir_ / "html" / "tpl" / "header.htm").string(),
                  "<html><body>\r\n<img src=<<TEMPLATE_PATH>>logo.gif\">\r\n");
  plat::WriteFile((dir_ / "html" / "tpl" / "footer.htm").string(), "</table></body></html>");
  SetLocalTopListSetup(Setup());
  AddToLocalTopList(Player("\xC8\xE2\xE0\xED", "10"));  // a Cyrillic name in Windows-1251
  const std::string page = plat::ReadFile(PagePath());
  EXPECT_EQ(page.rfind("\xEF\xBB\xBF<html><body>\r\n<img src=\"tpl/logo.gif\">\r\n<TABLE", 0), 0u);
  EXPECT_NE(page.find("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"), std::string::npos);
  // The footer has 22 characters and a line break on either side, 26 in all.
  EXPECT_EQ(page.substr(page.size() - 26), "\r\n</table></body></html>\r\n");
}

TEST_F(LocalTopList, TheShippedTemplatesFrameTheTable) {
  const std::filesystem::path tpl = dir_ / "html" / "tpl";
  std::filesystem::create_directories(tpl);
  // Uses the real template files, so an edit that breaks the order of the page's parts fails here.
  for (const char* name : {"header.htm", "footer.htm"})
    std::filesystem::copy_file(std::filesystem::path(ZV_TOPLIST_TEMPLATE_DIR) / name, tpl / name);
  SetLocalTopListSetup(Setup());
  AddToLocalTopList(Player("A", "10"));
  const std::string page = plat::ReadFile(PagePath());
  EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
  EXPECT_LT(page.find("</HEAD>"), page.find("<BODY"));
  EXPECT_LT(page.find("<BODY"), page.find("<TABLE"));
  EXPECT_LT(page.find("<TABLE"), page.find("</TABLE>"));
}

TEST_F(LocalTopList, ShowWritesAMissingPageFirstAndOpensIt) {
  SetLocalTopListSetup(Setup());
  // No entry was added, so no page exists yet and this call has to create it.
  ShowLocalTopList();
  ASSERT_TRUE(plat::FileExists(PagePath()));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], PagePath());
  // An existing page is shown as it is.
  plat::WriteFile(PagePath(), "kept");
  ShowLocalTopList();
  EXPECT_EQ(plat::ReadFile(PagePath()), "kept");
  EXPECT_EQ(opened_.size(), 2u);
}

TEST_F(LocalTopList, APageFolderThatCannotBeWrittenIsAnError) {
  TLocalTopListSetupText s = Setup();
  // Storing a setup does not check the folder; the error appears when the page is written.
  s.HTMLDir = (dir_ / "missing" / "folder").string();
  SetLocalTopListSetup(s);
  EXPECT_THROW(MakeLocalTopListPage(), plat::Exception);
}

TEST(LocalTopListDate, ShortDatesAreDayMonthYear) {
  // Dates count days from 30.12.1899, so 2.0 is the first day of 1900. The last value checks a
  // leap day.
  EXPECT_EQ(ShortDateText(2.0), "01.01.1900");
  EXPECT_EQ(ShortDateText(36526.0), "01.01.2000");
  EXPECT_EQ(ShortDateText(45351.0), "29.02.2024");
}

}  // namespace
