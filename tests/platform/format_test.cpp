/*
 * Checks the Delphi-style Format function with a table of patterns and finished strings, then its
 * errors, and last the conversions between numbers and text. Arguments are given as a braced list
 * or as a span built at run time, and both ways raise EConvertError when they don't fit the
 * pattern.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::Format;

// For integers the precision is a minimum number of digits without the sign: %.3d turns -5 into
// -005, and %0.2D leaves 123 alone. A value that rounds to zero loses its minus, as -0.001 does
// with two decimals. An index also moves the position for what follows, so after %0:s a plain %s
// takes argument 1 and the result is b a b.
TEST(Format, PatternsOfTheSystem) {
  const std::string name = "Arc";
  struct Case {
    std::string got, want;
  };
  // Every Format call runs while the table is being built, so an unexpected exception ends the
  // test before the first comparison.
  const Case cases[] = {
      {Format("%S%S%D.%S", {"/res/PRNSCR/", name, 4512345, "bmp"}), "/res/PRNSCR/Arc4512345.bmp"},
      {Format("%s:%s", {"EFOpenError", "no file"}), "EFOpenError:no file"},
      {Format("%d", {-42}), "-42"},
      {Format("%0.2D", {5}), "05"},
      {Format("%0.2D", {123}), "123"},
      {Format("%.3d", {-5}), "-005"},
      {Format("%3d|%-3d|", {7, 7}), "  7|7  |"},
      {Format("%02d", {5}), " 5"},  // Delphi pads with blanks, there is no zero flag
      {Format("%-5s|%5s", {"ab", "cd"}), "ab   |   cd"},
      {Format("%.2s", {"abcdef"}), "ab"},
      {Format("%x %X %.4x", {255, 255, 10}), "FF FF 000A"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("%u", {-1}), "4294967295"},
      {Format("%8S", {"\\SOFTWARE"}), "\\SOFTWARE"},
      {Format("100%%", {}), "100%"},
      {Format("%f", {2.5}), "2.50"},
      {Format("%.1f", {0.25}), "0.3"},  // half away from zero on the decimal digits
      {Format("%.2f", {2.675}), "2.67"},  // stored as 2.67499...
      {Format("%.2f", {-0.001}), "0.00"},
      {Format("%.1f", {-0.25}), "-0.3"},
      {Format("%.2f", {9.999}), "10.00"},
      {Format("%.3f", {123456.0}), "123456.000"},
      {Format("%.2f", {0.0001234}), "0.00"},
      {Format("%.5f", {0.0001234}), "0.00012"},
      {Format("%.0f", {3.0}), "3"},
      {Format("%n", {1234567.891}), "1,234,567.89"},
      {Format("%e", {1.5}), "1.50000000000000E+000"},
      {Format("%g", {0.5}), "0.5"},
      {Format("%*d", {4, 1}), "   1"},
      {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
      {Format("%s", {'c'}), "c"},
      {Format("%d", {int64_t{1} << 40}), "1099511627776"},
      {Format("", {}), ""},
      {Format("\xCF\xF0\xE8 %S", {"\xE2\xE5\xF2"}), "\xCF\xF0\xE8 \xE2\xE5\xF2"},  // bytes pass as they are
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MismatchOrMissingArgumentRaisesConvertError) {
  // Each entry fails in its own way: wrong type, too few arguments, a pattern that ends before its
  // letter, an unknown letter, an index past the end, and a width taken from text.
  const char* const patterns[] = {"%d", "%s", "%f", "%D %D", "%", "%5", "%q", "%1:s", "%*d"};
  EXPECT_THROW(Format(patterns[0], {"text"}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[1], {5}), plat::EConvertError);
  // An integer is not converted for %f.
  EXPECT_THROW(Format(patterns[2], {5}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[3], {5}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[4], {5}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[5], {5}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[6], {5}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[7], {"only one"}), plat::EConvertError);
  EXPECT_THROW(Format(patterns[8], {"w", 1}), plat::EConvertError);
  try {
    Format("%d", {"x"});
    FAIL();
  } catch (const plat::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    EXPECT_STREQ(e.ClassName(), "EConvertError");
  }
}

TEST(Format, ArgumentsCollectedAtRunTime) {
  std::vector<plat::FormatArg> args;
  const std::string name = "Ball";
  args.emplace_back(name);
  args.emplace_back(3);
  EXPECT_EQ(Format("%S x%D", std::span<const plat::FormatArg>(args)), "Ball x3");
  // The second placeholder now has no argument left.
  args.pop_back();
  EXPECT_THROW(Format("%S x%D", std::span<const plat::FormatArg>(args)), plat::EConvertError);
}

TEST(Format, ContentPatternCannotAskForHugeWidths) {
  // The width comes from the pattern, so without a limit a few characters could demand nearly a
  // gigabyte of blanks.
  EXPECT_LE(Format("%999999999d", {1}).size(), 4096u);
}

TEST(StrToInt, DecimalAndHexAndRejects) {
  EXPECT_EQ(plat::StrToInt("419"), 419);
  EXPECT_EQ(plat::StrToInt("-12"), -12);
  EXPECT_EQ(plat::StrToInt("$FF"), 255);
  // Hexadecimal may fill all 32 bits and so become negative, while the decimal 2147483648, one
  // past the largest int, is refused.
  EXPECT_EQ(plat::StrToInt("$FFFFFFFF"), -1);
  EXPECT_EQ(plat::StrToInt("2147483647"), 2147483647);
  EXPECT_THROW(plat::StrToInt("2147483648"), plat::EConvertError);
  EXPECT_THROW(plat::StrToInt(""), plat::EConvertError);
  // The whole text must be a number; blanks before it or letters after it are not skipped.
  EXPECT_THROW(plat::StrToInt(" 1"), plat::EConvertError);
  EXPECT_THROW(plat::StrToInt("1x"), plat::EConvertError);
  EXPECT_EQ(plat::StrToIntDef("abc", 100), 100);
  EXPECT_EQ(plat::IntToStr(-7), "-7");
  EXPECT_EQ(plat::IntToHex(255, 4), "00FF");
}

}  // namespace
