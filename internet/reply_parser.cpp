#include "internet/reply_parser.h"

#include "internet/strings.h"

namespace {

constexpr std::string_view kMarker = "result code ";

}  // namespace

THTTPResult& LastHTTPResult() {
  static THTTPResult result;
  return result;
}

void ResetHTTPResult() { LastHTTPResult() = THTTPResult{}; }

bool ParseHTTPResult(std::string_view reply) {
  THTTPResult& r = LastHTTPResult();
  ResetHTTPResult();
  if (reply.empty()) {
    r.Message = "No HTTP result found!";
    return false;
  }
  std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
  // The marker must open the line: one found further in would leave the code and value
  // cut from arbitrary text, and a reply that does not parse must never pass as success.
  if (line.substr(0, kMarker.size()) != kMarker) return false;
  line.remove_prefix(kMarker.size());

  const size_t codeEnd = line.find(' ');
  const std::string codeText = codeEnd == std::string_view::npos ? "" : DeleteSpaces(line.substr(0, codeEnd));
  const std::string_view rest = codeEnd == std::string_view::npos ? std::string_view{} : line.substr(codeEnd + 1);
  const size_t valueEnd = rest.find(' ');
  const std::string valueText = valueEnd == std::string_view::npos ? "" : DeleteSpaces(rest.substr(0, valueEnd));

  if (!valueText.empty() && valueText[0] >= '0' && valueText[0] <= '9')
    if (const auto v = StrToIntStrict(valueText)) r.Value = *v;
  const auto code = StrToIntStrict(codeText);
  if (!code) return false;
  r.Code = *code;
  r.Message = valueEnd == std::string_view::npos ? "" : TrimSpaces(rest.substr(valueEnd + 1));
  return true;
}
