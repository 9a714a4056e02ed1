// File helpers of the internet library: opening a file or page with the desktop's handler,
// the temporary folder and the per-user download folder, the check that a name from the
// service is a plain file name, and the SHA-256 digest that downloaded files are verified with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Opens a path or URL with its default handler, without waiting; false when it cannot start.
bool RunProgram(const std::string& path);
// The system's temporary folder, with a trailing "/".
std::string GetTempDir();
// The default download folder: the user's own cache folder ($XDG_CACHE_HOME, else
// ~/.cache) with "Telvanet3/", so no other user can plant files or links in it. Windows-1251
// text with a trailing "/".
std::string DefaultDownloadDir();
// The longest file name the file system takes, in bytes of its UTF-8 form.
inline constexpr size_t kMaxFileNameBytes = 255;
// A file name from the service or the update list (Windows-1251): no folder separator, no
// drive, no control characters, not hidden (no leading dot, which also rules out "." and
// ".."), and short enough for the file system.
bool IsPlainServiceFileName(std::string_view name);
// Lower-case hexadecimal SHA-256 of a file's bytes; "" when it cannot be read.
std::string FileSha256(const std::string& path);
std::string Sha256Hex(std::string_view data);
