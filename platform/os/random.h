#pragma once

#include <cstdint>
#include <span>

namespace Os {

// Bytes that nobody can predict. False when the system has none to give.
[[nodiscard]] bool FillRandom(std::span<uint8_t> bytes);

}  // namespace Os
