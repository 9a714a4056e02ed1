/*
 * Pins down the Delphi arithmetic that the platform layer reproduces: rounding, truncation,
 * integer division, the random generator, checked narrowing and wrapping. Conversions that do not
 * fit either raise a Delphi-style exception or wrap, depending on the function called. The
 * generator keeps one seed between calls, so tests of its sequence set the seed first.
 */
#include "platform/delphi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(DelphiRound, TiesGoToEvenAndOthersToNearest) {
  struct Case {
    double in;
    int64_t out;
  };
  // Adding 0.5 and cutting would break two of these: 0.49999999999999994 + 0.5 rounds up to 1.0,
  // and 4503599627370497 + 0.5 rounds to the next even integer.
  const Case cases[] = {
      {0.5, 0},   {1.5, 2},   {2.5, 2},   {3.5, 4},   {-0.5, 0},  {-1.5, -2}, {-2.5, -2},
      {0.49999999999999994, 0}, {2.4999, 2}, {2.5001, 3}, {-2.5001, -3}, {1e15 + 0.5, 1000000000000000},
      {4503599627370497.0, 4503599627370497}, {-7.0, -7}, {0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::Round(c.in), c.out) << c.in;
}

TEST(DelphiRound, NanAndOutOfRangeRaiseRangeError) {
  EXPECT_THROW(plat::Round(std::nan("")), plat::ERangeError);
  EXPECT_THROW(plat::Round(1e19), plat::ERangeError);
  EXPECT_THROW(plat::Trunc(-1e19), plat::ERangeError);
  EXPECT_THROW(plat::Trunc(std::numeric_limits<double>::infinity()), plat::ERangeError);
}

TEST(DelphiTrunc, TowardZero) {
  EXPECT_EQ(plat::Trunc(2.9), 2);
  EXPECT_EQ(plat::Trunc(-2.9), -2);
  EXPECT_DOUBLE_EQ(plat::Frac(-2.75), -0.75);
}

TEST(DelphiDivMod, QuotientTowardZeroRemainderKeepsDividendSign) {
  struct Case {
    int32_t a, b, q, r;
  };
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(plat::Div(c.a, c.b), c.q);
    EXPECT_EQ(plat::Mod(c.a, c.b), c.r);
  }
  EXPECT_THROW(plat::Div(1, 0), plat::EDivByZero);
  EXPECT_THROW(plat::Mod(1, 0), plat::EDivByZero);
  // The true quotient, 2147483648, does not fit and wraps back to the minimum. The plain C++
  // division is undefined for this pair, so it needs its own handling.
  EXPECT_EQ(plat::Div(std::numeric_limits<int32_t>::min(), -1), std::numeric_limits<int32_t>::min());
}

TEST(DelphiRandom, FollowsTheLinearCongruentialGenerator) {
  plat::Randomize(0);
  // Seed 0 -> 1 -> 134775814 -> ...; Random(n) = seed * n >> 32.
  EXPECT_EQ(plat::Random(100), 0);
  EXPECT_EQ(plat::RandSeed(), 1u);
  // The seed advances before it is scaled: 134775814 * 1000 / 2^32 is 31.38, so the result is 31.
  EXPECT_EQ(plat::Random(1000), static_cast<int32_t>((uint64_t{134775814} * 1000) >> 32));
  EXPECT_EQ(plat::RandSeed(), 134775814u);
  // Unsigned 32-bit wrap of the seed.
  plat::Randomize(0xFFFFFFFFu);
  plat::Random(10);
  EXPECT_EQ(plat::RandSeed(), static_cast<uint32_t>(0xFFFFFFFFu * 134775813u + 1u));
}

TEST(DelphiRandom, SameSeedSameSequenceAndRangeHolds) {
  plat::Randomize(12345);
  std::vector<int32_t> a;
  for (int i = 0; i < 1000; ++i) a.push_back(plat::Random(37));
  plat::Randomize(12345);
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = plat::Random(37);
    EXPECT_EQ(v, a[static_cast<size_t>(i)]);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 37);
  }
  // A zero or negative range yields 0 instead of an error.
  for (int32_t n : {0, -5, std::numeric_limits<int32_t>::min()}) EXPECT_EQ(plat::Random(n), 0);
  for (int i = 0; i < 1000; ++i) {
    const double f = plat::RandomFloat();
    EXPECT_GE(f, 0.0);
    EXPECT_LT(f, 1.0);
  }
}

TEST(DelphiNarrow, RaisesRangeErrorOutsideTheTarget) {
  EXPECT_EQ(plat::CheckedNarrow<uint8_t>(255), 255);
  EXPECT_THROW(plat::CheckedNarrow<uint8_t>(256), plat::ERangeError);
  EXPECT_THROW(plat::CheckedNarrow<uint8_t>(-1), plat::ERangeError);
  EXPECT_EQ(plat::CheckedNarrow<int16_t>(-32768), -32768);
  EXPECT_THROW(plat::CheckedNarrow<int16_t>(32768), plat::ERangeError);
  EXPECT_THROW(plat::CheckedNarrow<int32_t>(int64_t{1} << 31), plat::ERangeError);
  // The value is checked before conversion; a plain cast would turn -1 into 4294967295.
  EXPECT_THROW(plat::CheckedNarrow<uint32_t>(int64_t{-1}), plat::ERangeError);
  // The fraction is dropped before the range check, so anything below 2147483648.0 still fits.
  EXPECT_EQ(plat::CheckedNarrow<int32_t>(2147483647.9), 2147483647);
  EXPECT_THROW(plat::CheckedNarrow<int32_t>(2147483648.0), plat::ERangeError);
  EXPECT_THROW(plat::CheckedNarrow<int32_t>(std::nan("")), plat::ERangeError);
  try {
    plat::CheckedNarrow<uint8_t>(300);
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.ClassName(), "ERangeError");
    EXPECT_EQ(e.Message(), "Range check error");
  }
}

TEST(DelphiWrap, CutsTo32BitsTwosComplement) {
  EXPECT_EQ(plat::Wrap32(int64_t{2147483647} + 1), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(plat::Wrap32(int64_t{-2147483648LL} - 1), 2147483647);
  EXPECT_EQ(plat::Wrap32(int64_t{0x1'2345'6789}), 0x23456789);
  EXPECT_EQ(plat::Wrap32(-1), -1);
  EXPECT_EQ(plat::Wrap16(65535), -1);
  // The 8-bit result is unsigned, while the 16-bit one above is signed: 65535 becomes -1 there,
  // and -1 becomes 255 here.
  EXPECT_EQ(plat::Wrap8(-1), 255);
}

}  // namespace
