// The plane table: which planes a picture of each pixel format has, and how large they are.
#pragma once

#include <array>
#include <string_view>

#include "kavrin/frames.h"

namespace Quenta {

inline constexpr uint32_t kMaxPlanes = 4;
inline constexpr uint32_t kPaletteEntries = 256;

struct PlaneRecord {
  uint8_t* data;
  uint32_t rowBytes;  // meaningful bytes in a row
  uint32_t pitch;     // bytes from the start of one row to the start of the next
  uint32_t rows;
  uint32_t bytesPerPixel;   // a fraction, not reduced: denominator << 16 | numerator. 0 for a palette.
  uint32_t verticalFactor;  // picture rows to a row of the plane. 0 for a palette.

  // Rounded down.
  uint32_t BytesOf(uint32_t pixels) const;
  uint32_t RowsOf(uint32_t pictureRows) const;
};
KAVRIN_PIN_SIZE(PlaneRecord, 24);
KAVRIN_PIN_OFFSET(PlaneRecord, rowBytes, 4);
KAVRIN_PIN_OFFSET(PlaneRecord, pitch, 8);
KAVRIN_PIN_OFFSET(PlaneRecord, rows, 12);
KAVRIN_PIN_OFFSET(PlaneRecord, bytesPerPixel, 16);
KAVRIN_PIN_OFFSET(PlaneRecord, verticalFactor, 20);

struct PlaneLayout {
  std::array<PlaneRecord, kMaxPlanes> planes{};
  uint32_t count = 0;
};

// The records have no data and no pitch yet. No planes at all for a format that is not in the table.
PlaneLayout LayOutPlanes(PixelFormat format, uint32_t width, uint32_t height);

// The same for the size rounded up until no plane drops a remainder, which is how FFmpeg sees a picture.
PlaneLayout LayOutWholePlanes(PixelFormat format, uint32_t width, uint32_t height);

// What the bytes of a plane's row hold, a letter each, until the order repeats: "YUYV", "BGR", "U".
// 'M' is eight pixels of one bit, 'P' a palette index, and 'H' and 'L' are the halves of a 16-bit pixel.
std::string_view GetByteOrder(PixelFormat format, uint32_t plane);

}  // namespace Quenta
