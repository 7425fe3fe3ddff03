#include "encoders/ffvp6encoder.h"

#include <algorithm>
#include <optional>

#include "common/pictures.h"
#include "encoders/codec_adapter.h"
#include "encoders/compressor.h"

namespace Quenta {

using namespace KavrinLib;

namespace {

constexpr uint32_t kVp6Tag = MakeCodecTag("VP62");
constexpr uint32_t kYuyvBytesPerPixel = 2;

// The YUYV picture of whole blocks that covers the input.
InputType PaddedYuyv(const InputType& input) {
  const auto wholeBlocks = [](uint32_t size) { return (size + 15) / 16 * 16; };
  return {PixelFormat::Yuyv422, wholeBlocks(input.width), wholeBlocks(input.height)};
}

// What a Flash decoder is to crop: columns in the high four bits, rows in the low four.
uint8_t AdjustmentByte(const InputType& input) {
  const InputType padded = PaddedYuyv(input);
  return static_cast<uint8_t>((padded.width - input.width) << 4 | (padded.height - input.height));
}

// Writes the alpha of a BGRA picture as the luma of a YUYV picture, whose rows run the other way.
void extract_alpha_bgra(const uint8_t* source, uint32_t sourcePitch, uint8_t* destination, uint32_t destinationPitch,
                        uint32_t width, uint32_t height) {
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* from = source + (height - 1 - y) * sourcePitch;
    uint8_t* to = destination + y * destinationPitch;
    for (size_t x = 0; x < width; ++x) to[kYuyvBytesPerPixel * x] = from[4 * x + 3];
  }
}

// The picture's colours. YUYV is padded here; BGRA goes to the compressor at its own size.
class CColourStream {
 public:
  CColourStream(CodecID codec, const InputType& input)
      : coded_(input.format == PixelFormat::Yuyv422 ? PaddedYuyv(input) : input),
        compressor_(kVp6Tag, coded_),
        // With its true row order, so that the padding lands where the decoder crops.
        source_(false, input.format, input.width, input.height, GetExpectedRowOrder(codec, input.format, 0)) {
    if (coded_ == input) return;
    cropPan_.Reset(CreateRawVideoFrameCropPan());
    Require(cropPan_.Get()).SetHorizontalPadding(coded_.width - input.width);
    cropPan_->SetVerticalPadding(coded_.height - input.height);
  }

  void Open(const VideoEncoderParam& param) {
    compressor_.SetParam(param);
    compressor_.Open();
  }

  EncodedPicture Encode(const PackedPlane& plane) { return compressor_.Encode(cropPan_ ? Pad(plane) : plane); }

 private:
  PackedPlane Pad(const PackedPlane& plane) {
    source_.GetPlaneRecord(0)->data = plane.data;
    source_.GetPlaneRecord(0)->pitch = plane.pitch;
    IRawVideoFrame* padded = cropPan_->Process(&source_);
    if (!padded) Raise(errUnexpected, kEncodingFailed);
    return PackedPlane::Of(*padded);
  }

  InputType coded_;
  CCompressor compressor_;
  CRawVideoFrame source_;
  CCropPanKeeper cropPan_;  // only where there is padding
};

// The alpha of BGRA pictures as a second VP6 stream, whose packets travel behind the colour packets.
class CAlphaStream {
 public:
  explicit CAlphaStream(const InputType& input)
      : input_(input),
        coded_(PaddedYuyv(input)),
        compressor_(kVp6Tag, coded_),
        luma_(size_t{Pitch()} * coded_.height) {}

  void Open(VideoEncoderParam param) {
    param.bit_rate = static_cast<int32_t>(int64_t{param.bit_rate} * 3 / 10);
    compressor_.SetParam(param);
    compressor_.Open();
  }

  EncodedPicture AppendTo(const EncodedPicture& colour, const PackedPlane& plane) {
    if (colour.key) compressor_.Open();  // a player that starts here needs a key picture in both streams

    // The picture is upside down, so the rows of padding below it come first.
    uint8_t* firstRow = &luma_[size_t{coded_.height - input_.height} * Pitch()];
    extract_alpha_bgra(plane.data, plane.pitch, firstRow, Pitch(), input_.width, input_.height);
    const EncodedPicture alpha = compressor_.Encode({luma_.data(), Pitch()});
    if (alpha.bytes.empty()) Raise(errUnexpected, kEncodingFailed);
    return {Join(colour.bytes, alpha.bytes), colour.key};
  }

 private:
  uint32_t Pitch() const { return coded_.width * kYuyvBytesPerPixel; }

  // The size of the colour data in 24 bits, big-endian, then the colour data and the alpha data.
  std::span<uint8_t> Join(std::span<const uint8_t> colour, std::span<const uint8_t> alpha) {
    const size_t size = colour.size();
    if (size >> 24 != 0) Raise(errBufferTooSmall, kBufferTooSmall);
    packet_.clear();
    for (const int shift : {16, 8, 0}) packet_.push_back(static_cast<uint8_t>(size >> shift));
    packet_.insert(packet_.end(), colour.begin(), colour.end());
    packet_.insert(packet_.end(), alpha.begin(), alpha.end());
    return packet_;
  }

  InputType input_;
  InputType coded_;
  CCompressor compressor_;
  std::vector<uint8_t> luma_;  // its chroma and its padding stay 0
  std::vector<uint8_t> packet_;
};

// A profile may ask for any pixel format. "vp6a" has to refuse YUYV too, which has no alpha to read.
InputType RequireListedFormat(const AVCodecContext& context) {
  if (std::ranges::count(context.codec->pix_fmts, context.pix_fmt) == 0) Raise(errBadParam, kBadInputFormat);
  return InputTypeOf(context);
}

class Vp6EncoderContext final : public CCodecAdapter {
 public:
  explicit Vp6EncoderContext(AVCodecContext& context) : colour_(context.codec_id, RequireListedFormat(context)) {
    const InputType input = InputTypeOf(context);
    const VideoEncoderParam param = CompressorParamOf(context);
    colour_.Open(param);
    if (context.codec_id == CodecID::Vp6A) alpha_.emplace(input).Open(param);
    if (context.codec_id != CodecID::Vp6) context.extradata = {AdjustmentByte(input)};
  }

 private:
  EncodedPicture Encode(const AVFrame& picture) override {
    const PackedPlane plane = PackedPlane::Of(picture);
    const EncodedPicture colour = colour_.Encode(plane);
    return alpha_ && !colour.bytes.empty() ? alpha_->AppendTo(colour, plane) : colour;
  }

  CColourStream colour_;
  std::optional<CAlphaStream> alpha_;
};

constexpr PixelFormat kFormats[] = {PixelFormat::Yuyv422, PixelFormat::Bgra};
constexpr PixelFormat kAlphaFormats[] = {PixelFormat::Bgra};

constexpr AVCodec kCodecs[] = {
    CCodecAdapter::Record<Vp6EncoderContext>("vp6", CodecID::Vp6, kFormats, "On2 VP6 Video"),
    CCodecAdapter::Record<Vp6EncoderContext>("vp6a", CodecID::Vp6A, kAlphaFormats,
                                             "On2 VP6 Alpha Video (Flash Version)"),
    CCodecAdapter::Record<Vp6EncoderContext>("vp6f", CodecID::Vp6F, kFormats, "On2 VP6 Video (Flash Version)"),
};

}  // namespace

std::span<const AVCodec> Vp6Codecs() { return kCodecs; }

}  // namespace Quenta
