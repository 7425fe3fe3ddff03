// Pictures as this layer works on them: checked once, and read from the top row down whatever their order in memory.
#pragma once

#include <cstddef>
#include <optional>

#include "kavrin/frames.h"
#include "quenta/plane_layout.h"

namespace Quenta {

struct PlaneView {
  uint8_t* top;
  ptrdiff_t pitch;  // negative in a bottom-up picture
  uint32_t rowBytes;
  uint32_t rows;

  uint8_t* Row(uint32_t y) const { return top + pitch * static_cast<ptrdiff_t>(y); }
};

// It borrows the pixels.
struct PictureView {
  PixelFormat format;
  uint32_t width;
  uint32_t height;
  uint32_t planeCount;  // not counting the palette
  std::array<PlaneView, kMaxPlanes> planes;
  const uint8_t* palette;
};

// Whether a picture of this format and size can exist.
bool IsPictureType(PixelFormat format, uint64_t width, uint64_t height);

// Nothing for a picture that is not usable.
std::optional<PictureView> ViewPicture(IRawVideoFrame& picture);

// Fills every plane of `to` from the top left corner of `from`, which has the same format. Where `from` ends first,
// its edge is repeated. A plane that `from` shares with `to` stays as it is.
void CopyPlanes(const PictureView& from, const PictureView& to);

}  // namespace Quenta
