/*
 * Checks conversion between code page 1251 and UTF-8 or UTF-16, and the case mapping and
 * comparison built on that code page. Tables of known texts fix the values, and a sweep over the
 * byte values shows that nothing is lost on the way there and back. Whatever has no counterpart
 * becomes a question mark.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1251, KnownBytesToUtf8) {
  struct Case {
    const char* cp1251;
    const char* utf8;
  };
  const Case cases[] = {
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"\xA8\xB8", "Ёё"},
      {"\x80\x88\xB9", "Ђ€№"},
      {"\x85\x96\x97", "…–—"},
      {"plain", "plain"},
      {"\xC0\xDF\xE0\xFF", "АЯая"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(plat::FromUtf8(c.utf8), c.cp1251);
  }
}

TEST(Cp1251, EveryAssignedByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    // Built with an explicit length so that byte 0 is tested as a character too.
    const std::string one(1, static_cast<char>(b));
    if (b == 0x98) {
      EXPECT_EQ(plat::FromUtf8(plat::ToUtf8(one)), "?");  // unassigned in the code page
      continue;
    }
    EXPECT_EQ(plat::FromUtf8(plat::ToUtf8(one)), one) << b;
    EXPECT_EQ(plat::FromUtf16(plat::ToUtf16(one)), one) << b;
  }
}

TEST(Cp1251, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1251;
  };
  // Malformed input gives one mark per bad byte, as the three for the surrogate show, while a
  // well-formed character gives one mark however many bytes it takes.
  const Case cases[] = {
      {"日本", "??"},
      {"a\xF0\x9F\x98\x80z", "a?z"},  // emoji
      {"\xC3", "?"},                  // truncated
      {"\xC0\xAF", "??"},             // overlong
      {"\xED\xA0\x80", "???"},        // surrogate
      {"\xFF", "?"},
      {"ü", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::FromUtf8(c.utf8), c.cp1251) << c.utf8;
  // The surrogate pair is two UTF-16 units but one character, hence one mark.
  EXPECT_EQ(plat::FromUtf16(u"a\U0001F600b"), "a?b");
}

TEST(Cp1251, CaseMappingCoversCyrillic) {
  EXPECT_EQ(plat::AnsiUpperCase("\xE0\xFF\xB8z"), "\xC0\xDF\xA8Z");  // а я ё z
  EXPECT_EQ(plat::AnsiLowerCase("\xC0\xDF\xA8Z"), "\xE0\xFF\xB8z");
  EXPECT_TRUE(plat::SameText("\xCF\xF0\xE8\xE2\xE5\xF2", "\xEF\xD0\xC8\xC2\xC5\xD2"));
  EXPECT_FALSE(plat::SameText("abc", "abd"));
  EXPECT_LT(plat::AnsiCompareText("abc", "ABD"), 0);
  EXPECT_EQ(plat::AnsiCompareText("ABC", "abc"), 0);
  EXPECT_GT(plat::AnsiCompareText("abcd", "ABC"), 0);
}

}  // namespace
