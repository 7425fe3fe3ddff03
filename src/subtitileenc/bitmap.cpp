/*
 * Copies a subtitle rectangle's palette after finding how many entries its pixels need.
 */
#include "subtitileenc/bitmap.h"

#include <algorithm>
#include <cstring>

namespace Quenta {

SubtitlePalette ReadPalette(const KavrinLib::AVSubtitleRect& rect, size_t stride) {
  SubtitlePalette palette;
  const int capacity = static_cast<int>(palette.entries.size());
  palette.count = std::clamp(rect.nb_colors, 0, capacity);
  for (int y = 0; y < rect.h && palette.count < capacity; ++y) {
    const uint8_t* row = rect.pict.data[0] + y * stride;
    // An index of 7 needs 8 entries, so a declared count of 4 grows to 8.
    palette.count = std::max(palette.count, *std::max_element(row, row + rect.w) + 1);
  }
  std::memcpy(palette.entries.data(), rect.pict.data[1], palette.count * sizeof(uint32_t));
  return palette;
}

}  // namespace Quenta
