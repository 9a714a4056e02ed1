// Bounds on what the service may send, so that a hostile or tampered server cannot exhaust
// the player's memory, disk or patience: the size of a reply and of the update list, the
// entries kept from a list, the size of one update file, and the deadline of a whole request
// (besides the client's inactivity time-out, which a server sending a byte now and then
// never trips). Sizes in bytes, times in milliseconds.
#pragma once

#include <cstdint>

#include "platform/http.h"

inline constexpr int64_t kMaxReplyBytes = 1 << 20;         // replies and the update list
inline constexpr int32_t kMaxUpdateEntries = 1000;         // entries kept from one list
inline constexpr int64_t kMaxUpdateFileBytes = 1LL << 30;  // one update file
inline constexpr int64_t kMinFileRate = 8 * 1024;          // bytes per second a file must average

// A request's deadline: six inactivity periods (30 s at the default 5 s), or 30 s without one.
int32_t ReplyDeadline(int32_t timeOut);
// A file's deadline: the reply deadline plus its declared size at the minimum rate.
int32_t FileDeadline(int32_t timeOut, int64_t size);
// Sets the cap and the deadline of a reply on the client (after its time-out is set).
void LimitReply(plat::HttpClient& client);
