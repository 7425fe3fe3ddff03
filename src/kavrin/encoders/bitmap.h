// Pictures as a Video for Windows compressor reads them: one plane, whose pitch follows from its format and width.
#pragma once

#include <vector>

#include "encoders/encoder_base.h"
#include "kavrinlib2/codec.h"
#include "vfw/vfw.h"

namespace Quenta {

// Raises errBadInputFormat for a pixel format that compressors are not offered, or a size that no header can hold.
Vfw::BITMAPINFOHEADER MakeBitmapHeader(const InputType& input);

uint32_t BitmapPitch(const Vfw::BITMAPINFOHEADER& header);

// The one plane of a picture in a packed format, borrowed.
struct PackedPlane {
  static PackedPlane Of(IRawVideoFrame& picture);
  static PackedPlane Of(const KavrinLib::AVFrame& picture);

  uint8_t* data = nullptr;
  uint32_t pitch = 0;
};

class CBitmapPacker {
 public:
  // The plane itself when it has the bitmap's pitch, and else a copy that has, valid until the next call.
  uint8_t* Pack(const PackedPlane& plane, const Vfw::BITMAPINFOHEADER& header);

 private:
  std::vector<uint8_t> copy_;
};

}  // namespace Quenta
