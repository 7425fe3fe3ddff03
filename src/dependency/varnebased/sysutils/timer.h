#pragma once

#include <cstdint>

namespace VarneBased {

struct TimerRecord;
using TimerCallback = void (*)(uint32_t userValue);

// Calls `callback` every period, on a thread of the timer's own. Null for a period of 0 or when no thread can be had.
[[nodiscard]] TimerRecord* create_timer(uint32_t periodMs, TimerCallback callback, uint32_t userValue);

// Ends and frees the timer, waiting for a call that is under way unless it comes from that call. Null is allowed.
void kill_timer(TimerRecord* timer);

}  // namespace VarneBased
