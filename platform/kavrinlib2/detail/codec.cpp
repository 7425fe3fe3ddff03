/*
 * Opens, drives and closes the encoder behind an AVCodecContext. open_codec checks the settings
 * and puts an Encoder, registered or FFmpeg's, into the context; the encode calls and lend_picture
 * forward to it, and give -1 or an empty frame while none is open. Closing, or a failed opening,
 * clears the codec and puts the caller's extradata back.
 */
#include <algorithm>
#include <string_view>

#include "kavrinlib2/detail/encoder.h"
#include "quenta/av_pixel_format.h"

namespace KavrinLib {
namespace {

constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768'000;
constexpr int kMaxChannels = 64;

bool IsWithin(int64_t value, int64_t max) { return value > 0 && value <= max; }

// One of the module's, rather than FFmpeg's.
bool IsRegistered(const AVCodec& codec) { return codec.encode || codec.encode_subtitle; }

bool CanBeEncoded(const AVCodecContext& context) {
  // A bit rate of 0 or less passes: ConfigureEncoder then leaves FFmpeg's default in place.
  if (!has_possible_shape(context) || context.bit_rate > INT_MAX) return false;
  if (context.codec_type == AVMediaType::Audio) return bytes_per_sample(context.sample_fmt) > 0;
  if (context.codec_type != AVMediaType::Video) return true;
  // The frame rate, den / num, is compared by multiplying, so a zero num needs no division: the
  // limit becomes 0 and the check fails. For 1001/30000, 30000 may not exceed 1001 *
  // kMaxFrameRate.
  return IsWithin(context.time_base.den, int64_t{context.time_base.num} * kMaxFrameRate) && context.rc_max_rate >= 0 &&
         context.rc_min_rate >= 0 && context.rc_buffer_size >= 0 &&
         Quenta::ToAVPixelFormat(context.pix_fmt) != AV_PIX_FMT_NONE;
}

}  // namespace

bool has_possible_shape(const AVCodecContext& context) {
  switch (context.codec_type) {
    case AVMediaType::Video:
      // The sides are checked first because av_image_check_size takes them unsigned; it then
      // refuses pictures whose area is too large.
      return IsWithin(context.width, kMaxPictureSide) && IsWithin(context.height, kMaxPictureSide) &&
             av_image_check_size(context.width, context.height, 0, nullptr) >= 0;
    case AVMediaType::Audio:
      return context.sample_rate >= kMinSampleRate && context.sample_rate <= kMaxSampleRate &&
             IsWithin(context.channels, kMaxChannels);
    default: return true;
  }
}

AVCodecContext::AVCodecContext() = default;

AVCodecContext::~AVCodecContext() { close_codec(*this); }

std::unique_ptr<AVCodecContext> alloc_codec_context() { return std::make_unique<AVCodecContext>(); }

bool reads_pass_statistics(const AVCodec& codec) {
  // Besides the MPEG family, those of FFmpeg 5.1 that read stats_in when they open with AV_CODEC_FLAG_PASS2.
  static constexpr std::string_view kReaders[] = {"libx264",    "libx264rgb", "libtheora", "libvpx",
                                                  "libvpx-vp9", "libaom-av1", "huffyuv",   "ffvhuff"};
  // A registered codec counts as a reader without a look at its name.
  if (IsRegistered(codec)) return true;
  const ff::Codec* native = avcodec_find_encoder_by_name(codec.name);
  return native && (UsesMpegRateControl(*native) || std::ranges::count(kReaders, codec.name) > 0);
}

int open_codec(AVCodecContext& context, const AVCodec& codec) {
  // These two stay filled in even if the opening fails.
  if (context.codec_type == AVMediaType::Unknown) context.codec_type = codec.type;
  if (context.codec_id == CodecID::None) context.codec_id = codec.id;
  // A context that is already open is refused, which keeps its encoder and the extradata saved
  // there.
  if (context.encoder || context.codec_type != codec.type || !CanBeEncoded(context)) return -1;

  // A copy, not a move: the opener still finds the caller's extradata in the context, and may
  // replace it.
  std::vector<uint8_t> extradata = context.extradata;
  context.codec = &codec;
  context.coded_frame = {};
  context.encoder = IsRegistered(codec) ? OpenRegisteredEncoder(context, codec) : OpenFFmpegEncoder(context, codec);
  if (!context.encoder) {
    context.codec = nullptr;
    context.extradata = std::move(extradata);
    return -1;
  }
  context.encoder->callerExtradata = std::move(extradata);
  return 0;
}

void close_codec(AVCodecContext& context) {
  if (!context.encoder) return;
  // Taken out before the reset, which destroys the encoder that holds it.
  std::vector<uint8_t> extradata = std::move(context.encoder->callerExtradata);
  context.encoder.reset();
  context.codec = nullptr;
  context.extradata = std::move(extradata);
}

int encode_video(AVCodecContext& context, std::span<uint8_t> output, const AVFrame* picture) {
  // An open encoder of another kind also gives -1, from Encoder's defaults.
  return context.encoder ? context.encoder->EncodeVideo(output, picture) : -1;
}

AVFrame lend_picture(AVCodecContext& context) { return context.encoder ? context.encoder->LendPicture() : AVFrame{}; }

int encode_audio(AVCodecContext& context, std::span<uint8_t> output, std::span<const uint8_t> samples) {
  return context.encoder ? context.encoder->EncodeAudio(output, samples) : -1;
}

int encode_subtitle(AVCodecContext& context, std::span<uint8_t> output, const AVSubtitle& subtitle) {
  return context.encoder ? context.encoder->EncodeSubtitle(output, subtitle) : -1;
}

}  // namespace KavrinLib
