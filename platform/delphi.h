// Delphi number semantics the program relies on: banker's rounding, truncation toward zero,
// div/mod of the original, the one seedable Random generator (Delphi's linear congruential
// generator, so runs are reproducible from a seed), checked narrowing that raises ERangeError,
// and explicit 32-bit wrap-around (signed overflow is undefined in C++, so it is computed in
// 64 bits and cut here).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/exception.h"

namespace plat {

// Round to nearest, ties to even (Round(2.5) = 2, Round(3.5) = 4, Round(-2.5) = -2).
// Raises ERangeError for NaN or values outside int64.
int64_t Round(double x);
// Toward zero. Raises ERangeError for NaN or values outside int64.
int64_t Trunc(double x);
// Delphi's Frac: x - Trunc(x) in double.
double Frac(double x);

// Integer div/mod: quotient toward zero, remainder with the dividend's sign. Division by zero
// raises EDivByZero.
int32_t Div(int32_t a, int32_t b);
int32_t Mod(int32_t a, int32_t b);

// The process-wide generator. Random(n) is 0..n-1 (0 for n <= 0).
int32_t Random(int32_t n);
double RandomFloat();  // [0, 1)
void Randomize(uint32_t seed);
// Seeds from the clock, as Delphi's Randomize without argument.
void RandomizeFromClock();
uint32_t RandSeed();

// Cut to 32 bits two's complement.
constexpr int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
constexpr int16_t Wrap16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}
constexpr uint8_t Wrap8(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v)); }

[[noreturn]] void RaiseRangeError();

// Narrowing that raises ERangeError ("Range check error") when the value does not fit.
template <class To, class From>
To CheckedNarrow(From v) {
  static_assert(std::is_arithmetic_v<To> && std::is_arithmetic_v<From>);
  if constexpr (std::is_integral_v<To> && std::is_integral_v<From>) {
    if (!std::in_range<To>(v)) RaiseRangeError();
    return static_cast<To>(v);
  } else if constexpr (std::is_integral_v<To>) {
    // Floating source: must be finite and inside To after truncation.
    if (!(v == v)) RaiseRangeError();
    const long double t = static_cast<long double>(v);
    if (t <= static_cast<long double>(std::numeric_limits<To>::min()) - 1.0L ||
        t >= static_cast<long double>(std::numeric_limits<To>::max()) + 1.0L)
      RaiseRangeError();
    return static_cast<To>(v);
  } else {
    return static_cast<To>(v);
  }
}

}  // namespace plat

namespace plat {
ZV_DECLARE_EXCEPTION(EDivByZero, Exception);
ZV_DECLARE_EXCEPTION(EInvalidOp, Exception);
}  // namespace plat
