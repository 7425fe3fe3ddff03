#include "varnebased/sysutils/clock.h"

#include <chrono>
#include <thread>

#include "os/clock.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {

std::string time_to_string(int64_t seconds) {
  constexpr int64_t kStartOf3001 = 32'535'216'000;
  const auto time = seconds >= 0 && seconds < kStartOf3001 ? Os::LocalTime(seconds) : std::nullopt;
  if (!time) Raise(errBadPointer, kBadPointer);
  return format_string("%d-%02d-%02d %02d:%02d:%02d", 1900 + time->tm_year, time->tm_mon + 1, time->tm_mday,
                       time->tm_hour, time->tm_min, time->tm_sec);
}

uint32_t get_tick_count() {
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch() / std::chrono::milliseconds(1));
}

void sleep_ms(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace VarneBased
