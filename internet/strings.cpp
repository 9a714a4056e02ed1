#include "internet/strings.h"

#include <limits>

#include "platform/string_list.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string TrimSpaces(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlankOrControl(s[b])) ++b;
  while (e > b && IsBlankOrControl(s[e - 1])) --e;
  std::string out;
  out.reserve(e - b);
  for (size_t i = b; i < e; ++i) {
    if (s[i] == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(s[i]);
  }
  return out;
}

std::string DeleteSpaces(std::string_view s) {
  std::string out;
  for (char c : TrimSpaces(s))
    if (c != ' ') out.push_back(c);
  return out;
}

std::string IncludeBackslash(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out.back() != '\\') out.push_back('\\');
  return out;
}

std::string ReplaceStr(std::string_view s, std::string_view find, std::string_view replacement) {
  std::string out(s);
  if (find.empty()) return out;
  if (replacement.find(find) != std::string_view::npos) {
    std::string r;
    size_t pos = 0;
    for (size_t hit; (hit = out.find(find, pos)) != std::string::npos; pos = hit + find.size()) {
      r.append(out, pos, hit - pos);
      r.append(replacement);
    }
    r.append(out, pos, std::string::npos);
    return r;
  }
  for (size_t hit; (hit = out.find(find)) != std::string::npos;) out.replace(hit, find.size(), replacement);
  return out;
}

std::string ReplaceChar(std::string_view s, char a, char b) {
  std::string out(s);
  for (char& c : out)
    if (c == a) c = b;
  return out;
}

int32_t SplitStr(std::string_view s, plat::TStringList& list, std::string_view delimiter) {
  list.Clear();
  if (s.empty()) return 0;
  if (delimiter.empty()) {
    list.Add(std::string(s));
    return 1;
  }
  size_t pos = 0;
  for (size_t hit; (hit = s.find(delimiter, pos)) != std::string_view::npos; pos = hit + delimiter.size())
    list.Add(std::string(s.substr(pos, hit - pos)));
  if (pos < s.size()) list.Add(std::string(s.substr(pos)));
  return list.Count();
}

std::optional<int32_t> StrToIntStrict(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return std::nullopt;
  return static_cast<int32_t>(v);
}

std::string UrlEncode(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}
