// The numbered messages of fatal start-up and level-set errors (0..29): a caption and a
// text with at most one %S insert each. Numbers above 29 give the caption "Message" and
// the text "Error".
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kMessageCount = 30;

std::string MessageCaption(int32_t number);
std::string MessageText(int32_t number);
// The text with `insert` for its %S; "Error" when it cannot be formatted.
std::string FormatMessageText(int32_t number, const std::string& insert);
