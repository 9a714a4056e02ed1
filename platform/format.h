// The checked formatter of the system's Format patterns (%S %s %D %d %x %X %f %u %e %g %n %m
// %p %%, with "-" left alignment, width, ".precision", "*" taken from the args and "index:").
// Arguments are a typed list, so a pattern from content can never read what was not passed:
// a mismatched or missing argument raises EConvertError with Delphi's message
// ("Format '%S' invalid or incompatible with argument"). Strings are bytes (Windows-1251);
// nothing here hands a content string to printf.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/exception.h"

namespace plat {

class FormatArg {
 public:
  FormatArg(int v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(long long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(short v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned short v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(signed char v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned char v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(float v) : value_(static_cast<double>(v)) {}
  FormatArg(const char* v) : value_(std::string_view(v ? v : "")) {}
  FormatArg(const std::string& v) : value_(std::string_view(v)) {}
  FormatArg(std::string_view v) : value_(v) {}
  FormatArg(char v) : value_(v) {}
  FormatArg(bool v) = delete;  // Delphi's Format has no boolean conversion

  bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
  bool IsFloat() const { return std::holds_alternative<double>(value_); }
  bool IsString() const {
    return std::holds_alternative<std::string_view>(value_) || std::holds_alternative<char>(value_);
  }
  int64_t Integer() const { return std::get<int64_t>(value_); }
  double Float() const { return std::get<double>(value_); }
  std::string_view String() const {
    if (const char* c = std::get_if<char>(&value_)) return std::string_view(c, 1);
    return std::get<std::string_view>(value_);
  }

 private:
  std::variant<int64_t, double, std::string_view, char> value_;
};

// Format(pattern, {args...}). Raises EConvertError on a bad pattern or argument. The args
// refer to the caller's strings, which live until the end of the full expression.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
// The same over a list built at run time (scripts that collect their arguments).
std::string Format(std::string_view pattern, std::span<const FormatArg> args);

// Delphi's IntToStr / IntToHex / FloatToStr-like helpers used next to Format.
std::string IntToStr(int64_t v);
std::string IntToHex(int64_t v, int digits);
// StrToInt: decimal or "$hex", optional sign, surrounding blanks refused; EConvertError
// "'%s' is not a valid integer value" on failure.
int32_t StrToInt(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);
bool TryStrToInt(std::string_view s, int32_t& out);

}  // namespace plat
