/*
 * Checks a frame once and turns it into a view whose rows run from the top down, and copies
 * between such views. ViewPicture bounds the size, measures the planes against two layouts, the
 * rounded-down minimum and the rounded-up whole, and gives up at the first plane that falls short.
 * CopyPlanes fills what the source lacks from its edge.
 */
#include "quenta/picture_view.h"

#include <algorithm>
#include <cstring>

#include "quenta/quenta.h"

namespace Quenta {
namespace {

// Keeps the scaler's 16.16 arithmetic, and every size in bytes, within 31 bits.
constexpr uint64_t kMaxDimension = 16384;

// A plane holds at least what the plane table says. One that also has the remainder, as after a crop, is taken whole.
std::optional<PlaneView> ViewPlane(IRawVideoFrame& picture, uint32_t index, const PlaneRecord& least,
                                   const PlaneRecord& most) {
  uint32_t rowBytes = 0;
  uint32_t pitch = 0;
  uint32_t rows = 0;
  uint8_t* data = picture.GetPlane(index, &rowBytes, &pitch, &rows);
  rowBytes = data ? std::min({rowBytes, pitch, most.rowBytes}) : 0;
  rows = std::min(rows, most.rows);

  if (rowBytes == 0 || rows == 0) {
    // Only a tiny picture has planes with nothing in them.
    return least.rowBytes == 0 || least.rows == 0 ? std::optional(PlaneView{}) : std::nullopt;
  }
  // The 64-bit product keeps offsets within the plane, and the pitch itself, inside a signed
  // 32-bit int.
  if (rowBytes < least.rowBytes || rows < least.rows || uint64_t{pitch} * (rows + 1) > INT32_MAX) return std::nullopt;

  const PlaneView inMemory{data, static_cast<ptrdiff_t>(pitch), rowBytes, rows};
  // A bottom-up plane starts with its lowest row, so the view begins at the last row in memory and
  // steps back.
  return picture.IsTopDown() ? inMemory : PlaneView{inMemory.Row(rows - 1), -inMemory.pitch, rowBytes, rows};
}

// The byte that continues a row at `position`: the nearest earlier one that holds the same component.
uint8_t Continuation(const uint8_t* row, uint32_t position, std::string_view byteOrder) {
  constexpr uint8_t kNoColor = 128;
  const auto componentAt = [&](uint32_t i) { return byteOrder[i % byteOrder.size()]; };
  const char component = componentAt(position);
  // In "YUYV" with four bytes known, position 4 takes byte 2 and position 5 takes byte 1. Bytes
  // filled earlier count too, so the edge carries on to the row's end.
  for (uint32_t i = position; i-- > 0;) {
    if (componentAt(i) != component) continue;
    if (component == 'M') return row[i] & 1 ? 0xFF : 0;
    return row[i];
  }
  return component == 'U' || component == 'V' ? kNoColor : 0;
}

void CopyPlane(const PlaneView& from, const PlaneView& to, std::string_view byteOrder) {
  const uint32_t known = std::min(from.rowBytes, to.rowBytes);
  for (uint32_t y = 0; y < to.rows; ++y) {
    uint8_t* row = to.Row(y);
    // An empty source plane has no known bytes, which keeps rows - 1 from wrapping; its target
    // gets the neutral fill below.
    if (known != 0) std::memcpy(row, from.Row(std::min(y, from.rows - 1)), known);
    for (uint32_t x = known; x < to.rowBytes; ++x) row[x] = Continuation(row, x, byteOrder);
  }
}

}  // namespace

bool IsPictureType(PixelFormat format, uint64_t width, uint64_t height) {
  return width >= 1 && width <= kMaxDimension && height >= 1 && height <= kMaxDimension &&
         !GetByteOrder(format, 0).empty();
}

std::optional<PictureView> ViewPicture(IRawVideoFrame& picture) {
  PictureView view{picture.GetPixelFormat()};
  picture.GetSize(&view.width, &view.height);
  if (!IsPictureType(view.format, view.width, view.height)) return std::nullopt;

  // For Yuv420P at 5x5 a chroma plane needs 2 bytes by 2 rows, and up to 3 by 3 is taken if it is
  // there.
  const PlaneLayout least = LayOutPlanes(view.format, view.width, view.height);
  const PlaneLayout most = LayOutWholePlanes(view.format, view.width, view.height);
  if (picture.GetPlaneCount() < least.count) return std::nullopt;

  view.planeCount = least.count;
  if (view.format == PixelFormat::Pal8) {
    PlaneRecord unused{};
    // The palette is the last plane: the count drops from 2 to 1, which is also its index.
    view.palette = picture.GetPlane(--view.planeCount, &unused.rowBytes, &unused.pitch, &unused.rows);
    if (!view.palette) return std::nullopt;
  }
  for (uint32_t i = 0; i < view.planeCount; ++i) {
    const std::optional<PlaneView> plane = ViewPlane(picture, i, least.planes[i], most.planes[i]);
    if (!plane) return std::nullopt;
    view.planes[i] = *plane;
  }
  return view;
}

void CopyPlanes(const PictureView& from, const PictureView& to) {
  for (uint32_t i = 0; i < to.planeCount; ++i) {
    if (from.planes[i].top != to.planes[i].top) CopyPlane(from.planes[i], to.planes[i], GetByteOrder(to.format, i));
  }
}

bool QuentaIsPictureUsable(IRawVideoFrame& picture) { return ViewPicture(picture).has_value(); }

}  // namespace Quenta
