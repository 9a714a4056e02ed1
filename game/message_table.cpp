#include "game/message_table.h"

#include <array>

#include "platform/format.h"

namespace {

struct Entry {
  const char* caption;
  const char* text;
};

constexpr std::array<Entry, kMessageCount> kMessages{{
    {"File error", "The archive %S is missing or cannot be read. Please reinstall the game."},
    {"Error", "An unexpected error occurred."},
    {"Interface error", "The menus could not be built from the interface definitions (%S)."},
    {"Level error", "The level set %S is damaged and cannot be played."},
    {"Help", "The help file could not be opened: %S"},
    {"Error", "An unexpected error occurred."},
    {"Error", "An unexpected error occurred."},
    {"Memory", "The game needs at least 15 MB of memory."},
    {"Processor", "The processor is slower than the game expects; it may run unevenly."},
    {"Error", "An unexpected error occurred."},
    {"Screen", "The game needs a screen of at least 800 x 600 pixels."},
    {"Colours", "The game needs a display with at least 16 bits of colour."},
    {"Error", "An unexpected error occurred."},
    {"Display", "No display driver could be found."},
    {"Display", "The display driver is too old."},
    {"Sound", "The sound driver is old; sound effects may be unreliable."},
    {"Sound", "The sound driver is old; sound effects may be unreliable."},
    {"Error", "An unexpected error occurred."},
    {"Error", "An unexpected error occurred."},
    {"Input", "No input driver could be found."},
    {"Input", "The input driver is too old."},
    {"Sound", "No sound driver could be found."},
    {"Sound", "The sound driver is too old."},
    {"Start-up", "The game was started twice in one run."},
    {"Settings", "The settings group of the main archive is missing."},
    {"Classes", "The object class lists of the main archive could not be read."},
    {"Classes", "The object class lists of the level set could not be read."},
    {"Level set", "The display of the level set could not be built."},
    {"Display", "The display could not be started at 800 x 600 with 16-bit colour."},
    {"Level set", "The class archive %S of the level set is missing."},
}};

}  // namespace

std::string MessageCaption(int32_t number) {
  if (number < 0 || number >= kMessageCount) return "Message";
  return kMessages[static_cast<size_t>(number)].caption;
}

std::string MessageText(int32_t number) {
  if (number < 0 || number >= kMessageCount) return "Error";
  return kMessages[static_cast<size_t>(number)].text;
}

std::string FormatMessageText(int32_t number, const std::string& insert) {
  if (number < 0 || number >= kMessageCount) return "Error";
  try {
    return plat::Format(MessageText(number), {insert});
  } catch (const plat::Exception&) {
    return "Error";
  }
}
