// File helpers of the internet library: opening a file or page with the desktop's handler,
// the temporary folder, the check that a name from the service is a plain file name, and
// the SHA-256 digest that downloaded files are verified with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Opens a path or URL with its default handler, without waiting; false when it cannot start.
bool RunProgram(const std::string& path);
// The system's temporary folder, with a trailing "/".
std::string GetTempDir();
// A file name from the service or the update list: no folder separator, no drive, not made
// of dots only, no control characters.
bool IsPlainServiceFileName(std::string_view name);
// Lower-case hexadecimal SHA-256 of a file's bytes; "" when it cannot be read.
std::string FileSha256(const std::string& path);
std::string Sha256Hex(std::string_view data);
