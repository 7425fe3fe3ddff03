#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Quenta {

// Appends to a byte string. A value that is too wide for its field loses its high bits.
class CByteWriter {
 public:
  explicit CByteWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  void Put8(uint64_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }

  void PutLe16(uint64_t value) {
    Put8(value);
    Put8(value >> 8);
  }

  void PutLe32(uint64_t value) {
    PutLe16(value);
    PutLe16(value >> 16);
  }

  void PutBe16(uint64_t value) {
    Put8(value >> 8);
    Put8(value);
  }

  void PutBe32(uint64_t value) {
    PutBe16(value >> 16);
    PutBe16(value);
  }

  void PutBytes(std::span<const uint8_t> run) { bytes_.insert(bytes_.end(), run.begin(), run.end()); }
  void Fill(size_t count, uint8_t value) { bytes_.insert(bytes_.end(), count, value); }

 private:
  std::vector<uint8_t>& bytes_;
};

}  // namespace Quenta
