/*
 * Shapes a picture in memory that it owns, and copies one. Shaping has a fixed order: describe the
 * planes, set their pitches, then call Allocate, which sizes the buffer from those pitches and
 * points the records into it. The view handed back borrows that memory.
 */
#include "quenta/picture.h"

#include <cstring>

namespace Quenta {

CPicture::CPicture(const CPicture& source) : CVideoFrameBase(source), palette_(source.palette_) {
  MarkAsClone();
  // The copied records still point into the source here; Allocate repoints them, so this pointer
  // is taken first.
  const uint8_t* pixels = Planes().front().data;
  std::memcpy(Allocate(), pixels, GetBufferSize());
}

PictureView CPicture::Shape(PixelFormat format, uint32_t width, uint32_t height, bool topDown) {
  Describe(format, width, height);
  SetTopDown(topDown);
  for (PlaneRecord& plane : Planes()) plane.pitch = plane.rowBytes;
  Allocate();
  return ViewPicture(*this).value();
}

PictureView CPicture::ShapeWithMargins(PixelFormat format, uint32_t width, uint32_t height) {
  Describe(format, width, height);
  SetTopDown(true);
  // Leaves more than one and at most two alignment units behind the row: with a unit of A, 2A + 1
  // bytes get a pitch of 4A.
  for (PlaneRecord& plane : Planes()) plane.pitch = (plane.rowBytes / CBuffer::kAlignment + 2) * CBuffer::kAlignment;
  Allocate();
  return ViewPicture(*this).value();
}

uint8_t* CPicture::Allocate() {
  uint8_t* const first = pixels_.Reserve(GetBufferSize());
  uint8_t* next = first;
  for (PlaneRecord& plane : Planes()) {
    plane.data = next;
    next += size_t{plane.pitch} * plane.rows;
  }
  // The palette's record has no rows, so it took no space above; it points at the member array
  // instead.
  if (GetPixelFormat() == PixelFormat::Pal8) Planes().back().data = reinterpret_cast<uint8_t*>(palette_.data());
  return first;
}

void CPicture::SetPalette(const void* palette) {
  if (palette) std::memcpy(palette_.data(), palette, sizeof palette_);
}

void CPicture::ShowLike(IRawVideoFrame& source) {
  uint32_t extra = 0;
  const uint32_t count = source.GetRepeatCount(&extra);
  SetRepeatCount(count, extra);
  SetTimestamp(source.GetTimestamp());
  SetInterlaced(source.IsInterlaced());
  SetTopFieldFirst(source.IsTopFieldFirst());
}

IRawVideoFrame* CPicture::Clone() {
  return NullWithoutMemory([&] { return new CPicture(*this); });
}

void CPicture::SetUserData(const uint8_t* data, uint32_t size) {
  NullWithoutMemory([&] {
    ReplaceUserData(data, size);
    return this;
  });
}

}  // namespace Quenta
