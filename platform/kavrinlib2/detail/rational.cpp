/*
 * Converts times and rates through FFmpeg's rational arithmetic; rescale_q returns the no-time
 * marker unscaled, as rescaling would turn it into a number that no later check recognises.
 */
#include "kavrinlib2/detail/ffmpeg.h"

namespace KavrinLib {

int64_t rescale_q(int64_t value, AVRational from, AVRational to) {
  if (value == AV_NOPTS_VALUE) return value;
  return av_rescale_q(value, ff::ToRational(from), ff::ToRational(to));
}

AVRational double_to_rational(double value, int max) { return ff::FromRational(av_d2q(value, max)); }

::AVRational ff::Reduce(AVRational value, int max) {
  ::AVRational reduced{};
  av_reduce(&reduced.num, &reduced.den, value.num, value.den, max);
  return reduced;
}

}  // namespace KavrinLib
