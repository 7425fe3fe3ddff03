/*
 * Answers the reader's questions about a frame from the fields that the host has filled in, and
 * copies no media data. The pointers to pixels, samples and palettes lead into the host's memory,
 * which must stay valid while the frame is read.
 */
#include "host/frames.h"

namespace Host {
namespace {

using Quenta::SampleFormat;

void Report(uint32_t* optionalOutput, uint32_t value) {
  if (optionalOutput != nullptr) *optionalOutput = value;
}

// The interfaces have no const, though nothing is written through these pointers.
uint8_t* Lend(const void* bytes) { return static_cast<uint8_t*>(const_cast<void*>(bytes)); }

// A format whose samples are not four bytes wide needs a case of its own.
uint32_t BytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return 1;
    case SampleFormat::S16: return 2;
    case SampleFormat::Double: return 8;
    default: return 4;
  }
}

}  // namespace

void Picture::GetSize(uint32_t* outWidth, uint32_t* outHeight) {
  Report(outWidth, width);
  Report(outHeight, height);
}

// Counts the padding of each row. Three planes with pitches of 2048, 1024 and 1024 and 1080, 540
// and 540 rows make 3317760 bytes.
uint32_t Picture::GetBufferSize() {
  uint32_t size = 0;
  for (const Plane& plane : planes) size += plane.pitch * plane.rows;
  return size;
}

uint8_t* Picture::GetPlane(uint32_t index, uint32_t* rowBytes, uint32_t* pitch, uint32_t* rows) {
  // Past the last plane the outputs are left untouched.
  if (index >= planes.size()) return nullptr;
  const Plane& plane = planes[index];
  *rowBytes = plane.rowBytes;
  *pitch = plane.pitch;
  *rows = plane.rows;
  return Lend(plane.data);
}

uint32_t Picture::GetRepeatCount(uint32_t* extra) {
  Report(extra, 0);
  return repeatCount;
}

void Picture::GetUserData(const uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
}

// Interleaved samples all lie in plane 0: 1024 samples of S16 in stereo are 4096 bytes.
uint8_t* AudioBlock::GetBuffer(uint32_t plane, uint32_t* bytes) {
  *bytes = plane == 0 ? BytesPerSample(format) * channels * sampleCount : 0;
  return plane == 0 ? Lend(samples) : nullptr;
}

void SubtitleEvent::AddBitmap(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* indices,
                              const uint32_t* palette, int32_t colorCount) {
  // The palette's size is always that of 256 entries, even if `colorCount` is lower.
  constexpr int32_t kPaletteBytes = 256 * sizeof(uint32_t);
  rects.push_back({.x = x,
                   .y = y,
                   .width = width,
                   .height = height,
                   .colorCount = colorCount,
                   .data = {Lend(indices), Lend(palette)},
                   .size = {width, kPaletteBytes}});
}

// The pointer leads into the vector, so a later AddBitmap may invalidate it.
Quenta::SubtitleRect* SubtitleEvent::GetRect(uint32_t index) { return index < rects.size() ? &rects[index] : nullptr; }

void SubtitleEvent::GetAuxPair(uint32_t* first, uint32_t* second) {
  Report(first, 0);
  Report(second, 0);
}

bool Packet::SetTimestamps(int64_t newPts, int64_t newDts) {
  pts = newPts;
  dts = newDts;
  return true;
}

}  // namespace Host
