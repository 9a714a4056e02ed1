// The reply parser of the service scripts. The first line of a reply reads
// "result code <code> <value> <message>"; the parse fills the library's last server reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct THTTPResult {
  int32_t Code = -1;
  int32_t Value = -1;
  std::string Message = "Unkown Error";
};

// The library's last server reply (one per process).
THTTPResult& LastHTTPResult();
void ResetHTTPResult();
// True when the first line is a well-formed result line; false leaves the reset values,
// except a value read before the code turned out not to be a number.
bool ParseHTTPResult(std::string_view reply);
