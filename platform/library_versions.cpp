/*
 * Reports library versions as four numbers, SDL's from the copy linked at run time and the sound
 * library's by parsing its version text.
 */
#include <SDL.h>

#include <cctype>
#include <string>

#include "platform/version.h"

namespace plat {

LibraryVersion ParseLibraryVersion(const std::string& text) {
  LibraryVersion v;
  int32_t* parts[] = {&v.major, &v.minor, &v.release, &v.build};
  size_t at = 0;
  for (int32_t* part : parts) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) break;
    int64_t n = 0;
    // The limit is tested before each digit, so a part stays at or below 999999 and fits int32_t:
    // "1234567.2" gives 123456, and the digit left over ends the parsing.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && n < 100000)
      n = n * 10 + (text[at++] - '0');
    *part = static_cast<int32_t>(n);
    if (at < text.size() && text[at] == '.') ++at;
    else break;
  }
  if (v.major < 0) return LibraryVersion{};
  // Parts a version leaves out count as 0.
  for (int32_t* part : parts)
    if (*part < 0) *part = 0;
  return v;
}

LibraryVersion VideoLibraryVersion() {
  SDL_version linked;
  SDL_GetVersion(&linked);
  return LibraryVersion{linked.major, linked.minor, linked.patch, 0};
}

LibraryVersion SoundLibraryVersion() { return ParseLibraryVersion(BuiltSoundLibraryVersion()); }

}  // namespace plat
