// Text helpers of the internet library, on 8-bit (Windows-1251) text: blank trimming, list
// splitting, replacements, strict integer reading and the URL encoding of query values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {
class TStringList;
}

// Leading and trailing blanks and control characters go, inner runs of blanks become one.
std::string TrimSpaces(std::string_view s);
// TrimSpaces, then every remaining blank removed.
std::string DeleteSpaces(std::string_view s);
// Empty stays empty; otherwise a trailing backslash is added unless there is one.
std::string IncludeBackslash(std::string_view s);
// Replaces occurrences until none is left. A replacement that holds `find` itself would
// never end that way, so it is then replaced in one left-to-right pass.
std::string ReplaceStr(std::string_view s, std::string_view find, std::string_view replacement);
std::string ReplaceChar(std::string_view s, char a, char b);
// Parts before each delimiter (empty ones too) and a non-empty rest; answers the count.
int32_t SplitStr(std::string_view s, plat::TStringList& list, std::string_view delimiter);

// A decimal int32 with an optional sign and nothing else (no blanks, no line break).
std::optional<int32_t> StrToIntStrict(std::string_view s);
// Percent-encoding of a query value: every byte except letters, digits and "-._~" becomes
// %XX, so a blank is "%20" and "&" or "=" cannot start another parameter.
std::string UrlEncode(std::string_view s);
