#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace Quenta {

// A block for SIMD code to work in. It only ever grows, so a stream of like frames allocates once.
class CBuffer {
 public:
  static constexpr size_t kAlignment = 64;

  // Room for `size` bytes and a vector more. What the block held before may be gone. Throws std::bad_alloc.
  uint8_t* Reserve(size_t size) {
    const size_t vectors = size / kAlignment + 2;
    if (vectors > capacity_) {
      block_ = std::make_unique<Vector[]>(vectors);
      capacity_ = vectors;
    }
    return reinterpret_cast<uint8_t*>(block_.get());
  }

 private:
  struct alignas(kAlignment) Vector {
    uint8_t bytes[kAlignment];
  };

  std::unique_ptr<Vector[]> block_;
  size_t capacity_ = 0;
};

// The result of `body`, or null when memory ran out.
template <typename Body>
auto NullWithoutMemory(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace Quenta
