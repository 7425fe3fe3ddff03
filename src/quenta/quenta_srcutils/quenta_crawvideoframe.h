#pragma once

#include "quenta/video_frame_base.h"
#include "varnebased/res_keeper.h"

namespace Quenta {

// Describes a picture whose pixels stay its maker's, who sets each plane's data and pitch. A clone owns its pixels,
// and shares a palette with its source.
class CRawVideoFrame final : public CVideoFrameBase {
 public:
  // Raises "Bad pixel format" for a format that is not in the plane table.
  CRawVideoFrame(bool autoDelete, PixelFormat format, uint32_t width, uint32_t height, bool topDown);

  IRawVideoFrame* KAVRIN_CALL Clone() override;
  // Without the memory for them, the earlier bytes stay and the thread's error record says so.
  void KAVRIN_CALL SetUserData(const uint8_t* data, uint32_t size) override;

  // Never null: raises "Bad param" past the last plane.
  PlaneRecord* GetPlaneRecord(uint32_t index);

 private:
  CRawVideoFrame(const CRawVideoFrame& source);

  VarneBased::CAlignedBuffer buffer_;
};

}  // namespace Quenta
