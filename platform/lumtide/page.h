// Tesseract is trained on print. Given a subtitle as it is, it reads the outline and finds hollow letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Lumtide {

template <typename Pixel>
struct Image {
  Image() = default;
  Image(int columns, int rows, Pixel fill = {})
      : width(columns), height(rows), pixels(static_cast<size_t>(columns) * rows, fill) {}

  Pixel& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  Pixel At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
};

using Subtitle = Image<uint32_t>;
using GreyImage = Image<uint8_t>;

// The letters alone, dark on a light ground with a margin. It has no pixels when nothing is to be seen.
GreyImage MakePage(const Subtitle& subtitle);

}  // namespace Lumtide
