/*
 * Makes encoders from separately installed libraries usable as codecs of the codec library.
 * Opening such a codec builds an ExternalEncoderContext, which fits the context to the encoder,
 * loads and opens the encoder, and copies its header bytes into the extradata. Each picture is
 * then lent to the encoder through one reused frame.
 */
#include "encoders/ffexternal.h"

#include "encoders/codec_adapter.h"
#include "quenta_srcutils/quenta_crawvideoframe.h"
#include "varnebased/sysutils/modules.h"

namespace Quenta {

using namespace KavrinLib;

namespace {

// A missing library, a missing entry and a failure inside the boundary all end as null. The cast
// cannot check the entry's signature, so it has to take no arguments and follow KAVRIN_CALL.
IVideoEncoderEx* CreateFromLibrary(const char* fileName, const char* entryName) {
  using Entry = IVideoEncoderEx* KAVRIN_CALL();
  return Boundary(nullptr, [&]() -> IVideoEncoderEx* {
    // Never freed: the library may have threads of its own that outlive its encoders.
    const auto library = VarneBased::load_library(fileName);
    auto* create = library ? reinterpret_cast<Entry*>(VarneBased::get_proc_address(library, entryName)) : nullptr;
    return create ? create() : nullptr;
  });
}

// Changes the context to what the encoders take.
InputType FitInputType(AVCodecContext& context) {
  // 1080 / 16 is 67.5, so the height drops to 67 * 16 = 1072 and eight rows are left out. Other
  // heights pass unchanged.
  if (context.codec_id == CodecID::H264 && context.height == 1080) context.height = 1072;  // whole macroblocks
  context.pix_fmt = PixelFormat::Yuv420P;
  return InputTypeOf(context);
}

// A time base of 1/25 is sent as 1 << 32 | 25, whose low half is now 25. Fields that are not named
// here keep their defaults.
VideoEncoderParam ExternalParamOf(const AVCodecContext& context) {
  // These libraries are given the halves of the time base the other way round, which makes it the frame rate.
  const uint64_t frameRate = static_cast<uint64_t>(context.time_base.num) << 32 | context.time_base.den;
  return {.size = kVideoEncoderParamSize, .time_base = frameRate, .bit_rate = static_cast<int32_t>(context.bit_rate)};
}

class ExternalEncoderContext final : public CCodecAdapter {
 public:
  // The context is fitted before any member is built, since frame_ takes its format and size from
  // the result.
  explicit ExternalEncoderContext(AVCodecContext& context) : ExternalEncoderContext(context, FitInputType(context)) {}

 private:
  ExternalEncoderContext(AVCodecContext& context, const InputType& input)
      : frame_(false, input.format, input.width, input.height, true), encoder_(LoadExternalEncoder(context.codec_id)) {
    if (!encoder_) Raise(errNotFound, kUnknownCodec);

    // Open has the last word on the settings.
    const VideoEncoderParam param = ExternalParamOf(context);
    encoder_->SetParam(&param);
    encoder_->SetInputType(&frame_);
    if (!encoder_->Open()) Raise(errUnexpected, "Unknown exception");

    uint32_t size = 0;
    const uint8_t* header = encoder_->GetExtraData(&size);
    // The header pointer has to be non-null only when there are bytes; with size 0 the extradata
    // stays as it was.
    if (size > 0) context.extradata.assign(&Require(header), header + size);
  }

  // Copies no pixels here: the planes of frame_ are pointed at the picture's memory anew for each
  // call.
  EncodedPicture Encode(const AVFrame& picture) override {
    for (uint32_t i = 0; i < frame_.GetPlaneCount(); ++i) {
      frame_.GetPlaneRecord(i)->data = picture.data[i];
      frame_.GetPlaneRecord(i)->pitch = picture.linesize[i];
    }
    return EncodeWith(*encoder_.Get(), frame_);
  }

  // Declared before encoder_ and so destroyed after it, because the encoder was handed a pointer
  // to this frame.
  CRawVideoFrame frame_;
  CVideoEncoderKeeper encoder_;
};

constexpr PixelFormat kFormats[] = {PixelFormat::Yuv420P};

constexpr AVCodec kCodecs[] = {
    CCodecAdapter::Record<ExternalEncoderContext>("wmf_wmv3", CodecID::Wmv3, kFormats, "WMV3"),
    CCodecAdapter::Record<ExternalEncoderContext>("wmf_vc1", CodecID::Vc1, kFormats, "VC-1"),
    CCodecAdapter::Record<ExternalEncoderContext>("ati_h264", CodecID::H264, kFormats,
                                                  "ATI H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10"),
};

}  // namespace

std::span<const AVCodec> ExternalCodecs() { return kCodecs; }

// Serves both the probe at registration and the opening of a codec, so each call loads the library
// and asks for a new encoder.
IVideoEncoderEx* LoadExternalEncoder(CodecID codec) {
  switch (codec) {
    case CodecID::Wmv3: return CreateFromLibrary("Pintera.dll", "CreateWMV3Encoder");
    case CodecID::Vc1: return CreateFromLibrary("Pintera.dll", "CreateVC1Encoder");
    case CodecID::H264: return CreateFromLibrary("Hostiv.dll", "CreateATIEncoder");
    default: return nullptr;
  }
}

}  // namespace Quenta
