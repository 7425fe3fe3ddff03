/*
 * Holds the pixel formats as plane shapes and computes plane sizes from them. ShapeOf gives up to
 * four shapes, and the first empty byte order ends the list. LayOutPlanes turns them into records
 * with sizes rounded down, while LayOutWholePlanes starts from that result and overwrites the
 * sizes rounded up. Neither sets data or pitch.
 */
#include "quenta/plane_layout.h"

namespace Quenta {
namespace {

struct PlaneShape {
  std::string_view byteOrder;  // empty past the last plane
  uint32_t bytes;              // so many bytes...
  uint32_t pixels;             // ...hold so many pixels
  uint32_t verticalFactor;
};
using PictureShape = std::array<PlaneShape, kMaxPlanes>;

constexpr PictureShape Packed(std::string_view byteOrder, uint32_t pixels = 1) {
  return {{{byteOrder, static_cast<uint32_t>(byteOrder.size()), pixels, 1}}};
}

constexpr PictureShape Planar(uint32_t across, uint32_t down, PlaneShape fourth = {}) {
  return {{{"Y", 1, 1, 1}, {"U", 1, across, down}, {"V", 1, across, down}, fourth}};
}

constexpr PictureShape ShapeOf(PixelFormat format) {
  using enum PixelFormat;
  constexpr PlaneShape kAlpha = {"A", 1, 1, 1};
  switch (format) {
    case Yuv420P:
    case Yuvj420P: return Planar(2, 2);
    case Yuv422P:
    case Yuvj422P: return Planar(2, 1);
    case Yuv444P:
    case Yuvj444P: return Planar(1, 1);
    case Yuv410P: return Planar(4, 4);
    case Yuv411P: return Planar(4, 1);
    case Yuv440P: return Planar(1, 2);
    case Yuva420P: return Planar(2, 2, kAlpha);
    case Yuva444P: return Planar(1, 1, kAlpha);
    // The palette has a byte order, so it counts as a plane, but its zeros make its row bytes and
    // rows come out as 0.
    case Pal8: return {{{"P", 1, 1, 1}, {"BGRA", 0, 0, 0}}};
    case Yuyv422: return Packed("YUYV", 2);
    case Uyvy422: return Packed("UYVY", 2);
    case Uyyvyy411: return Packed("UYYVYY", 4);
    case Gray8: return Packed("Y");
    case MonoWhite:
    case MonoBlack: return Packed("M", 8);
    case Rgb24: return Packed("RGB");
    case Bgr24: return Packed("BGR");
    case Argb: return Packed("ARGB");
    case Rgba: return Packed("RGBA");
    case Abgr: return Packed("ABGR");
    case Bgra: return Packed("BGRA");
    case Rgb565Be:
    case Rgb555Be:
    case Bgr565Be:
    case Bgr555Be: return Packed("HL");
    case Rgb565Le:
    case Rgb555Le:
    case Bgr565Le:
    case Bgr555Le: return Packed("LH");
    // The byte orders are all empty here, so a layout gets a count of 0.
    default: return {};
  }
}

}  // namespace

uint32_t PlaneRecord::BytesOf(uint32_t pixels) const {
  const uint32_t denominator = bytesPerPixel >> 16;
  // Multiplying first keeps the fraction: for Uyyvyy411, 6 bytes to 4 pixels, a width of 10 gives
  // 60 / 4 = 15, where dividing first would give 12.
  return denominator ? (bytesPerPixel & 0xFFFF) * pixels / denominator : 0;
}

uint32_t PlaneRecord::RowsOf(uint32_t pictureRows) const { return verticalFactor ? pictureRows / verticalFactor : 0; }

PlaneLayout LayOutPlanes(PixelFormat format, uint32_t width, uint32_t height) {
  PlaneLayout layout;
  for (const PlaneShape& shape : ShapeOf(format)) {
    if (shape.byteOrder.empty()) break;
    PlaneRecord& plane = layout.planes[layout.count++];
    plane.bytesPerPixel = shape.pixels << 16 | shape.bytes;
    plane.verticalFactor = shape.verticalFactor;
    plane.rowBytes = plane.BytesOf(width);
    plane.rows = plane.RowsOf(height);
  }
  return layout;
}

PlaneLayout LayOutWholePlanes(PixelFormat format, uint32_t width, uint32_t height) {
  const PictureShape shapes = ShapeOf(format);
  PlaneLayout layout = LayOutPlanes(format, width, height);
  for (uint32_t i = 0; i < layout.count; ++i) {
    const PlaneShape& shape = shapes[i];
    // A palette keeps its zeros; its pixel count of 0 must not become a divisor.
    if (shape.pixels == 0) continue;
    // Rounds up to whole groups: 10 pixels of Uyyvyy411 make 3 groups, or 18 bytes.
    layout.planes[i].rowBytes = (width + shape.pixels - 1) / shape.pixels * shape.bytes;
    layout.planes[i].rows = (height + shape.verticalFactor - 1) / shape.verticalFactor;
  }
  return layout;
}

std::string_view GetByteOrder(PixelFormat format, uint32_t plane) { return ShapeOf(format)[plane].byteOrder; }

}  // namespace Quenta
