#pragma once

#include <algorithm>

#include "choices.h"

namespace Fuzz {

// A rectangle anywhere at all, whose pixels and palette are exactly as large as it claims.
struct SubtitleBitmap {
  explicit SubtitleBitmap(Choices& choose)
      : x(choose.Number(choose.Between(0, 700))),
        y(choose.Number(choose.Between(0, 560))),
        width(std::min(choose.Number(choose.Between(1, 32)), 1025)),
        height(std::min(choose.Number(choose.Between(1, 8)), 33)),
        colorCount(choose.Number(choose.Among({4, 16}))),
        pixels(width > 0 && height > 0 ? width * height : 0),
        palette(256) {
    std::vector<uint8_t> pattern = choose.Bytes(64);
    // Mostly a few colours: scaling takes time in proportion to them.
    const uint8_t mask = choose.OneIn(16) ? 0xFF : 0x0F;
    for (uint8_t& index : pattern) index &= mask;
    const auto run = static_cast<size_t>(choose.Between(1, 255));
    for (size_t i = 0; i < pixels.size() && !pattern.empty(); ++i) pixels[i] = pattern[i / run % pattern.size()];
    const auto step = choose.ConsumeIntegral<uint32_t>();
    for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = i * step;
  }

  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t colorCount;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;
};

}  // namespace Fuzz
