#include "os/mutex.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>

namespace Os {
namespace {

timespec Deadline(uint32_t timeoutMs) {
  using namespace std::chrono;
  const nanoseconds time = system_clock::now().time_since_epoch() + milliseconds(timeoutMs);
  return {static_cast<time_t>(time / 1s), static_cast<long>((time % 1s).count())};
}

}  // namespace

struct Mutex::Native {
  pthread_mutex_t mutex;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  // An emulator may have no robust mutexes. One that is never found abandoned serves there.
  if (pthread_mutex_init(&native_->mutex, &attributes) != 0) {
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_STALLED);
    pthread_mutex_init(&native_->mutex, &attributes);
  }
  pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() { pthread_mutex_destroy(&native_->mutex); }

bool Mutex::Lock(uint32_t timeoutMs) {
  pthread_mutex_t* mutex = &native_->mutex;
  const timespec deadline = Deadline(timeoutMs);
  const int result = timeoutMs == kInfinite ? pthread_mutex_lock(mutex) : pthread_mutex_timedlock(mutex, &deadline);
  if (result == EOWNERDEAD) {
    pthread_mutex_consistent(mutex);
    Unlock();
  }
  return result == 0;
}

bool Mutex::Unlock() { return pthread_mutex_unlock(&native_->mutex) == 0; }

}  // namespace Os
