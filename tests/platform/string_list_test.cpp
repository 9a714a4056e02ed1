/*
 * Exercises plat::TStringList through its public calls: splitting and joining text, lookups that
 * ignore case, sorted insertion, index checks, comma text and attached objects. A test builds its
 * own list, edits it and compares the result, often through Lines, which copies the strings out so
 * that whole vectors can be compared. Nothing is shared between tests, but inside a test the later
 * expectations depend on the edits before them.
 */
#include "platform/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const plat::TStringList& l) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

TEST(TStringList, SplitsAtCrLfOrCrLfAndAFinalBreakAddsNoLine) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // In "a\r\r\nb" the first CR is a break by itself and the second pairs with the LF, which leaves
  // one empty line between a and b. The last case passes a length of 3 because a plain literal
  // would end at its NUL.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR are two breaks
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {std::string("x\0y", 3), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) {
    plat::TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(Lines(l), c.lines) << c.text;
  }
}

TEST(TStringList, TextEndsEveryLineWithCrLf) {
  plat::TStringList l;
  EXPECT_EQ(l.Text(), "");
  l.Add("a");
  l.Add("");
  l.Add("b");
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
  plat::TStringList back;
  back.SetText(l.Text());
  EXPECT_EQ(Lines(back), Lines(l));
}

TEST(TStringList, IndexOfAndNamesIgnoreLetterCase) {
  plat::TStringList l;
  l.SetText("Alpha\r\nBIF=Zarvelune3.bif\r\nLanguage=419\r\n\xCF\xF0\xE8\xE2\xE5\xF2\r\nnovalue");
  EXPECT_EQ(l.IndexOf("alpha"), 0);
  // The same Windows-1251 word with the case of each letter flipped. Every byte differs by 0x20
  // (CF against EF, F0 against D0), so folding only ASCII letters would miss it.
  EXPECT_EQ(l.IndexOf("\xEF\xD0\xC8\xC2\xC5\xD2"), 3);
  EXPECT_EQ(l.IndexOf("beta"), -1);
  EXPECT_EQ(l.IndexOfName("bif"), 1);
  EXPECT_EQ(l.Values("LANGUAGE"), "419");
  EXPECT_EQ(l.Values("missing"), "");
  EXPECT_EQ(l.Names(1), "BIF");
  EXPECT_EQ(l.Names(0), "");
  EXPECT_EQ(l.ValueFromIndex(2), "419");
  l.SetValue("language", "409");
  // SetValue rewrites the whole line, so the name takes the caller's spelling as well.
  EXPECT_EQ(l[2], "language=409");
  l.SetValue("New", "1");
  EXPECT_EQ(l[l.Count() - 1], "New=1");
  l.SetValue("bif", "");
  EXPECT_EQ(l.IndexOfName("bif"), -1);
}

TEST(TStringList, SortedWithDuplicatesRules) {
  plat::TStringList l;
  l.SetSorted(true);
  l.Add("pear");
  l.Add("Apple");
  l.Add("banana");
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"Apple", "banana", "pear"}));
  EXPECT_EQ(l.Add("APPLE"), 0);  // dupIgnore: the index of the one already there
  EXPECT_EQ(l.Count(), 3);
  l.Duplicates = plat::TDuplicates::dupError;
  EXPECT_THROW(l.Add("Pear"), plat::EStringListError);
  l.Duplicates = plat::TDuplicates::dupAccept;
  l.Add("Pear");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOf("BANANA"), 1);
  EXPECT_THROW(l.Insert(0, "x"), plat::EStringListError);
  int32_t at = -1;
  // On a miss Find still reports where the string would go: after Apple and banana, before both
  // pears, hence 2.
  EXPECT_FALSE(l.Find("cherry", at));
  EXPECT_EQ(at, 2);
}

TEST(TStringList, BadIndexRaises) {
  plat::TStringList l;
  l.Add("a");
  EXPECT_THROW(l[1], plat::EStringListError);
  EXPECT_THROW(l[-1], plat::EStringListError);
  EXPECT_THROW(l.Delete(5), plat::EStringListError);
  l.Delete(0);
  EXPECT_EQ(l.Count(), 0);
}

TEST(TStringList, CommaTextQuotesAndSplits) {
  plat::TStringList l;
  l.Add("a");
  l.Add("b c");
  l.Add("say \"hi\"");
  l.Add("");
  // Items holding a space or a quote are quoted with inner quotes doubled, and an empty item
  // becomes a quoted nothing so that it survives the round trip.
  EXPECT_EQ(l.CommaText(), "a,\"b c\",\"say \"\"hi\"\"\",\"\"");
  plat::TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(Lines(back), Lines(l));
  back.SetCommaText("x y,z,");
  // Outside quotes a space separates like a comma, and a trailing comma adds a last empty item.
  EXPECT_EQ(Lines(back), (std::vector<std::string>{"x", "y", "z", ""}));
}

TEST(TStringList, ObjectsTravelWithTheirStrings) {
  int a = 1, b = 2;
  plat::TStringList l;
  l.SetSorted(true);
  l.AddObject("zeta", &a);
  l.AddObject("alpha", &b);
  EXPECT_EQ(l.Objects(0), &b);
  EXPECT_EQ(l.IndexOfObject(&a), 1);
}

}  // namespace

namespace {

TEST(TStringList, CommaTextEndsAtANul) {
  plat::TStringList l;
  // The length of 6 keeps the NUL and the ",c" behind it in the input; without it the literal
  // would already end at b and prove nothing.
  l.SetCommaText(std::string("a,b\0,c", 6));
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l[1], "b");
}

}  // namespace
