#pragma once

#include <cstdint>
#include <memory>

#include "os/clock.h"

namespace Os {

// A re-entrant mutex that knows its owner, which those of the standard library do not tell.
class Mutex {
 public:
  Mutex();
  ~Mutex();

  // False, and not held, after the time-out. False once, too, when the last owner's thread ended without unlocking.
  bool Lock(uint32_t timeoutMs);
  // False when the calling thread is not the owner.
  bool Unlock();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace Os
