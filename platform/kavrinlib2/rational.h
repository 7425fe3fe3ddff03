#pragma once

#include <cstdint>

namespace KavrinLib {

struct AVRational {
  int num = 0;
  int den = 1;
};

inline constexpr int64_t AV_NOPTS_VALUE = INT64_MIN;

inline constexpr AVRational kMilliseconds{1, 1000};
inline constexpr AVRational kMicroseconds{1, 1'000'000};
inline constexpr AVRational kTicks{1, 10'000'000};  // the 100-ns units of the host's frames
inline constexpr AVRational kNanoseconds{1, 1'000'000'000};

// Rounds to the nearest. AV_NOPTS_VALUE stays what it is, and is also the result when the value does not fit.
int64_t rescale_q(int64_t value, AVRational from, AVRational to);

// The nearest fraction with no term above `max`.
AVRational double_to_rational(double value, int max);

}  // namespace KavrinLib
