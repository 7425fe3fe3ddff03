/*
 * Makes deep copies of pictures whose pixels belong to someone else. The copy constructor first
 * adds up one slot per plane, then allocates a single buffer and cuts it into the same slots, so
 * both loops must skip the same planes.
 */
#include "quenta_srcutils/quenta_crawvideoframe.h"

#include <algorithm>

#include "quenta/quenta.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

constexpr uint32_t kPlaneAlignment = 16;

bool HasPixels(const PlaneRecord& plane) { return plane.data && plane.rowBytes != 0; }

// From the first byte of the first row to the last byte of the last. What a pitch promises beyond that need not exist.
uint64_t Extent(const PlaneRecord& plane) {
  // Without the test, rows - 1 would wrap around at 0. Pitch 32, 3 rows and 20 bytes per row give
  // 84.
  return plane.rows ? uint64_t{plane.pitch} * (plane.rows - 1) + plane.rowBytes : 0;
}

uint64_t SlotSize(const PlaneRecord& plane) {
  // The extent is the larger one when a row is longer than the pitch. Whole multiples of 16 keep
  // the next slot aligned.
  const uint64_t size = std::max(uint64_t{plane.pitch} * plane.rows, Extent(plane));
  return (size + kPlaneAlignment - 1) / kPlaneAlignment * kPlaneAlignment;
}

}  // namespace

CRawVideoFrame::CRawVideoFrame(bool autoDelete, PixelFormat format, uint32_t width, uint32_t height, bool topDown)
    : CVideoFrameBase(autoDelete, format, width, height, topDown) {
  if (Planes().empty()) Raise(errBadParam, "Bad pixel format");
}

CRawVideoFrame::CRawVideoFrame(const CRawVideoFrame& source) : CVideoFrameBase(source) {
  MarkAsClone();

  uint32_t size = 0;
  for (const PlaneRecord& plane : Planes()) {
    if (!HasPixels(plane)) continue;
    // Compares by subtraction, since the sum itself could overflow.
    if (SlotSize(plane) > UINT32_MAX - size) Raise(errNoMemory, kNoMemory);
    size += static_cast<uint32_t>(SlotSize(plane));
  }
  if (size == 0) return;
  buffer_.SetAlignment(kPlaneAlignment);
  buffer_.Alloc(size);

  uint8_t* slot = buffer_.GetData();
  for (PlaneRecord& plane : Planes()) {
    if (!HasPixels(plane)) continue;
    QuentaMemCopy(slot, plane.data, static_cast<uint32_t>(Extent(plane)));
    // Zeroes the padding that was not read from the source.
    std::fill(slot + Extent(plane), slot + SlotSize(plane), 0);
    plane.data = slot;
    slot += SlotSize(plane);
  }
}

IRawVideoFrame* CRawVideoFrame::Clone() {
  return Boundary(nullptr, [&] { return new CRawVideoFrame(*this); });
}

void CRawVideoFrame::SetUserData(const uint8_t* data, uint32_t size) {
  Boundary([&] { ReplaceUserData(data, size); });
}

PlaneRecord* CRawVideoFrame::GetPlaneRecord(uint32_t index) {
  if (index >= Planes().size()) Raise(errBadParam, kBadParam);
  return &Planes()[index];
}

}  // namespace Quenta
