/*
 * Fills FFmpeg's stream record from the library's own. The codec parameters come from the open
 * FFmpeg encoder when there is one, and otherwise from the caller's settings. Extradata held by
 * the stream then replaces what the encoder supplied, and the time base, aspect ratio and
 * disposition are set last, in the same way for both kinds.
 */
#include <algorithm>
#include <cstring>

#include "kavrinlib2/detail/container.h"
#include "kavrinlib2/detail/encoder.h"
#include "quenta/av_pixel_format.h"

namespace KavrinLib {
namespace {

AVCodecID StreamCodec(const AVCodecContext& context) {
  if (context.codec_id != CodecID::Vfw) return ff::ToCodecId(context.codec_id);
  // Only its tag says what a compressor makes. One that FFmpeg does not know still fits into an AVI file.
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  // The null ends the list of tables. An unknown tag gives AV_CODEC_ID_NONE, and the caller passes
  // the tag itself on beside it.
  return av_codec_get_id(tables, context.codec_tag);
}

// For a stream that no FFmpeg encoder makes: a copied one, or one from a registered codec.
void DescribeFromSettings(const AVCodecContext& context, AVCodecParameters& parameters) {
  parameters.codec_type = ff::ToMediaType(context.codec_type);
  parameters.codec_id = StreamCodec(context);
  parameters.codec_tag = context.codec_tag;
  parameters.bit_rate = std::clamp<int64_t>(context.bit_rate, 0, INT_MAX);

  if (context.codec_type == AVMediaType::Video) {
    parameters.width = context.width;
    parameters.height = context.height;
    parameters.format = Quenta::ToAVPixelFormat(context.pix_fmt);
    parameters.sample_aspect_ratio = ff::ToRational(context.sample_aspect_ratio);
    parameters.bits_per_coded_sample = context.bits_per_coded_sample;
  } else if (context.codec_type == AVMediaType::Audio) {
    parameters.sample_rate = context.sample_rate;
    parameters.format = ff::ToSampleFormat(context.sample_fmt);
    parameters.frame_size = std::max(context.frame_size, 0);
    parameters.block_align = std::max(context.block_align, 0);
    parameters.bits_per_coded_sample = bits_per_codec_sample(context.codec_id);
    // Only a channel count is at hand, so the layout is FFmpeg's default for it: 2 gives stereo.
    av_channel_layout_default(&parameters.ch_layout, context.channels);
  }
}

void SetExtradata(const std::vector<uint8_t>& bytes, AVCodecParameters& parameters) {
  // Without bytes of its own, the stream keeps the extradata copied from the encoder.
  if (bytes.empty()) return;
  av_freep(&parameters.extradata);
  // FFmpeg requires zeroed padding after the bytes, not counted in extradata_size, and frees the
  // block itself, so it must come from FFmpeg's allocator.
  parameters.extradata = static_cast<uint8_t*>(ff::Allocated(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE)));
  parameters.extradata_size = static_cast<int>(bytes.size());
  std::memcpy(parameters.extradata, bytes.data(), bytes.size());
}

// MPEG video keeps its buffer size out of the parameters, and a program stream is paced by it.
void DescribeBuffer(const ff::CodecContext& encoder, ::AVStream& native) {
  for (const AVPacketSideData& side : std::span(encoder.coded_side_data, encoder.nb_coded_side_data)) {
    std::memcpy(ff::Allocated(av_stream_new_side_data(&native, side.type, side.size)), side.data, side.size);
  }
}

}  // namespace

bool DescribeStream(const AVStream& stream, ::AVStream& native) {
  const AVCodecContext& context = stream.codec;
  if (const ff::CodecContext* encoder = context.encoder ? context.encoder->Native() : nullptr) {
    if (avcodec_parameters_from_context(native.codecpar, encoder) < 0) return false;
    DescribeBuffer(*encoder, native);
  } else {
    DescribeFromSettings(context, *native.codecpar);
  }
  // Has to follow the branches above: avcodec_parameters_from_context resets the parameters and
  // would discard it.
  SetExtradata(context.extradata, *native.codecpar);

  const bool timed = context.time_base.num > 0 && context.time_base.den > 0;
  native.time_base = ff::Reduce(timed ? context.time_base : stream.time_base);
  // A codec time base of 1001/30000 gives 30000/1001 frames a second. The fallback is no frame
  // length: inverting a stream's default 1/90000 would claim 90000.
  if (timed && context.codec_type == AVMediaType::Video) native.avg_frame_rate = av_inv_q(native.time_base);
  native.sample_aspect_ratio = ff::ToRational(stream.sample_aspect_ratio);
  native.disposition = stream.disposition;
  return true;
}

}  // namespace KavrinLib
