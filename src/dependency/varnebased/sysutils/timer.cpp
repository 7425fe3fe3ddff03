#include "varnebased/sysutils/timer.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace VarneBased {

struct TimerRecord {
  std::promise<void> kill;
  std::thread thread;
};

namespace {

// Has its own copy of all it needs, because the callback may free the record.
void Tick(const std::future<void>& killed, std::chrono::milliseconds period, TimerCallback callback, uint32_t value) {
  using Clock = std::chrono::steady_clock;
  // Periods that a slow callback has used up are not made up for.
  for (auto due = Clock::now() + period; killed.wait_until(due) == std::future_status::timeout;
       due = std::max(due + period, Clock::now())) {
    callback(value);
  }
}

}  // namespace

TimerRecord* create_timer(uint32_t periodMs, TimerCallback callback, uint32_t userValue) {
  if (periodMs == 0 || !callback) return nullptr;
  auto timer = std::make_unique<TimerRecord>();
  try {
    timer->thread =
        std::thread(Tick, timer->kill.get_future(), std::chrono::milliseconds(periodMs), callback, userValue);
  } catch (const std::system_error&) {
    return nullptr;
  }
  return timer.release();
}

void kill_timer(TimerRecord* timer) {
  if (!timer) return;
  const std::unique_ptr<TimerRecord> owned(timer);
  timer->kill.set_value();
  if (timer->thread.get_id() == std::this_thread::get_id()) {
    timer->thread.detach();
  } else {
    timer->thread.join();
  }
}

}  // namespace VarneBased
