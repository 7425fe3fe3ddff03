#include "os/random.h"

#include <sys/random.h>

#include "os/posix.h"

namespace Os {

bool FillRandom(std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t got = Uninterrupted([&] { return getrandom(bytes.data(), bytes.size(), 0); });
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(got));
  }
  return true;
}

}  // namespace Os
