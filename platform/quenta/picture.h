#pragma once

#include "quenta/buffer.h"
#include "quenta/picture_view.h"
#include "quenta/video_frame_base.h"

namespace Quenta {

// A picture that owns its pixels and its palette, and uses the same memory for one picture after another.
// Each way to shape it takes a type that IsPictureType accepts, leaves the pixels undefined, and may throw bad_alloc.
class CPicture final : public CVideoFrameBase {
 public:
  CPicture() : CVideoFrameBase(false, PixelFormat::None, 0, 0, true) {}

  // Tightly packed: no gap between the rows, and none between the planes.
  PictureView Shape(PixelFormat format, uint32_t width, uint32_t height, bool topDown);
  // Top-down, with each row aligned and with room behind it for SIMD code to stray into.
  PictureView ShapeWithMargins(PixelFormat format, uint32_t width, uint32_t height);

  // Null is ignored.
  void SetPalette(const void* palette);
  // Takes over when and how `source` is shown: its time, repeat count and interlacing.
  void ShowLike(IRawVideoFrame& source);

  IRawVideoFrame* KAVRIN_CALL Clone() override;
  // Without the memory for them, the earlier bytes stay.
  void KAVRIN_CALL SetUserData(const uint8_t* data, uint32_t size) override;

 private:
  CPicture(const CPicture& source);

  // Gives memory to planes that have their pitches. Returns the first byte.
  uint8_t* Allocate();

  CBuffer pixels_;
  std::array<uint32_t, kPaletteEntries> palette_{};
};

}  // namespace Quenta
