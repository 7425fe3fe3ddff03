#pragma once

#include "encoders/bitmap.h"
#include "encoders/vfwencoder.h"
#include "kavrinlib2/codec.h"
#include "quenta_srcutils/quenta_crawvideoframe.h"

namespace Quenta {

// The context's settings for a compressor. They hold no time base, so it reckons with 25 pictures per second.
VideoEncoderParam CompressorParamOf(const KavrinLib::AVCodecContext& context);

// A compressor as the codecs "vfw" and VP6 use it: it takes planes of any pitch, and raises when it fails.
class CCompressor {
 public:
  // `tag` is the compressor's code, as a codec tag.
  CCompressor(uint32_t tag, const InputType& input);

  // A state that the compressor does not know leaves it with its own settings.
  void SetState(std::span<const uint8_t> state);
  void SetParam(const VideoEncoderParam& param);
  // Also starts it again, with a key picture.
  void Open();
  std::vector<uint8_t> ExtraData();
  EncodedPicture Encode(const PackedPlane& plane);

  int BitsPerPixel() const { return header_.biBitCount; }

 private:
  CVFWVideoEncoder encoder_;
  Vfw::BITMAPINFOHEADER header_;
  CRawVideoFrame frame_;
  CBitmapPacker packer_;
};

}  // namespace Quenta
