#include "cadence.h"

#include <algorithm>
#include <cmath>

#include "elements.h"

namespace Dorvel {

void CCadence::Add(int64_t dtsMs) {
  if (++steps_ == 0) {
    first_ = dtsMs;
  } else {
    latestStep_ = std::max<int64_t>(dtsMs - latest_, 0);
    shortestStep_ = std::min(shortestStep_, latestStep_);
    longestStep_ = std::max(longestStep_, latestStep_);
  }
  latest_ = dtsMs;
}

std::optional<uint64_t> CCadence::FrameDurationNs() const {
  if (steps_ < 1 || shortestStep_ == 0 || longestStep_ - shortestStep_ > 1) return std::nullopt;

  const auto steps = static_cast<double>(steps_);
  const auto span = static_cast<double>(latest_ - first_);
  // Rounding blurs the span by up to a millisecond. Within that, a whole rate or its NTSC sibling is what was meant.
  for (const double second : {1000.0, 1001.0}) {
    const double usual = second / std::max(std::round(second * steps / span), 1.0);
    if (std::abs(usual * steps - span) < 0.999) return std::llround(usual * kNsPerMs);
  }
  return std::llround(span / steps * kNsPerMs);
}

}  // namespace Dorvel
