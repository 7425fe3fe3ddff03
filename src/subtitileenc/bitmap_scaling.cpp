/*
 * Resizes a subtitle picture while keeping its palette. The entries become RGB with alpha, each
 * new pixel is blended from up to four source pixels, and the blend is replaced by the index of
 * the nearest entry. The result therefore has one byte per pixel and is read with the palette that
 * was passed in.
 */
#include "subtitileenc/bitmap_scaling.h"

#include <algorithm>
#include <limits>

namespace Quenta {
namespace {

using Colour = std::array<int, 4>;  // R, G, B, alpha
constexpr size_t kAlpha = 3;

// Adding 0.5 before the cast rounds to nearest, and clamping first keeps the cast in range.
int RoundToByte(double value) { return static_cast<int>(std::clamp(value + 0.5, 0.0, 255.0)); }

std::vector<Colour> ConvertPaletteToRgb(const SubtitlePalette& palette) {
  const auto byte = [](uint32_t word, int number) { return static_cast<int>(word >> 8 * number & 0xFF); };
  std::vector<Colour> colours;
  // Entries past the count are left out, so the matcher cannot choose them.
  for (const uint32_t entry : std::span(palette.entries).first(palette.count)) {
    const uint32_t rgb = YCbCrToRgb(LumaOf(entry), byte(entry, 1), byte(entry, 0));
    colours.push_back({byte(rgb, 0), byte(rgb, 1), byte(rgb, 2), AlphaOf(entry)});
  }
  return colours;
}

// Finds the nearest palette entry. Most pixels are like their neighbour, so it remembers its last answer.
class CColourMatcher {
 public:
  explicit CColourMatcher(std::span<const Colour> palette) : palette_(palette) {
    const auto clearest = std::min_element(palette.begin(), palette.end(),
                                           [](const Colour& a, const Colour& b) { return a[kAlpha] < b[kAlpha]; });
    // The remembered colour starts as all zeros, so the remembered index needs a fitting answer:
    // the entry with the lowest alpha.
    index_ = clearest - palette.begin();
  }

  uint8_t Match(const Colour& colour) {
    if (colour == colour_) return index_;
    colour_ = colour;
    int nearest = std::numeric_limits<int>::max();
    // An exact match ends the search, and among equally near entries the first wins.
    for (size_t i = 0; i < palette_.size() && nearest > 0; ++i) {
      int distance = 0;
      for (size_t c = 0; c < colour.size(); ++c)
        distance += (colour[c] - palette_[i][c]) * (colour[c] - palette_[i][c]);
      if (distance < nearest) {
        nearest = distance;
        index_ = i;
      }
    }
    return index_;
  }

 private:
  std::span<const Colour> palette_;
  Colour colour_{};
  uint8_t index_ = 0;
};

// Where a destination column or row lies between two of the source.
struct Tap {
  size_t first;
  size_t second;
  double weight;  // of the second
};

// The first and the last of both sizes coincide.
std::vector<Tap> MakeTaps(int sourceSize, int size) {
  // From 3 columns to 5 the step is 2 / 4 = 0.5, so the positions are 0, 0.5, 1, 1.5 and 2. A
  // single column takes the first and avoids dividing by 0.
  const double step = size > 1 ? static_cast<double>(sourceSize - 1) / (size - 1) : 0;
  std::vector<Tap> taps(size);
  for (int i = 0; i < size; ++i) {
    const double position = i * step;
    const auto first = static_cast<size_t>(position);
    // At the last position the second index would lie outside, so it is held at the last column or
    // row.
    taps[i] = {first, std::min<size_t>(first + 1, sourceSize - 1), position - static_cast<double>(first)};
  }
  return taps;
}

}  // namespace

uint32_t YCbCrToRgb(int y, int cb, int cr) {
  // Limited-range luma: 16 maps to 0 and 235 to 255.
  const double luma = 1.164383562 * (y - 16);
  const int red = RoundToByte(luma + 1.596026317 * (cr - 128));
  const int green = RoundToByte(luma - 0.8129674985 * (cr - 128) - 0.3917615979 * (cb - 128));
  const int blue = RoundToByte(luma + 2.017232218 * (cb - 128));
  // Red is in the lowest byte, the order in which ConvertPaletteToRgb takes the word apart.
  return red | green << 8 | blue << 16;
}

std::vector<uint8_t> ScaleSubtitleBitmap(const KavrinLib::AVSubtitleRect& source, const SubtitlePalette& palette,
                                         int width, int height) {
  const std::vector<Colour> colours = ConvertPaletteToRgb(palette);
  const std::span<const uint8_t> pixels = PackedPixels(source);
  const auto interpolate = [&](const Tap& x, const Tap& y) {
    const auto at = [&](size_t column, size_t row) -> const Colour& {
      // Each pixel's index must lie below the palette's count, which ReadPalette ensures for the
      // same rectangle.
      return colours[pixels[row * source.w + column]];
    };
    Colour result;
    for (size_t c = 0; c < result.size(); ++c) {
      // The four weights add up to 1, so an area of one colour keeps it.
      result[c] = RoundToByte(at(x.first, y.first)[c] * ((1 - x.weight) * (1 - y.weight)) +
                              at(x.second, y.first)[c] * (x.weight * (1 - y.weight)) +
                              at(x.first, y.second)[c] * ((1 - x.weight) * y.weight) +
                              at(x.second, y.second)[c] * (x.weight * y.weight));
    }
    return result;
  };

  // One matcher serves the whole picture, and going row by row lets its memory help between
  // neighbours.
  CColourMatcher matcher(colours);
  const std::vector<Tap> columns = MakeTaps(source.w, width);
  std::vector<uint8_t> bitmap;
  bitmap.reserve(columns.size() * height);
  for (const Tap& row : MakeTaps(source.h, height)) {
    for (const Tap& column : columns) bitmap.push_back(matcher.Match(interpolate(column, row)));
  }
  return bitmap;
}

}  // namespace Quenta
