#pragma once

#include <algorithm>
#include <cstdint>
#include <numbers>

namespace VarneBased {

constexpr uint16_t make_word(uint8_t low, uint8_t high) { return static_cast<uint16_t>(high << 8 | low); }
constexpr uint32_t make_long(uint16_t low, uint16_t high) { return uint32_t{high} << 16 | low; }
constexpr uint16_t hi_word(uint32_t value) { return static_cast<uint16_t>(value >> 16); }
constexpr uint16_t lo_word(uint32_t value) { return static_cast<uint16_t>(value); }
constexpr uint8_t hi_byte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
constexpr uint8_t lo_byte(uint16_t value) { return static_cast<uint8_t>(value); }

constexpr double deg_to_rad(double degrees) { return degrees * (std::numbers::pi / 180); }

constexpr bool array_contains(uint32_t value, const uint32_t* array, uint32_t count) {
  return array && std::find(array, array + count, value) != array + count;
}

}  // namespace VarneBased
