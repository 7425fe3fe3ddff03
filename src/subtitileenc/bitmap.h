// Reading a subtitle rectangle as the host gave it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kavrinlib2/codec.h"

namespace Quenta {

// What the subtitle codecs name in their records, although they take no pictures.
inline constexpr PixelFormat kSubtitlePixelFormats[] = {PixelFormat::Yuv420P};

inline bool HasPixels(const KavrinLib::AVSubtitleRect& rect) { return rect.w > 0 && rect.h > 0; }

// The palette indices of a rectangle that has pixels, when its rows follow each other without a gap.
inline std::span<const uint8_t> PackedPixels(const KavrinLib::AVSubtitleRect& rect) {
  return {rect.pict.data[0], static_cast<size_t>(rect.w) * rect.h};
}

inline int AlphaOf(uint32_t entry) { return static_cast<int>(entry >> 24); }
inline int LumaOf(uint32_t entry) { return static_cast<int>(entry >> 16 & 0xFF); }

// Words of A-Y-Cb-Cr. Those from `count` on are 0.
struct SubtitlePalette {
  std::array<uint32_t, 256> entries{};
  int count = 0;
};

// Reads only the entries that the rectangle declares or uses, since a host may have allocated no more than those.
// The rectangle has pixels, in rows `stride` bytes apart.
SubtitlePalette ReadPalette(const KavrinLib::AVSubtitleRect& rect, size_t stride);

}  // namespace Quenta
