#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "varnebased/sysutils/sync.h"

namespace Quenta {

// One coded picture.
using EncodedChunk = std::vector<uint8_t>;

// Carries chunks from the thread on which the encoder delivers them to the one thread that writes the stream.
class EncodedChunkQueue {
 public:
  // Queues a copy. The caller has nobody to report to, so a failure breaks the queue instead.
  void Push(std::span<const uint8_t> bytes) noexcept;
  // Says that a chunk was lost. The pictures behind it could not be decoded, so every later Pop raises.
  void Break() noexcept;

  // The oldest chunk, or nothing when none arrives within `patience`.
  std::optional<EncodedChunk> Pop(std::chrono::milliseconds patience = {});

 private:
  std::optional<EncodedChunk> TakeFront();

  VarneBased::CXMutex mutex_;
  VarneBased::CXEvent changed_{/*autoReset=*/true, /*initiallySet=*/false};
  std::deque<EncodedChunk> chunks_;
  bool broken_ = false;
};

}  // namespace Quenta
