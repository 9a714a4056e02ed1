/*
 * Turns a message number into its caption or text, decoding the stored string on each call;
 * numbers outside the table are turned away before the array is indexed.
 */
#include "game/message_table.h"

#include "engine/resources/utils.h"
#include "game/scrambled_texts.h"
#include "platform/format.h"

std::string MessageCaption(int32_t number) {
  if (number < 0 || number >= kMessageCount) return "Message";
  return DecodeText(scrambled::kMessageCaptions[static_cast<size_t>(number)]);
}

std::string MessageText(int32_t number) {
  if (number < 0 || number >= kMessageCount) return "Error";
  return DecodeText(scrambled::kMessageTexts[static_cast<size_t>(number)]);
}

std::string FormatMessageText(int32_t number, const std::string& insert) {
  if (number < 0 || number >= kMessageCount) return "Error";
  // Only a plat::Exception becomes "Error" here; other exceptions reach the caller.
  try {
    return plat::Format(MessageText(number), {insert});
  } catch (const plat::Exception&) {
    return "Error";
  }
}
