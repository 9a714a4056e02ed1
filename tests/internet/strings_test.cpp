/*
 * Compares the string helpers and the two file helpers with literal results, without a server or a
 * file on disk. The inputs sit where a helper changes its answer: an empty text, a lone delimiter,
 * the ends of the 32-bit range, a leading dot. Each expectation stands alone, and the tests share
 * no state.
 */
#include "internet/strings.h"

#include <gtest/gtest.h>

#include "internet/files.h"
#include "platform/string_list.h"

namespace {

TEST(InternetStrings, TrimSpacesCollapsesInnerBlanksOnly) {
  EXPECT_EQ(TrimSpaces("  \t a   b \r\n"), "a b");
  EXPECT_EQ(TrimSpaces("a\t\tb"), "a\t\tb");  // inner control characters stay
  // Control characters at the ends go together with the blanks, so nothing is left of this text.
  EXPECT_EQ(TrimSpaces(" \x01 "), "");
  EXPECT_EQ(DeleteSpaces("  1 2  3 "), "123");
}

TEST(InternetStrings, SplitStrKeepsEmptyPartsButNoEmptyRest) {
  struct Case {
    const char* text;
    const char* delimiter;
    std::vector<std::string> parts;
  } cases[] = {
      {"a||b", "|", {"a", "", "b"}},
      {"a|", "|", {"a"}},
      {"", "|", {}},
      {"|", "|", {""}},
      {"x=1:2;y=3:4", ";", {"x=1:2", "y=3:4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    plat::TStringList list;
    // The old entry shows that SplitStr clears the list before filling it: for the empty text the
    // count must be 0, not 1.
    list.Add("old");
    EXPECT_EQ(SplitStr(c.text, list, c.delimiter), static_cast<int32_t>(c.parts.size()));
    ASSERT_EQ(list.Count(), static_cast<int32_t>(c.parts.size()));
    for (size_t i = 0; i < c.parts.size(); ++i)
      EXPECT_EQ(list[static_cast<int32_t>(i)], c.parts[i]);
  }
}

TEST(InternetStrings, ReplaceStrEndsEvenWhenTheReplacementHoldsTheText) {
  EXPECT_EQ(ReplaceStr("a  b   c", "  ", " "), "a b c");  // replaced until none is left
  EXPECT_EQ(ReplaceStr("a b", " ", "%20"), "a%20b");
  EXPECT_EQ(ReplaceStr("ab", "a", "aa"), "aab");  // would never end when repeated
  EXPECT_EQ(ReplaceChar("my product", ' ', '_'), "my_product");
  EXPECT_EQ(IncludeBackslash(""), "");
  EXPECT_EQ(IncludeBackslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(IncludeBackslash("C:\\x\\"), "C:\\x\\");
}

TEST(InternetStrings, StrictIntegersAndUrlEncoding) {
  EXPECT_EQ(StrToIntStrict("123"), 123);
  EXPECT_EQ(StrToIntStrict("-2147483648"), INT32_MIN);
  EXPECT_FALSE(StrToIntStrict("2147483648"));
  EXPECT_FALSE(StrToIntStrict("12\r\n"));
  EXPECT_FALSE(StrToIntStrict(" 12"));
  EXPECT_FALSE(StrToIntStrict(""));
  EXPECT_FALSE(StrToIntStrict("-"));
  EXPECT_EQ(UrlEncode("a b&c=d/e.f~_-"), "a%20b%26c%3Dd%2Fe.f~_-");
  // The byte is escaped as it stands; a conversion to UTF-8 first would give two escapes.
  EXPECT_EQ(UrlEncode("\xC0"), "%C0");
}

TEST(InternetFiles, PlainServiceFileNamesAndDigest) {
  for (const char* good : {"patch.exe", "levels 2.lv", "a..b"})
    EXPECT_TRUE(IsPlainServiceFileName(good)) << good;
  for (const char* bad : {"", "..", "...", "..a", ".bashrc", "a/b", "a\\b", "C:x.exe",
                          "/etc/passwd", "a\nb", "a\x7F"})
    EXPECT_FALSE(IsPlainServiceFileName(bad)) << bad;
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // SHA-256 works on blocks of 64 bytes: 1000 bytes are 15 full blocks and 40 bytes over, so this
  // case carries the state from block to block.
  EXPECT_EQ(Sha256Hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

}  // namespace
