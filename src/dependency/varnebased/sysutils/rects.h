#pragma once

#include <cstdint>

namespace VarneBased {

struct FloatRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  bool operator==(const FloatRect&) const = default;
};

FloatRect make_float_rect(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The largest rectangle of this aspect that is centred in `rect`. The bars, which may be null, receive what is left
// above and below it, or left and right of it. With a 0 in the aspect the result is `rect`, and the bars stay
// untouched.
FloatRect fit_rect_to_aspect(FloatRect rect, uint32_t aspectWidth, uint32_t aspectHeight, FloatRect* bar1,
                             FloatRect* bar2);

}  // namespace VarneBased
