// Resizing a bitmap of palette indices.
#pragma once

#include <cstdint>
#include <vector>

#include "subtitileenc/bitmap.h"

namespace Quenta {

// BT.601 in limited range, as R | G << 8 | B << 16.
uint32_t YCbCrToRgb(int y, int cb, int cr);

// Interpolates between the colours of a rectangle that has pixels, and takes the nearest palette entry for each result.
std::vector<uint8_t> ScaleSubtitleBitmap(const KavrinLib::AVSubtitleRect& source, const SubtitlePalette& palette,
                                         int width, int height);

}  // namespace Quenta
