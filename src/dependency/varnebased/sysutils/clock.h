#pragma once

#include <cstdint>
#include <string>

namespace VarneBased {

// Seconds since 1970 UTC as local time, "2001-09-09 01:46:40". Raises "Bad pointer" before 1970 and after 3000.
std::string time_to_string(int64_t seconds);

// Milliseconds on a clock that never steps. The count wraps after 49 days.
uint32_t get_tick_count();
inline uint32_t get_time_ms() { return get_tick_count(); }

void sleep_ms(uint32_t milliseconds);

}  // namespace VarneBased
