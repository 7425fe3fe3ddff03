#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace Quenta {

// Takes bytes from the front of a span. Reading past the end gives nothing, or 0, and is remembered, so a parser reads
// all that it expects and then asks once whether it was there.
class CByteReader {
 public:
  explicit CByteReader(std::span<const uint8_t> bytes) : rest_(bytes) {}

  std::span<const uint8_t> Take(size_t count) {
    if (count > rest_.size()) {
      overrun_ = true;
      rest_ = {};
      return {};
    }
    const auto run = rest_.first(count);
    rest_ = rest_.subspan(count);
    return run;
  }

  uint32_t TakeBigEndian(size_t width) {
    uint32_t value = 0;
    for (const uint8_t byte : Take(width)) value = value << 8 | byte;
    return value;
  }

  uint32_t TakeLe32() {
    uint32_t value = 0;
    int shift = 0;
    for (const uint32_t byte : Take(4)) {
      value |= byte << shift;
      shift += 8;
    }
    return value;
  }

  std::span<const uint8_t> Rest() const { return rest_; }
  bool IsOverrun() const { return overrun_; }

 private:
  std::span<const uint8_t> rest_;
  bool overrun_ = false;
};

// True when the bytes of `marker` stand at that offset.
inline bool HasMarker(std::span<const uint8_t> bytes, size_t offset, std::string_view marker) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.substr(std::min(offset, text.size())).starts_with(marker);
}

}  // namespace Quenta
