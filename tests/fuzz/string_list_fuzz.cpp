// Line splitting and comma text from outside input: no crash, and joining the lines again
// splits back into the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp1251.h"
#include "platform/string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::TStringList a;
  a.SetText(text);
  plat::TStringList b;
  b.SetText(a.Text());
  if (b.Count() != a.Count()) std::abort();
  for (int32_t i = 0; i < a.Count(); ++i)
    if (a[i] != b[i]) std::abort();

  plat::TStringList c;
  c.SetCommaText(text);
  plat::TStringList d;
  d.SetCommaText(c.CommaText());
  if (d.CommaText() != c.CommaText()) std::abort();

  // Conversions at the boundary never fail.
  const std::string back = plat::FromUtf8(plat::ToUtf8(text));
  if (back.size() != text.size()) std::abort();
  (void)plat::FromUtf8(text);
  return 0;
}
