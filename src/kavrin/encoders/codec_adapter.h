// Lets the codec library drive IVideoEncoderEx objects as if they were one of its own codecs.
#pragma once

#include <memory>

#include "encoders/encoder_base.h"
#include "kavrinlib2/codec.h"
#include "varnebased/exception.h"

namespace Quenta {

// The private data of an open context: making it opens the encoders, and destroying it closes them.
class CCodecAdapter : public KavrinLib::PrivateData {
 public:
  // The record of a codec whose adapter is constructed from the context.
  template <typename Adapter>
  static constexpr KavrinLib::AVCodec Record(const char* name, KavrinLib::CodecID id,
                                             std::span<const PixelFormat> formats, const char* longName) {
    return {.name = name,
            .type = KavrinLib::AVMediaType::Video,
            .id = id,
            .init = InitCallback<Adapter>,
            .encode = EncodeCallback,
            .pix_fmts = formats,
            .long_name = longName};
  }

 private:
  virtual EncodedPicture Encode(const KavrinLib::AVFrame& picture) = 0;

  template <typename Adapter>
  static int InitCallback(KavrinLib::AVCodecContext& context) {
    return Boundary(-1, [&] {
      context.priv_data = std::make_unique<Adapter>(context);
      return 0;
    });
  }

  static int EncodeCallback(KavrinLib::AVCodecContext& context, std::span<uint8_t> output,
                            const KavrinLib::AVFrame* picture);
};

InputType InputTypeOf(const KavrinLib::AVCodecContext& context);

// Raises what the encoder records when it fails.
EncodedPicture EncodeWith(IVideoEncoderEx& encoder, IRawVideoFrame& picture);

}  // namespace Quenta
