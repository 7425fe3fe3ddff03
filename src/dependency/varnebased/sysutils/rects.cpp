#include "varnebased/sysutils/rects.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace VarneBased {
namespace {

float Scaled(float length, uint32_t numerator, uint32_t denominator) {
  return static_cast<float>(static_cast<long double>(length) * numerator / denominator);
}

// The ends, in whole units, of a stretch of this length in the middle of another.
std::pair<float, float> Centred(float length, float start, float end) {
  const double centre = static_cast<float>((end - start) / 2.0 + start);
  return {static_cast<float>(std::trunc(centre - length / 2.0)), static_cast<float>(std::trunc(centre + length / 2.0))};
}

}  // namespace

FloatRect make_float_rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
}

FloatRect fit_rect_to_aspect(FloatRect rect, uint32_t aspectWidth, uint32_t aspectHeight, FloatRect* bar1,
                             FloatRect* bar2) {
  if (aspectWidth == 0 || aspectHeight == 0) return rect;

  FloatRect fitted = rect;
  FloatRect before = rect;
  FloatRect after = rect;
  const float height = rect.bottom - rect.top;
  const float heightAtFullWidth = Scaled(rect.right - rect.left, aspectHeight, aspectWidth);
  if (heightAtFullWidth <= height) {
    std::tie(fitted.top, fitted.bottom) = Centred(heightAtFullWidth, rect.top, rect.bottom);
    before.bottom = fitted.top;
    after.top = fitted.bottom;
  } else {
    std::tie(fitted.left, fitted.right) = Centred(Scaled(height, aspectWidth, aspectHeight), rect.left, rect.right);
    before.right = fitted.left;
    after.left = fitted.right;
  }
  if (bar1) *bar1 = before;
  if (bar2) *bar2 = after;
  return fitted;
}

}  // namespace VarneBased
