/*
 * Keeps a frame's format, size, crop, plane records, repeat count and user data. Describe replaces
 * the records and clears the crop, leaving data and pitch to whoever provides the memory. Cropping
 * changes no record: GetSize and GetPlane subtract it on each call, so both tell of the same
 * trimmed picture.
 */
#include "quenta/video_frame_base.h"

namespace Quenta {

CVideoFrameBase::CVideoFrameBase(bool autoDelete, PixelFormat format, uint32_t width, uint32_t height, bool topDown)
    : pixelFormat_(format),
      width_(width),
      height_(height),
      layout_(LayOutPlanes(format, width, height)),
      autoDelete_(autoDelete),
      topDown_(topDown) {}

void CVideoFrameBase::GetSize(uint32_t* width, uint32_t* height) {
  if (width) *width = width_ - cropX_;
  if (height) *height = height_ - cropY_;
}

uint32_t CVideoFrameBase::GetBufferSize() {
  uint32_t size = 0;
  // Counts the gaps between rows as well, so the sum is 0 until the records have pitches.
  for (const PlaneRecord& plane : layout_.planes) size += plane.pitch * plane.rows;
  return size;
}

uint32_t CVideoFrameBase::GetPackedSize() const {
  uint32_t size = 0;
  for (const PlaneRecord& plane : layout_.planes) size += plane.rowBytes * plane.rows;
  return size;
}

uint8_t* CVideoFrameBase::GetPlane(uint32_t index, uint32_t* rowBytes, uint32_t* pitch, uint32_t* rows) {
  if (index >= layout_.count) return nullptr;
  const PlaneRecord& plane = layout_.planes[index];
  // Rounded down, so a plane may keep a row more than the cropped height needs: Yuv420P of height
  // 6 cropped by 3 keeps 2 chroma rows.
  const uint32_t trimmedRows = plane.RowsOf(cropY_);
  *rowBytes = plane.rowBytes - plane.BytesOf(cropX_);
  *pitch = plane.pitch;
  *rows = plane.rows - trimmedRows;
  // The trimmed rows are the bottom ones, with which a bottom-up plane begins.
  return topDown_ || !plane.data ? plane.data : plane.data + size_t{trimmedRows} * plane.pitch;
}

bool CVideoFrameBase::SetOffset(uint32_t x, uint32_t y) {
  // At least one column and one row stay. A refused offset leaves the earlier one in force.
  if (x >= width_ || y >= height_) return false;
  cropX_ = x;
  cropY_ = y;
  return true;
}

void CVideoFrameBase::Release() {
  if (autoDelete_) delete this;
}

uint32_t CVideoFrameBase::GetRepeatCount(uint32_t* extra) {
  if (extra) *extra = repeatExtra_;
  return repeatCount_;
}

void CVideoFrameBase::SetRepeatCount(uint32_t count, uint32_t extra) {
  repeatCount_ = count;
  repeatExtra_ = extra;
}

void CVideoFrameBase::GetUserData(const uint8_t** data, uint32_t* size) {
  *data = userData_.empty() ? nullptr : userData_.data();
  *size = static_cast<uint32_t>(userData_.size());
}

void CVideoFrameBase::Resize(uint32_t width, uint32_t height) {
  cropX_ = cropY_ = 0;
  if (width == width_ && height == height_) return;

  // Describe wipes data and pitch, so they are carried over: the pixels stay in place, and the new
  // size has to fit that memory.
  const PlaneLayout earlier = layout_;
  Describe(pixelFormat_, width, height);
  for (uint32_t i = 0; i < layout_.count; ++i) {
    layout_.planes[i].data = earlier.planes[i].data;
    layout_.planes[i].pitch = earlier.planes[i].pitch;
  }
}

void CVideoFrameBase::MarkAsClone() {
  autoDelete_ = true;
  auxFlag_ = true;
}

void CVideoFrameBase::Describe(PixelFormat format, uint32_t width, uint32_t height) {
  pixelFormat_ = format;
  width_ = width;
  height_ = height;
  cropX_ = cropY_ = 0;
  layout_ = LayOutPlanes(format, width, height);
}

void CVideoFrameBase::ReplaceUserData(const uint8_t* data, uint32_t size) {
  // Null keeps the earlier bytes, while a pointer with size 0 clears them. The new vector is built
  // first, so a failed allocation loses nothing.
  if (data) userData_ = std::vector<uint8_t>(data, data + size);
}

}  // namespace Quenta
