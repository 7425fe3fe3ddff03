#include "varnebased/sysutils/sync.h"

#include <atomic>

#include "varnebased/exception.h"

namespace VarneBased {

CriticalSection* create_critical_section() { return new CriticalSection; }

void delete_critical_section(CriticalSection* section) { delete &Require(section); }

void enter_critical_section(CriticalSection* section) {
  try {
    Require(section).lock();
  } catch (const std::system_error&) {
    Raise(errUnexpected, "Unexpected error");
  }
}

void leave_critical_section(CriticalSection* section) { Require(section).unlock(); }

bool CXEvent::Set() {
  const std::lock_guard lock(mutex_);
  set_ = true;
  ++timesSet_;
  changed_.notify_all();
  return !closed_;
}

bool CXEvent::Reset() {
  const std::lock_guard lock(mutex_);
  set_ = false;
  return !closed_;
}

bool CXEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  // Setting a manual event releases everybody who waits, even if it is reset before they wake.
  const auto released = [this, before = timesSet_] { return closed_ || set_ || (!autoReset_ && timesSet_ != before); };
  if (!wait_for_condition(changed_, lock, timeoutMs, released)) return false;
  if (autoReset_) set_ = false;
  return !closed_;
}

void CXEvent::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

long interlocked_increment(long* value) { return ++std::atomic_ref(Require(value)); }
long interlocked_decrement(long* value) { return --std::atomic_ref(Require(value)); }
long interlocked_get(long* value) { return std::atomic_ref(Require(value)).load(); }

long interlocked_set(long* value, long newValue) {
  std::atomic_ref(Require(value)).store(newValue);
  return newValue;
}

}  // namespace VarneBased
