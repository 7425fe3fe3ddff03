#include "common/pictures.h"

#include <algorithm>

namespace Quenta {

using KavrinLib::CodecID;

bool GetExpectedRowOrder(CodecID codec, PixelFormat format, uint32_t fourcc) {
  constexpr uint32_t kBottomUpYuv[] = {MakeCodecTag("IV32"), MakeCodecTag("IV41"), MakeCodecTag("IV50"),
                                       MakeCodecTag("IYUV")};
  const bool trueColor = format == PixelFormat::Bgra || format == PixelFormat::Rgb24 || format == PixelFormat::Bgr24;
  const bool rgb = trueColor || format == PixelFormat::Rgb555Le || format == PixelFormat::Bgr555Le;

  switch (codec) {
    case CodecID::Vp6: return !trueColor;
    // Flash shows VP6 the other way up.
    case CodecID::Vp6F:
    case CodecID::Vp6A: return rgb;
    case CodecID::Vfw: return !rgb && std::ranges::count(kBottomUpYuv, fourcc) == 0;
    default: return true;
  }
}

KavrinLib::AVFrame BorrowPicture(IRawVideoFrame& picture) {
  KavrinLib::AVFrame frame;
  const uint32_t planes = std::min<uint32_t>(picture.GetPlaneCount(), frame.data.size());
  for (uint32_t i = 0; i < planes; ++i) {
    uint32_t rowBytes = 0;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    frame.data[i] = picture.GetPlane(i, &rowBytes, &pitch, &rows);
    frame.linesize[i] = static_cast<int>(pitch);
  }
  frame.interlaced_frame = picture.IsInterlaced();
  frame.top_field_first = picture.IsTopFieldFirst();
  return frame;
}

}  // namespace Quenta
