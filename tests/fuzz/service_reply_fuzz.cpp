// The service scripts' replies from outside input: the result-line parser never crashes, a
// successful parse means the line opened with the marker and carried a number for the code,
// and the last-score reading takes only an exact integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internet/reply_parser.h"
#include "internet/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool ok = ParseHTTPResult(text);
  const THTTPResult& r = LastHTTPResult();
  if (ok && text.rfind("result code ", 0) != 0) std::abort();
  if (!ok && r.Code != -1) std::abort();
  if (text.empty() && (ok || r.Message != "No HTTP result found!")) std::abort();
  // The message is cut from the first line only.
  if (ok && r.Message.find_first_of("\r\n") != std::string::npos) std::abort();

  if (const auto v = StrToIntStrict(text)) {
    if (std::to_string(*v) != text && text.front() != '+' && text.front() != '-' &&
        text.front() != '0')
      std::abort();
  }
  (void)DeleteSpaces(text);
  (void)TrimSpaces(text);
  (void)UrlEncode(text);
  return 0;
}
