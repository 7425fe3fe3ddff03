/*
 * Offers the installed Video for Windows compressors as one codec, where opening the codec
 * configures and opens a CCompressor, and encoding hands it the picture's packed plane.
 */
#include "encoders/ffvfwencoder.h"

#include "encoders/codec_adapter.h"
#include "encoders/compressor.h"

namespace Quenta {

using namespace KavrinLib;

namespace {

// The tag selects the compressor, so a zero tag has to fail before compressor_ is built.
uint32_t RequireTag(const AVCodecContext& context) {
  if (context.codec_tag == 0) Raise(errBadParam, "The fourcc has not set");
  return context.codec_tag;
}

class VfwEncoderContext final : public CCodecAdapter {
 public:
  explicit VfwEncoderContext(AVCodecContext& context) : compressor_(RequireTag(context), InputTypeOf(context)) {
    compressor_.SetState(context.extradata);  // first, so that the stream's settings apply on top of it
    compressor_.SetParam(CompressorParamOf(context));
    compressor_.Open();
    // Overwrites the saved state, which is why SetState has to read it earlier.
    context.extradata = compressor_.ExtraData();
    context.bits_per_coded_sample = compressor_.BitsPerPixel();
  }

 private:
  EncodedPicture Encode(const AVFrame& picture) override { return compressor_.Encode(PackedPlane::Of(picture)); }

  CCompressor compressor_;
};

// These formats are all packed, as Encode passes on a single plane.
constexpr PixelFormat kFormats[] = {PixelFormat::Yuyv422, PixelFormat::Bgra, PixelFormat::Bgr24, PixelFormat::Rgb555Le};

constexpr AVCodec kCodec =
    CCodecAdapter::Record<VfwEncoderContext>("vfw", CodecID::Vfw, kFormats, "Windows VFW video encoder");

}  // namespace

const AVCodec& VfwCodec() { return kCodec; }

}  // namespace Quenta
