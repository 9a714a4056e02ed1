/*
 * Computes Delphi-style rounding, truncation, division and random numbers on top of C++
 * arithmetic. The conversions to int64 check the range before casting, because an out-of-range
 * cast is undefined. The random functions share one seed behind g_randomLock, so one sequence
 * serves all threads.
 */
#include "platform/delphi.h"

#include <chrono>
#include <cmath>
#include <mutex>

namespace plat {

namespace {

// Doubles at or beyond 2^63 do not fit in int64.
constexpr double kTwo63 = 9223372036854775808.0;

void CheckInt64Range(double x) {
  if (std::isnan(x) || x >= kTwo63 || x < -kTwo63) RaiseRangeError();
}

std::mutex g_randomLock;
uint32_t g_randSeed = 0;

// Delphi's generator step.
uint32_t NextSeed() {
  // The caller must hold g_randomLock; the product wraps modulo 2^32.
  g_randSeed = g_randSeed * 134775813u + 1u;
  return g_randSeed;
}

}  // namespace

void RaiseRangeError() { throw ERangeError("Range check error"); }

int64_t Round(double x) {
  // Explicit ties-to-even, independent of the FPU rounding mode. x - floor(x) is exact.
  if (std::isnan(x)) RaiseRangeError();
  const double f = std::floor(x);
  const double diff = x - f;
  double r = f;
  // Round(-2.5): floor is -3, the difference is 0.5 and -3 is odd, so the result is -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
  CheckInt64Range(r);
  return static_cast<int64_t>(r);
}

int64_t Trunc(double x) {
  const double t = std::trunc(x);
  CheckInt64Range(t);
  return static_cast<int64_t>(t);
}

double Frac(double x) { return x - std::trunc(x); }

int32_t Div(int32_t a, int32_t b) {
  if (b == 0) throw EDivByZero("Division by zero");
  return Wrap32(static_cast<int64_t>(a) / b);  // MinInt div -1 wraps instead of trapping
}

int32_t Mod(int32_t a, int32_t b) {
  if (b == 0) throw EDivByZero("Division by zero");
  // In 64 bits MinInt mod -1 gives 0 instead of trapping.
  return static_cast<int32_t>(static_cast<int64_t>(a) % b);
}

int32_t Random(int32_t n) {
  std::lock_guard<std::mutex> lock(g_randomLock);
  // The seed advances even for n <= 0. From seed 0, Random(100) gives 0 and then 3: 134775814 *
  // 100 / 2^32 is 3.1.
  const uint32_t s = NextSeed();
  if (n <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(s) * static_cast<uint64_t>(n)) >> 32);
}

double RandomFloat() {
  std::lock_guard<std::mutex> lock(g_randomLock);
  return static_cast<double>(NextSeed()) / 4294967296.0;
}

void Randomize(uint32_t seed) {
  std::lock_guard<std::mutex> lock(g_randomLock);
  g_randSeed = seed;
}

void RandomizeFromClock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  Randomize(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

uint32_t RandSeed() {
  std::lock_guard<std::mutex> lock(g_randomLock);
  return g_randSeed;
}

}  // namespace plat
