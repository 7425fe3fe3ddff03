#pragma once

#include <cstdint>
#include <cstdlib>

namespace Quenta {

// A block at a multiple of 16, or null. The byte before it says how far back the allocation starts, from 1 to 16:
// free it with `std::free(block - block[-1])`.
inline uint8_t* AlignedMalloc16(uint32_t size) {
  constexpr uint32_t kAlignment = 16;
  if (size > INT32_MAX - kAlignment) return nullptr;
  auto* allocation = static_cast<uint8_t*>(std::malloc(size + kAlignment));
  if (!allocation) return nullptr;

  const auto distance = static_cast<uint8_t>(kAlignment - reinterpret_cast<uintptr_t>(allocation) % kAlignment);
  allocation[distance - 1] = distance;
  return allocation + distance;
}

}  // namespace Quenta
