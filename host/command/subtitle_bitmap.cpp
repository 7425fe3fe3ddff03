/*
 * Merges the rectangles of a subtitle into one bitmap that covers their bounding box, with
 * transparent gaps. The constructor first measures the box, then fills it, then draws each
 * rectangle, translating its own palette into the shared one through IndexFor.
 */
#include "host/command/subtitle_bitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <span>

namespace Host {
namespace {

constexpr uint32_t kTransparent = 0x00'10'80'80;

int ByteOf(uint32_t word, int shift) { return static_cast<int>(word >> shift & 0xFF); }

// BT.601, limited range.
uint32_t ToAYCbCr(uint32_t argb) {
  const uint32_t alpha = argb >> 24;
  // All invisible colours become one value, so they share a single palette entry.
  if (alpha == 0) return kTransparent;
  const int r = ByteOf(argb, 16);
  const int g = ByteOf(argb, 8);
  const int b = ByteOf(argb, 0);
  // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235, the top of limited range. The 128
  // inside the brackets rounds.
  const uint32_t y = 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
  const uint32_t cb = 128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8);
  const uint32_t cr = 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8);
  return alpha << 24 | y << 16 | cb << 8 | cr;
}

int Distance(uint32_t one, uint32_t other) {
  int distance = 0;
  for (int shift : {0, 8, 16, 24}) distance += std::abs(ByteOf(one, shift) - ByteOf(other, shift));
  return distance;
}

}  // namespace

SubtitleBitmap::SubtitleBitmap(const AVSubtitle& subtitle) {
  std::vector<const AVSubtitleRect*> rects;
  for (const AVSubtitleRect* rect : std::span(subtitle.rects, subtitle.num_rects)) {
    if (rect->w > 0 && rect->h > 0 && rect->data[0] != nullptr && rect->data[1] != nullptr) rects.push_back(rect);
  }
  if (rects.empty()) return;

  x = y = INT_MAX;
  for (const AVSubtitleRect* rect : rects) {
    x = std::min(x, rect->x);
    y = std::min(y, rect->y);
  }
  // Needs the final x and y, hence a second loop. Rectangles at 100 and 120 with widths 50 and 60
  // give x = 100 and width = 80.
  for (const AVSubtitleRect* rect : rects) {
    width = std::max(width, rect->x + rect->w - x);
    height = std::max(height, rect->y + rect->h - y);
  }
  palette.fill(kTransparent);
  // The palette is still empty, so transparent takes entry 0.
  indices.assign(static_cast<size_t>(width) * height, IndexFor(kTransparent));
  for (const AVSubtitleRect* rect : rects) Draw(*rect);
}

void SubtitleBitmap::Draw(const AVSubtitleRect& rect) {
  const auto* colors = reinterpret_cast<const uint32_t*>(rect.data[1]);
  // Kept for each rectangle, as each has its own palette. Only colours that its pixels use are
  // added, and each is looked up once.
  std::array<std::optional<uint8_t>, 256> ourIndices;
  for (ptrdiff_t row = 0; row < rect.h; ++row) {
    const uint8_t* in = rect.data[0] + row * rect.linesize[0];
    std::transform(in, in + rect.w, &indices[(rect.y - y + row) * width + rect.x - x], [&](uint8_t index) {
      std::optional<uint8_t>& ours = ourIndices[index];
      // An index beyond the rectangle's palette is drawn transparent.
      if (!ours) ours = IndexFor(index < rect.nb_colors ? ToAYCbCr(colors[index]) : kTransparent);
      return *ours;
    });
  }
}

// A new colour takes the next free entry, and when none is left the nearest.
uint8_t SubtitleBitmap::IndexFor(uint32_t color) {
  if (colorCount < std::ssize(palette) && std::count(palette.begin(), palette.begin() + colorCount, color) == 0) {
    palette[colorCount++] = color;
  }
  const auto nearer = [color](uint32_t one, uint32_t other) { return Distance(one, color) < Distance(other, color); };
  // A colour already present has distance 0 and wins. Unused entries are transparent like entry 0,
  // and since the first of equals is taken, they are never returned.
  return static_cast<uint8_t>(std::min_element(palette.begin(), palette.end(), nearer) - palette.begin());
}

}  // namespace Host
