// Locks, events and interlocked counters.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "os/mutex.h"

namespace VarneBased {

using Os::kInfinite;

using CriticalSection = std::recursive_mutex;

// The caller owns it, until delete_critical_section.
[[nodiscard]] CriticalSection* create_critical_section();
// Each of these raises "Bad pointer" for null.
void delete_critical_section(CriticalSection* section);
void enter_critical_section(CriticalSection* section);
void leave_critical_section(CriticalSection* section);

// A re-entrant mutex with a time-out.
class CXMutex {
 public:
  virtual ~CXMutex() = default;

  // False, and not held, after the time-out or when the last owner's thread ended while holding it.
  bool Lock(uint32_t timeoutMs) { return mutex_.Lock(timeoutMs); }
  // False when the calling thread does not hold it.
  bool Unlock() { return mutex_.Unlock(); }

 private:
  Os::Mutex mutex_;
};

// Whether `condition` came true within the time-out, which may be kInfinite.
template <typename Condition>
bool wait_for_condition(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
                        Condition condition) {
  if (timeoutMs != kInfinite) return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
  changed.wait(lock, condition);
  return true;
}

// A flag that threads wait for. With `autoReset`, each wait that succeeds clears it.
class CXEvent {
 public:
  CXEvent(bool autoReset, bool initiallySet) : autoReset_(autoReset), set_(initiallySet) {}

  bool Set();
  bool Reset();
  bool Wait(uint32_t timeoutMs);
  // From here on the other three give false, and so does a wait that is under way.
  void Close();

 private:
  const bool autoReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
  bool closed_ = false;
  uint64_t timesSet_ = 0;
};

// Each gives the value that it leaves behind.
long interlocked_increment(long* value);
long interlocked_decrement(long* value);
long interlocked_get(long* value);
long interlocked_set(long* value, long newValue);

}  // namespace VarneBased
