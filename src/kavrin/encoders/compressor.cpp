#include "encoders/compressor.h"

#include "encoders/codec_adapter.h"

namespace Quenta {
namespace {

std::string EncoderName(uint32_t tag) {
  std::string name = "VFW::";
  for (; (tag & UINT8_MAX) != 0; tag >>= 8) name += static_cast<char>(tag);
  return name;
}

const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The encoder has recorded why it refused.
void RaiseUnless(bool succeeded) {
  if (succeeded) return;
  RaiseRecordedError();
  Raise(errUnexpected, kCannotOpen);
}

}  // namespace

VideoEncoderParam CompressorParamOf(const KavrinLib::AVCodecContext& context) {
  const KavrinLib::AVRational aspect = context.sample_aspect_ratio;
  return {
      .size = kVideoEncoderParamSize,
      .aspect = static_cast<uint32_t>(aspect.num) << 16 | static_cast<uint32_t>(aspect.den),
      .gop_size = context.gop_size,
      .bit_rate = static_cast<int32_t>(context.bit_rate),
      .bit_rate_tolerance = context.bit_rate_tolerance,
      .profile = context.profile,
      .level = context.level,
      .refs = context.refs,
      .qmin = context.qmin,
      .qmax = context.qmax,
      .flags = context.flags,
      .flags2 = context.flags2,
      .stats_in = TextOrNull(context.stats_in),
      .rc_eq = TextOrNull(context.rc_eq),
      .rc_max_rate = context.rc_max_rate,
      .rc_min_rate = context.rc_min_rate,
      .rc_buffer_size = context.rc_buffer_size,
      .rc_buffer_aggressivity = context.rc_buffer_aggressivity,
  };
}

CCompressor::CCompressor(uint32_t tag, const InputType& input)
    : encoder_(EncoderName(tag)),
      header_(MakeBitmapHeader(input)),
      frame_(false, input.format, input.width, input.height, true) {
  frame_.GetPlaneRecord(0)->pitch = BitmapPitch(header_);
  if (!encoder_.SetInputType(&frame_)) Raise(errBadParam, kBadInputFormat);
}

void CCompressor::SetState(std::span<const uint8_t> state) {
  if (!state.empty()) encoder_.SetState(state.data(), static_cast<uint32_t>(state.size()));
}

void CCompressor::SetParam(const VideoEncoderParam& param) { RaiseUnless(encoder_.SetParam(&param)); }

void CCompressor::Open() { RaiseUnless(encoder_.Open()); }

std::vector<uint8_t> CCompressor::ExtraData() {
  uint32_t size = 0;
  const uint8_t* bytes = encoder_.GetExtraData(&size);
  if (!bytes) RaiseRecordedError();
  return {bytes, bytes + size};
}

EncodedPicture CCompressor::Encode(const PackedPlane& plane) {
  frame_.GetPlaneRecord(0)->data = packer_.Pack(plane, header_);
  return EncodeWith(encoder_, frame_);
}

}  // namespace Quenta
