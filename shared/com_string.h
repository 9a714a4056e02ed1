// COM wide strings (the BSTR of the interface between the game and the internet library):
// UTF-16 text with a 32-bit byte-length prefix in front of the characters and a terminating
// zero character after them, allocated with the C heap so that either deliverable may free
// what the other allocated (both run on the one C library of the process). A null BSTR is
// the empty text. Conversions to and from the program's Windows-1251 text.
// Unit of the shared records; used by the game and by the internet library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using BSTR = char16_t*;

// Allocates a copy of `len` characters of `text` (zeros when text is null); nullptr when the
// heap is exhausted.
BSTR SysAllocStringLen(const char16_t* text, uint32_t len);
BSTR SysAllocString(const char16_t* text);  // up to the first zero character
void SysFreeString(BSTR s);                 // null is allowed
uint32_t SysStringLen(const BSTR s);        // characters; 0 for null

// Windows-1251 text <-> BSTR. BstrFromText raises plat::Exception when the heap is exhausted.
BSTR BstrFromText(std::string_view cp1251);
std::string TextFromBstr(const BSTR s);

// Frees `target` and puts a new copy of `cp1251` in its place.
void AssignBstr(BSTR& target, std::string_view cp1251);
// Frees `target` and leaves it null.
void FreeBstr(BSTR& target);
