/*
 * Breaks seconds down into local time, calling tzset first because localtime_r need not.
 */
#include "os/clock.h"

namespace Os {

std::optional<std::tm> LocalTime(int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  tzset();
  if (time != seconds || !localtime_r(&time, &local)) return std::nullopt;
  return local;
}

}  // namespace Os
