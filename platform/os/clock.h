#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace Os {

// As a time-out in milliseconds: wait without limit.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Seconds since 1970 UTC, broken down in the process's time zone.
std::optional<std::tm> LocalTime(int64_t seconds);

}  // namespace Os
