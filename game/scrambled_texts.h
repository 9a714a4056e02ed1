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
// The internet library's setup: the service host, the page opened when the library cannot
// be registered, and the local top list's values (folders, picture sizes and extensions).
extern const std::string_view kServiceHost;
extern const std::string_view kFallbackPage;
extern const std::string_view kTopListHtmlDir;
extern const std::string_view kTopListPictureDir;  // medals, ranks, templates, difficulties
extern const std::string_view kTopListMaxCount;
extern const std::string_view kTopListFileName;
extern const std::string_view kTopListPictureHeight;  // also the rank and medal widths
extern const std::string_view kTopListLevelWidth;
extern const std::string_view kTopListPictureExt;  // ranks, medals, difficulties
// The numbered messages of fatal errors: caption and text of each of 0..29.
extern const std::array<std::string_view, 30> kMessageCaptions;
extern const std::array<std::string_view, 30> kMessageTexts;
}  // namespace scrambled
