/*
 * Builds and frees length-prefixed wide strings and converts them to and from the program's text.
 * The pointer handed out lies just past the prefix inside one heap block, so allocation, length
 * lookup and freeing must agree on that offset. The conversion helpers rest on these primitives.
 */
#include "shared/com_string.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp1251.h"
#include "platform/exception.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* PrefixOf(const BSTR s) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - kPrefix);
}

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t len) {
  // The byte length must fit the 32-bit prefix.
  if (len > (UINT32_MAX - kPrefix - sizeof(char16_t)) / sizeof(char16_t)) return nullptr;
  const size_t bytes = static_cast<size_t>(len) * sizeof(char16_t);
  // Three characters take 4 + 6 + 2 = 12 bytes; the prefix then holds 6, leaving out the
  // terminator.
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(char16_t)));
  if (!block) return nullptr;
  const uint32_t byteLength = static_cast<uint32_t>(bytes);
  std::memcpy(block, &byteLength, kPrefix);
  BSTR s = reinterpret_cast<BSTR>(block + kPrefix);
  if (text)
    std::memcpy(s, text, bytes);
  else
    std::memset(s, 0, bytes);
  s[len] = u'\0';
  return s;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  uint32_t len = 0;
  while (text[len] != u'\0') ++len;
  return SysAllocStringLen(text, len);
}

void SysFreeString(BSTR s) {
  if (s) std::free(reinterpret_cast<char*>(s) - kPrefix);
}

uint32_t SysStringLen(const BSTR s) {
  if (!s) return 0;
  uint32_t byteLength = 0;
  std::memcpy(&byteLength, PrefixOf(s), kPrefix);
  return byteLength / static_cast<uint32_t>(sizeof(char16_t));
}

BSTR BstrFromText(std::string_view cp1251) {
  const std::u16string wide = plat::ToUtf16(cp1251);
  BSTR s = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
  if (!s) throw plat::Exception("Out of memory");
  return s;
}

// The length comes from the prefix, so zero characters inside the text do not end it.
std::string TextFromBstr(const BSTR s) {
  if (!s) return {};
  return plat::FromUtf16(std::u16string_view(s, SysStringLen(s)));
}

void AssignBstr(BSTR& target, std::string_view cp1251) {
  // The copy is made first: if it throws, the target keeps its old text.
  BSTR fresh = BstrFromText(cp1251);
  SysFreeString(target);
  target = fresh;
}

void FreeBstr(BSTR& target) {
  SysFreeString(target);
  target = nullptr;
}
