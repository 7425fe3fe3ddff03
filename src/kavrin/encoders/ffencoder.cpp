/*
 * Runs one encoder of the codec library behind the two-state interface of the base class. The
 * constructor finds the codec, TakeParam only stores settings, and Start turns them into a fresh
 * context and opens it, so a change takes effect at the next Start. Pictures then pass through
 * EncodePicture, which flips those whose row order differs from what the codec expects. The
 * context and the flipper exist from a successful Start until Stop.
 */
#include "encoders/ffencoder.h"

#include <algorithm>

#include "common/codec_names.h"
#include "common/fflibrary.h"
#include "common/pictures.h"
#include "varnebased/exception.h"

namespace Quenta {

using namespace KavrinLib;
using VarneBased::CCriticalSectionGuard;

namespace {

constexpr int kAllowUnofficial = -1;

// An unknown name and a codec without an encoder fail alike. The result is a reference that
// CFFVideoEncoder keeps, so the record has to outlive it.
const AVCodec& FindEncoder(std::string_view spec) {
  std::string name;
  const CodecID id = GetCodecIdByName(spec, name);
  const AVCodec* codec = id == CodecID::Unknown ? nullptr : find_encoder(id);
  if (!codec) Raise(errNotFound, kUnknownCodec);
  return *codec;
}

// Zero is a real value here and gets stored; only kNotSet keeps what the context already holds.
template <typename T>
void ApplyIfSet(Setting<T>& setting, T value) {
  if (value != kNotSet) setting = value;
}

void ApplyStreamSettings(AVCodecContext& context, const VideoEncoderParam& param) {
  // For example, "H264" arrives as 0x48323634 and becomes 0x34363248.
  context.codec_tag = ReverseFourcc(param.fourcc);
  if (param.time_base != 0) {
    // The numerator is the low half: 25 << 32 | 1 becomes 1/25.
    context.time_base = {static_cast<int>(param.time_base & UINT32_MAX), static_cast<int>(param.time_base >> 32)};
  }
  if (param.aspect != 0) {
    // Here the numerator is the high half: 0x0010000B becomes 16:11.
    context.sample_aspect_ratio = {static_cast<int>(param.aspect >> 16), static_cast<int>(param.aspect & UINT16_MAX)};
  }
  context.gop_size = param.gop_size == kNotSet ? kDefaultGopSize : param.gop_size;
  ApplyIfSet(context.profile, param.profile);
  ApplyIfSet(context.level, param.level);
  ApplyIfSet(context.refs, param.refs);
  ApplyIfSet(context.max_b_frames, param.max_b_frames);
  // A non-zero word replaces the context's flags as a whole; it does not add to them.
  if (param.flags != 0) context.flags = param.flags;
  if (param.flags2 != 0) context.flags2 = param.flags2;

  // The JPEG encoders list the video-range YUV formats, but open for them only as an extension.
  if (context.codec_id == CodecID::Mjpeg || context.codec_id == CodecID::Ljpeg) {
    context.strict_std_compliance = kAllowUnofficial;
  }
}

void ApplyRateControl(AVCodecContext& context, const VideoEncoderParam& param) {
  const bool hasTolerance = param.bit_rate_tolerance != 0 && param.bit_rate_tolerance != kNotSet;
  context.bit_rate = param.bit_rate;
  // A bit rate of 800000 with a tolerance of 0 or kNotSet gives a tolerance of 800000.
  context.bit_rate_tolerance = hasTolerance ? param.bit_rate_tolerance : param.bit_rate;
  // Has to come before qmax is applied below, so that a caller's own limit wins.
  if (context.codec_id == CodecID::H264) context.qmax = kLargestH264Quantiser;
  ApplyIfSet(context.qmin, param.qmin);
  ApplyIfSet(context.qmax, param.qmax);
  ApplyIfSet(context.rc_max_rate, param.rc_max_rate);
  ApplyIfSet(context.rc_min_rate, param.rc_min_rate);
  ApplyIfSet(context.rc_buffer_size, param.rc_buffer_size);
  ApplyIfSet(context.rc_buffer_aggressivity, param.rc_buffer_aggressivity);
  if (param.stats_in) context.stats_in = param.stats_in;
  if (param.rc_eq) context.rc_eq = param.rc_eq;
}

}  // namespace

CFFVideoEncoder::CFFVideoEncoder(std::string_view name) : codec_(FindEncoder(name)) {}

bool CFFVideoEncoder::SetState(const void* /*data*/, uint32_t /*size*/) {
  RecordError(errNotSupported, "SetState");
  return false;
}

bool CFFVideoEncoder::Accepts(const InputType& input) {
  const bool odd = input.width % 2 != 0 || input.height % 2 != 0;
  // A 321x240 picture, for instance, is accepted for raw video only.
  if (odd && codec_.id != CodecID::RawVideo) return false;
  // A codec that lists no formats is taken to accept Yuv420P alone.
  if (codec_.pix_fmts.empty()) return input.format == PixelFormat::Yuv420P;
  return std::ranges::count(codec_.pix_fmts, input.format) != 0;
}

void CFFVideoEncoder::TakeParam(const VideoEncoderParam& param) {
  // A size between two versions counts as the older one.
  CopyParam(param, param.size >= kVideoEncoderParamSizeV2 ? kVideoEncoderParamSizeV2
                                                          : std::min(param.size, kVideoEncoderParamSizeV1));
}

void CFFVideoEncoder::Start(const InputType& input) {
  std::unique_ptr<AVCodecContext> context = alloc_codec_context();
  context->codec_type = AVMediaType::Video;
  context->codec_id = codec_.id;
  context->width = static_cast<int>(input.width);
  context->height = static_cast<int>(input.height);
  context->pix_fmt = input.format;
  context->no_lookahead = true;  // nothing drains this encoder, so a picture held back would be lost
  ApplyStreamSettings(*context, Param());
  ApplyRateControl(*context, Param());

  CCropPanKeeper cropPan(CreateRawVideoFrameCropPan());
  Require(cropPan.Get()).SetMode(CropPanMode::Flip);
  expectedTopDown_ = GetExpectedRowOrder(codec_.id, input.format, context->codec_tag);

  const CCriticalSectionGuard guard(CFFLibrary::GetLock());
  // When this fails, context_ and cropPan_ are still untouched, because both are filled only after
  // the codec has opened.
  if (open_codec(*context, codec_) < 0) Raise(errUnexpected, kCannotOpen);
  context_ = std::move(context);
  cropPan_.Reset(cropPan.Detach());
}

EncodedPicture CFFVideoEncoder::EncodePicture(IRawVideoFrame& picture, std::span<uint8_t> output) {
  IRawVideoFrame* ordered = picture.IsTopDown() == expectedTopDown_ ? &picture : cropPan_->Process(&picture);
  if (!ordered) Raise(errUnexpected, kEncodingFailed);

  const AVFrame frame = BorrowPicture(*ordered);
  const int size = encode_video(*context_, output, &frame);
  // Zero is not a failure: it yields empty bytes, which means that there was no packet.
  if (size < 0) Raise(errUnexpected, kEncodingFailed);

  const AVFrame& coded = context_->coded_frame;
  // The time is that of the coded picture, converted from units of time_base to kTicks.
  return {output.first(size), coded.key_frame, rescale_q(coded.pts, context_->time_base, kTicks)};
}

// Closing takes the same lock as opening, and the context is freed only after the codec has closed
// on it.
void CFFVideoEncoder::Stop() noexcept {
  cropPan_.Reset();
  const CCriticalSectionGuard guard(CFFLibrary::GetLock());
  close_codec(*context_);
  context_.reset();
}

}  // namespace Quenta
