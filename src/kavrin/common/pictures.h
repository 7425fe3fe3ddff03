// What the exporter and the stand-alone encoders both do with a picture on its way into an encoder.
#pragma once

#include <string_view>

#include "kavrin/frames.h"
#include "kavrinlib2/codec.h"

namespace Quenta {

// A codec tag: the first character in the low byte, and zero for characters past the end of the text.
constexpr uint32_t MakeCodecTag(std::string_view text) {
  uint32_t tag = 0;
  for (size_t i = 0; i < 4 && i < text.size(); ++i) tag |= uint32_t{static_cast<uint8_t>(text[i])} << (8 * i);
  return tag;
}

// The IsTopDown that the encoder expects of its pictures. `fourcc` is a codec tag.
bool GetExpectedRowOrder(KavrinLib::CodecID codec, PixelFormat format, uint32_t fourcc);

// The picture as the codec library takes it. The planes stay the picture's.
KavrinLib::AVFrame BorrowPicture(IRawVideoFrame& picture);

}  // namespace Quenta
