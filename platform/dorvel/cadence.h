#pragma once

#include <cstdint>
#include <optional>

namespace Dorvel {

// Watches a track's decoding times, which are rounded to milliseconds, to learn how long its frames last.
class CCadence {
 public:
  void Add(int64_t dtsMs);

  // 0 before the second frame.
  int64_t LatestStepMs() const { return latestStep_; }
  // Nothing unless the frames came at a constant rate.
  std::optional<uint64_t> FrameDurationNs() const;

 private:
  int64_t steps_ = -1;
  int64_t first_ = 0;
  int64_t latest_ = 0;
  int64_t latestStep_ = 0;
  int64_t shortestStep_ = INT64_MAX;
  int64_t longestStep_ = 0;
};

}  // namespace Dorvel
