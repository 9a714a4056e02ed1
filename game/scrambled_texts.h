// Texts the program keeps scrambled with the engine's chain code (EncodeText); DecodeText
// gives them back. To change one, store EncodeText of the new text.
#pragma once

#include <array>
#include <string_view>

namespace scrambled {
extern const std::string_view kMainArchiveName;
extern const std::string_view kSaveArchiveName;
extern const std::string_view kDefaultPlayerName;
extern const std::string_view kStartLevelSwitch;
// The numbered messages of fatal errors: caption and text of each of 0..29.
extern const std::array<std::string_view, 30> kMessageCaptions;
extern const std::array<std::string_view, 30> kMessageTexts;
}  // namespace scrambled
