#pragma once

#include <array>
#include <vector>

#include "host/command/av.h"

namespace Host {

// A decoded subtitle as one bitmap with one A-Y-Cb-Cr palette. A broadcast or a Blu-ray may send each line as a
// rectangle of its own, but a DVD player shows only one rectangle at a time.
struct SubtitleBitmap {
  // Empty when the subtitle only clears the screen.
  explicit SubtitleBitmap(const AVSubtitle& subtitle);

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
  std::array<uint32_t, 256> palette{};
  int colorCount = 0;

 private:
  void Draw(const AVSubtitleRect& rect);
  uint8_t IndexFor(uint32_t color);
};

}  // namespace Host
