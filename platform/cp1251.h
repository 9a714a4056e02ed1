// Windows-1251 <-> UTF-8 conversion for the boundaries (window titles, file names, fonts,
// the log, HTML pages). Program text is Windows-1251 bytes in std::string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Every byte maps; the one unassigned byte 0x98 becomes U+FFFD.
std::string ToUtf8(std::string_view cp1251);
// Code points without a Windows-1251 byte, and malformed UTF-8, become '?'.
std::string FromUtf8(std::string_view utf8);
// Unicode code point of one Windows-1251 byte (U+FFFD for the unassigned 0x98).
char32_t Cp1251ToUnicode(uint8_t byte);
// Windows-1251 byte of a code point, or -1 when it has none.
int UnicodeToCp1251(char32_t cp);
// UTF-16 for the COM boundary.
std::u16string ToUtf16(std::string_view cp1251);
std::string FromUtf16(std::u16string_view utf16);

// Case mapping of Windows-1251 text (Latin and Cyrillic letters), as AnsiUpperCase /
// AnsiLowerCase / AnsiCompareText of the original running under code page 1251.
char UpCase1251(char c);
char LowCase1251(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// <0, 0, >0 comparing case-insensitively.
int AnsiCompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

}  // namespace plat
