/*
 * Builds text from a pattern and a typed argument list, and converts integers to and from text.
 * The span form of Format makes one pass over the pattern: plain characters are copied, and each
 * specifier is parsed, fetches its argument, is turned into a piece by one of the local converters
 * and is then padded. The parse position and the index of the next argument are locals shared by
 * its lambdas, so nothing carries over between calls. A bad specifier or argument raises
 * EConvertError and the text built so far is lost. IntToStr and IntToHex reuse the same digit
 * converters.
 */
#include "platform/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace plat {

namespace {

// The message quotes the whole pattern, not just the specifier that failed.
[[noreturn]] void Invalid(std::string_view pattern) {
  throw EConvertError("Format '" + std::string(pattern) + "' invalid or incompatible with argument");
}

[[noreturn]] void Missing(std::string_view pattern) {
  throw EConvertError("No argument for format '" + std::string(pattern) + "'");
}

// Width counts bytes and is only a minimum: longer text passes uncut, and a width of 0 adds
// nothing.
std::string Pad(std::string s, int width, bool left) {
  if (width > 0 && static_cast<int>(s.size()) < width) {
    const std::string fill(static_cast<size_t>(width) - s.size(), ' ');
    s = left ? s + fill : fill + s;
  }
  return s;
}

std::string Decimal(int64_t v, int prec) {
  const bool neg = v < 0;
  // Magnitude in unsigned space so INT64_MIN is fine.
  uint64_t m = neg ? (~static_cast<uint64_t>(v) + 1u) : static_cast<uint64_t>(v);
  std::string digits;
  // The body runs at least once, so 0 gives "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + m % 10));
    m /= 10;
  } while (m);
  // Precision is a minimum digit count that leaves out the sign: -5 with precision 3 gives "-005".
  if (prec > 0 && static_cast<int>(digits.size()) < prec)
    digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

// Values of 32-bit range print as the 32-bit pattern (Format of an Integer); wider ones as 64.
uint64_t AsUnsigned(int64_t v) {
  // -1 becomes FFFFFFFF here, while a value below the 32-bit minimum keeps all 64 bits.
  if (v >= std::numeric_limits<int32_t>::min() && v < 0)
    return static_cast<uint32_t>(static_cast<int32_t>(v));
  return static_cast<uint64_t>(v);
}

// Takes four bits at a time from the low end, putting each digit in front; prec only adds zeros,
// so 255 with prec 4 gives "00FF".
std::string Hex(uint64_t m, int prec) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[m & 15]);
    m >>= 4;
  } while (m);
  if (prec > 0 && static_cast<int>(digits.size()) < prec)
    digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
  return digits;
}

// Fixed notation rounded as the original rounds decimals: from the value's 17 significant
// digits, half away from zero (0.25 -> "0.3", while 2.675, stored as 2.67499..., -> "2.67").
// Only our own number formats reach snprintf; no content text does.
std::string Fixed(double v, int prec) {
  // Scientific and General also send their non-finite values here, so the spelling is the same for
  // every float type.
  if (!std::isfinite(v)) return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
  if (prec > 18) prec = 18;
  char buf[64];
  if (std::fabs(v) >= 1e18) {
    std::snprintf(buf, sizeof buf, "%.*E", 14, v);  // as the original falls back to scientific
    return buf;
  }
  // One digit before the point and 16 after make the 17 significant digits; the sign is left out
  // and put back at the end.
  std::snprintf(buf, sizeof buf, "%.16e", std::fabs(v));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
  const int intDigits = exp10 + 1;  // digits before the point
  // Work on a digit string with room in front for a carry.
  std::string all;
  int point;
  if (intDigits > 0) {
    all = digits;
    point = intDigits;
    // Below 1e18 the integer part can have 18 digits, one more than was printed, so a zero fills
    // the last place.
    if (static_cast<int>(all.size()) < point) all.append(static_cast<size_t>(point) - all.size(), '0');
  } else {
    // Zeros between the point and the first significant digit are restored: 0.05 has exponent -2,
    // so intDigits is -1 and one zero goes in front of the 5.
    all.assign(static_cast<size_t>(-intDigits), '0');
    all += digits;
    point = 0;
  }
  // A leading zero takes the carry of a rounding such as 9.99 -> 10.0.
  all = '0' + all;
  ++point;
  // Number of characters to keep; the one at this index decides the rounding. For 9.99 with prec
  // 1, "0999..." has point 2 and keep 3, so the third 9 rounds up and "099" carries to "100", read
  // as "10.0".
  const int keep = point + prec;
  if (keep < static_cast<int>(all.size())) {
    const bool up = all[static_cast<size_t>(keep)] >= '5';
    all.resize(static_cast<size_t>(keep));
    for (int k = keep - 1; up && k >= 0; --k) {
      if (all[static_cast<size_t>(k)] == '9') {
        all[static_cast<size_t>(k)] = '0';
      } else {
        ++all[static_cast<size_t>(k)];
        break;
      }
    }
  } else {
    all.append(static_cast<size_t>(keep) - all.size(), '0');
  }
  std::string intPart = all.substr(0, static_cast<size_t>(point));
  const std::string fracPart = all.substr(static_cast<size_t>(point));
  // Drops the spare carry zero when it was not used, but leaves one "0" for values below 1.
  const size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  // A negative value that rounds to nothing loses its sign: -0.001 with two decimals gives "0.00".
  const bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  std::string out = (v < 0 && !zero) ? "-" : "";
  out += intPart;
  if (prec > 0) out += "." + fracPart;
  return out;
}

// Delphi's exponent has a sign and at least three digits: 1.5E+000.
std::string FixExponent(std::string s) {
  const auto e = s.find_first_of("Ee");
  // %G writes small plain numbers without an exponent; those pass unchanged.
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e + 1);
  size_t i = e + 1;
  char sign = '+';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++];
  const std::string exp = s.substr(i);
  mant += sign;
  if (exp.size() < 3) mant.append(3 - exp.size(), '0');
  mant += exp;
  return mant;
}

std::string Scientific(double v, int prec) {
  if (!std::isfinite(v)) return Fixed(v, 0);
  // Here prec counts significant digits, so one fewer goes after the point below; absent, 0 or
  // above 18 means 15.
  if (prec <= 0 || prec > 18) prec = 15;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", prec - 1, v);
  return FixExponent(buf);
}

std::string General(double v, int prec) {
  if (!std::isfinite(v)) return Fixed(v, 0);
  if (prec <= 0 || prec > 18) prec = 15;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", prec, v);
  return FixExponent(buf);
}

// Groups from the right, with the sign and fraction set aside so that neither is counted:
// "-1234567.89" gives "-1,234,567.89".
std::string Thousands(const std::string& fixed) {
  const size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
  size_t dot = fixed.find('.');
  if (dot == std::string::npos) dot = fixed.size();
  std::string out = fixed.substr(dot);
  std::string intPart = fixed.substr(start, dot - start);
  int n = 0;
  for (size_t i = intPart.size(); i-- > 0;) {
    if (n && n % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), intPart[i]);
    ++n;
  }
  return fixed.substr(0, start) + out;
}

}  // namespace

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
  return Format(pattern, std::span<const FormatArg>(args.begin(), args.size()));
}

std::string Format(std::string_view pattern, std::span<const FormatArg> args) {
  const FormatArg* argv = args.data();
  const size_t argc = args.size();
  // Index of the next argument; an "index:" prefix moves it, and later specifiers go on from
  // there. Arguments left over are ignored.
  size_t next = 0;
  std::string out;
  size_t i = 0;
  const size_t n = pattern.size();

  auto takeArg = [&]() -> const FormatArg& {
    if (next >= argc) Missing(pattern);
    return argv[next++];
  };
  // Reads a width or precision at i. A "*" uses up an argument before the value itself is taken,
  // so "%*d" with 5 and 42 gives "   42"; a negative one counts as 0.
  auto readNumber = [&](int& value) -> bool {
    if (i < n && pattern[i] == '*') {
      ++i;
      const FormatArg& a = takeArg();
      if (!a.IsInteger()) Invalid(pattern);
      const int64_t v = a.Integer();
      value = v < 0 ? 0 : (v > 4096 ? 4096 : static_cast<int>(v));
      return true;
    }
    bool any = false;
    value = 0;
    while (i < n && pattern[i] >= '0' && pattern[i] <= '9') {
      // Stops growing before int can overflow, yet the loop still consumes every digit.
      if (value < 100000) value = value * 10 + (pattern[i] - '0');
      ++i;
      any = true;
    }
    if (value > 4096) value = 4096;  // a content pattern may not ask for gigabytes
    return any;
  };

  while (i < n) {
    const char c = pattern[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= n) Invalid(pattern);
    if (pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // [index ":"] ["-"] [width] ["." prec] type
    int width = 0, prec = -1;
    bool left = false;
    {
      // Leading digits may be an index or a width, known only at the ":"; without one, i goes back
      // and they are read again as the width. "%1:s %s" takes arguments 1 and 2.
      const size_t save = i;
      int idx = 0;
      bool digits = false;
      while (i < n && pattern[i] >= '0' && pattern[i] <= '9') {
        if (idx < 100000) idx = idx * 10 + (pattern[i] - '0');
        ++i;
        digits = true;
      }
      if (digits && i < n && pattern[i] == ':') {
        ++i;
        next = static_cast<size_t>(idx);
      } else {
        i = save;
      }
    }
    if (i < n && pattern[i] == '-') {
      left = true;
      ++i;
    }
    readNumber(width);
    if (i < n && pattern[i] == '.') {
      ++i;
      int p = 0;
      readNumber(p);
      // A "." with no digits after it means precision 0, unlike -1, which means none was given.
      prec = p;
    }
    if (i >= n) Invalid(pattern);
    const char type = static_cast<char>(pattern[i] | 0x20);  // letters are case-insensitive
    ++i;
    std::string piece;
    switch (type) {
      case 'd': {
        const FormatArg& a = takeArg();
        if (!a.IsInteger()) Invalid(pattern);
        piece = Decimal(a.Integer(), prec);
        break;
      }
      case 'u': {
        const FormatArg& a = takeArg();
        if (!a.IsInteger()) Invalid(pattern);
        const uint64_t u = AsUnsigned(a.Integer());
        // Decimal takes a signed number, so larger values are printed separately.
        piece = u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                    ? std::to_string(u)
                    : Decimal(static_cast<int64_t>(u), prec);
        break;
      }
      case 'x': {
        const FormatArg& a = takeArg();
        if (!a.IsInteger()) Invalid(pattern);
        piece = Hex(AsUnsigned(a.Integer()), prec);
        break;
      }
      case 'p': {
        const FormatArg& a = takeArg();
        if (!a.IsInteger()) Invalid(pattern);
        piece = Hex(AsUnsigned(a.Integer()), 8);
        break;
      }
      case 's': {
        const FormatArg& a = takeArg();
        if (!a.IsString()) Invalid(pattern);
        std::string_view s = a.String();
        // For strings precision is a maximum length in bytes: "%.3s" of "abcdef" gives "abc".
        if (prec >= 0 && static_cast<size_t>(prec) < s.size()) s = s.substr(0, static_cast<size_t>(prec));
        piece = std::string(s);
        break;
      }
      case 'f':
      case 'n':
      case 'm':
      case 'e':
      case 'g': {
        const FormatArg& a = takeArg();
        if (!a.IsFloat()) Invalid(pattern);
        const double v = a.Float();
        if (type == 'f') piece = Fixed(v, prec < 0 ? 2 : prec);
        else if (type == 'n') piece = Thousands(Fixed(v, prec < 0 ? 2 : prec));
        else if (type == 'm') piece = Thousands(Fixed(v, prec < 0 ? 2 : prec));
        else if (type == 'e') piece = Scientific(v, prec);
        else piece = General(v, prec);
        break;
      }
      default:
        Invalid(pattern);
    }
    out += Pad(std::move(piece), width, left);
  }
  return out;
}

std::string IntToStr(int64_t v) { return Decimal(v, 0); }

std::string IntToHex(int64_t v, int digits) { return Hex(AsUnsigned(v), digits); }

// Leaves out untouched on failure, and StrToInt and StrToIntDef both rely on its result. The sign
// comes before the hex prefix, so "-$10" is -16.
bool TryStrToInt(std::string_view s, int32_t& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Refuses empty text as well as a lone sign or prefix.
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + d;
    // Checked after every digit, so v cannot overflow 64 bits however long the text is.
    if (v > 0x1'0000'0000LL) return false;
  }
  if (neg) v = -v;
  if (hex) {
    // Hex texts name the 32-bit pattern ($FFFFFFFF = -1).
    if (v > 0xFFFFFFFFLL || v < -0xFFFFFFFFLL) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return true;
  }
  // The range is tested with the sign applied, so -2147483648 is accepted while 2147483648 is not.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view s) {
  int32_t v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v = 0;
  return TryStrToInt(s, v) ? v : def;
}

}  // namespace plat
