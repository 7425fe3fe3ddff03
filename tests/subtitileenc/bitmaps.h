#pragma once

#include <vector>

#include "kavrinlib2/codec.h"
#include "lumtide/rendered_text.h"

namespace Testing {

// It borrows the bitmap, and declares as many colours as that has.
inline KavrinLib::AVSubtitleRect RectOf(const Rendered::Bitmap& bitmap, int x = 0, int y = 0) {
  return {.x = x,
          .y = y,
          .w = bitmap.width,
          .h = bitmap.height,
          .nb_colors = static_cast<int>(bitmap.palette.size()),
          .pict = {.data = {bitmap.indices.data(), reinterpret_cast<const uint8_t*>(bitmap.palette.data())},
                   .linesize = {bitmap.width}}};
}

// Index 0 is transparent, 1 white, 2 grey and 3 black. The palette has no more entries, so ASan sees a read beyond.
inline Rendered::Bitmap FourColours(int width, std::vector<uint8_t> indices) {
  using Rendered::AYCbCr;
  const int height = static_cast<int>(indices.size()) / width;
  return {width, height, std::move(indices), {AYCbCr(0, 16), AYCbCr(255, 235), AYCbCr(255, 150), AYCbCr(255, 16)}};
}

inline Rendered::Bitmap Plain(int width, int height) {
  return FourColours(width, std::vector<uint8_t>(width * height, 1));
}

}  // namespace Testing
