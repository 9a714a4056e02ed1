#include "internet/transfer_limits.h"

#include <algorithm>
#include <limits>

namespace {

int32_t Clamp(int64_t ms) {
  return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t ReplyDeadline(int32_t timeOut) { return timeOut > 0 ? Clamp(int64_t{timeOut} * 6) : 30000; }

int32_t FileDeadline(int32_t timeOut, int64_t size) {
  return Clamp(int64_t{ReplyDeadline(timeOut)} + std::max<int64_t>(size, 0) * 1000 / kMinFileRate);
}

void LimitReply(plat::HttpClient& client) {
  client.MaxBytes = kMaxReplyBytes;
  client.Deadline = ReplyDeadline(client.TimeOut);
}
