#include "page.h"

#include <algorithm>
#include <array>

namespace Lumtide {
namespace {

constexpr int kFullInk = 255;
constexpr uint32_t kIndexCount = 16;

int Alpha(uint32_t pixel) { return static_cast<int>(pixel >> 24); }
int Luma(uint32_t pixel) { return static_cast<int>(pixel >> 16 & 0xFF); }

template <typename InkOfPixel>
GreyImage MapPixels(const Subtitle& subtitle, InkOfPixel inkOfPixel) {
  GreyImage ink(subtitle.width, subtitle.height);
  std::transform(subtitle.pixels.begin(), subtitle.pixels.end(), ink.pixels.begin(), inkOfPixel);
  return ink;
}

// Visits the rim of a shape: those of its pixels that lie next to the rest of the picture, or on the picture's edge.
template <typename IsInside, typename Visit>
void ForEachRimPixel(const Subtitle& subtitle, IsInside isInside, Visit visit) {
  const auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < subtitle.width && y < subtitle.height && isInside(subtitle.At(x, y));
  };
  for (int y = 0; y < subtitle.height; ++y) {
    for (int x = 0; x < subtitle.width; ++x) {
      if (inside(x, y) && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1))) {
        visit(subtitle.At(x, y));
      }
    }
  }
}

// Alpha says where there is something, and brightness tells the letters from their outline or their box.
GreyImage InkFromColours(const Subtitle& subtitle) {
  constexpr int kLeastContrast = 32;

  const int opaque = Alpha(*std::max_element(subtitle.pixels.begin(), subtitle.pixels.end()));
  if (opaque == 0) return {};
  const auto isSolid = [&](uint32_t pixel) { return 2 * Alpha(pixel) > opaque; };

  int darkest = 255;
  int lightest = 0;
  for (const uint32_t pixel : subtitle.pixels) {
    if (!isSolid(pixel)) continue;
    darkest = std::min(darkest, Luma(pixel));
    lightest = std::max(lightest, Luma(pixel));
  }
  const int contrast = lightest - darkest;
  if (contrast < kLeastContrast) {
    // One colour, so there is no outline. What is fainter and of another colour is a see-through box.
    return MapPixels(subtitle, [&](uint32_t pixel) {
      return std::abs(Luma(pixel) - lightest) < 2 * kLeastContrast ? kFullInk * Alpha(pixel) / opaque : 0;
    });
  }

  // Letters are light, unless light surrounds them nearly everywhere.
  int64_t rim = 0;
  int64_t lightRim = 0;
  ForEachRimPixel(subtitle, isSolid, [&](uint32_t pixel) {
    ++rim;
    if (4 * (lightest - Luma(pixel)) < contrast) ++lightRim;
  });
  const bool darkLetters = 10 * lightRim > 9 * rim;

  return MapPixels(subtitle, [&](uint32_t pixel) {
    const int strength = std::clamp(darkLetters ? lightest - Luma(pixel) : Luma(pixel) - darkest, 0, contrast);
    return kFullInk * strength * Alpha(pixel) / (contrast * opaque);
  });
}

using IndexCounts = std::array<int64_t, kIndexCount>;

uint32_t Commonest(const IndexCounts& counts) {
  return std::max_element(counts.begin(), counts.end()) - counts.begin();
}

// Without colours only the layout tells: the ground fills the picture's edge and the outline borders on the ground.
// The commonest of the others is the letters, and any more smooth their edges.
GreyImage InkFromIndices(const Subtitle& subtitle) {
  const auto commonestOnRim = [&](auto isInside) {
    IndexCounts counts{};
    ForEachRimPixel(subtitle, isInside, [&](uint32_t index) { ++counts[index]; });
    return Commonest(counts);
  };
  const uint32_t ground = commonestOnRim([](uint32_t) { return true; });
  const uint32_t outline = commonestOnRim([&](uint32_t index) { return index != ground; });

  IndexCounts others{};
  for (const uint32_t index : subtitle.pixels) ++others[index];
  others[ground] = others[outline] = 0;
  const uint32_t letters = others[Commonest(others)] > 0 ? Commonest(others) : outline;

  return MapPixels(subtitle, [&](uint32_t index) {
    if (index == ground) return 0;
    if (index == letters) return kFullInk;
    return index == outline ? 0 : kFullInk / 2;
  });
}

GreyImage PrintWithMargin(const GreyImage& ink) {
  constexpr int kMargin = 16;

  int left = ink.width;
  int top = ink.height;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      if (ink.At(x, y) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (bottom < 0) return {};

  GreyImage page(right - left + 1 + 2 * kMargin, bottom - top + 1 + 2 * kMargin, kFullInk);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) page.At(x - left + kMargin, y - top + kMargin) = kFullInk - ink.At(x, y);
  }
  return page;
}

}  // namespace

GreyImage MakePage(const Subtitle& subtitle) {
  const bool indices =
      std::all_of(subtitle.pixels.begin(), subtitle.pixels.end(), [](uint32_t pixel) { return pixel < kIndexCount; });
  return PrintWithMargin(indices ? InkFromIndices(subtitle) : InkFromColours(subtitle));
}

}  // namespace Lumtide
