// Where each setting of an AVCodecContext lives in today's FFmpeg.
#include <cstdio>

#include "kavrinlib2/detail/encoder.h"
#include "kavrinlib2/detail/feeds.h"

namespace KavrinLib {
namespace {

// The flags that still have the numbers they always had.
constexpr uint32_t kVideoFlags = AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_4MV | AV_CODEC_FLAG_QPEL | AV_CODEC_FLAG_PASS1 |
                                 AV_CODEC_FLAG_PASS2 | AV_CODEC_FLAG_LOOP_FILTER | AV_CODEC_FLAG_GRAY |
                                 AV_CODEC_FLAG_PSNR | AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_LOW_DELAY |
                                 AV_CODEC_FLAG_AC_PRED | AV_CODEC_FLAG_INTERLACED_ME | AV_CODEC_FLAG_CLOSED_GOP;
constexpr uint32_t kCommonFlags = AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
constexpr uint32_t kFlags2 = AV_CODEC_FLAG2_FAST | AV_CODEC_FLAG2_LOCAL_HEADER;

// MPEG-4 stores the denominator of its time base in 16 bits.
constexpr int kMpeg4MaxTimeTerm = 65'535;

template <typename T, typename Field>
void Apply(const Setting<T>& setting, Field& field) {
  if (setting.IsAssigned()) field = setting;
}

// An option that only some encoders have; the others have nothing for it to steer.
void SetPrivate(ff::CodecContext& encoder, const char* option, const std::string& value) {
  if (encoder.codec->priv_class) av_opt_set(encoder.priv_data, option, value.c_str(), 0);
}

void ApplyPicture(const AVCodecContext& context, ff::CodecContext& encoder) {
  encoder.width = context.width;
  encoder.height = context.height;
  encoder.pix_fmt = EncoderPixelFormat(*encoder.codec, context.pix_fmt);
  encoder.sample_aspect_ratio = ff::ToRational(context.sample_aspect_ratio);
  encoder.bits_per_coded_sample = context.bits_per_coded_sample;
  encoder.time_base = ff::Reduce(context.time_base, context.codec_id == CodecID::Mpeg4 ? kMpeg4MaxTimeTerm : INT_MAX);
  encoder.framerate = av_inv_q(encoder.time_base);
  if (!(context.flags & CODEC_FLAG_INTERLACED_DCT)) encoder.field_order = AV_FIELD_PROGRESSIVE;
}

void ApplyPictureStructure(const AVCodecContext& context, ff::CodecContext& encoder) {
  encoder.flags |= static_cast<int>(context.flags & kVideoFlags);
  // These two borrow MPEG's motion search without its tables for fields, and crash in it.
  if (encoder.codec_id == AV_CODEC_ID_SVQ1 || encoder.codec_id == AV_CODEC_ID_SNOW) {
    encoder.flags &= ~AV_CODEC_FLAG_INTERLACED_ME;
  }
  Apply(context.gop_size, encoder.gop_size);
  Apply(context.me_subpel_quality, encoder.me_subpel_quality);
  if (context.max_b_frames >= 0) Apply(context.max_b_frames, encoder.max_b_frames);
  if (context.refs >= 0) Apply(context.refs, encoder.refs);
  if (context.flags & CODEC_FLAG_SVCD_SCAN_OFFSET) SetPrivate(encoder, "scan_offset", "1");
}

void ApplyRateControl(const AVCodecContext& context, ff::CodecContext& encoder) {
  Apply(context.bit_rate_tolerance, encoder.bit_rate_tolerance);
  Apply(context.qmin, encoder.qmin);
  Apply(context.qmax, encoder.qmax);
  Apply(context.qblur, encoder.qblur);
  Apply(context.rc_max_rate, encoder.rc_max_rate);
  Apply(context.rc_min_rate, encoder.rc_min_rate);
  Apply(context.rc_buffer_size, encoder.rc_buffer_size);
  Apply(context.rc_initial_buffer_occupancy, encoder.rc_initial_buffer_occupancy);
  if (context.rc_buffer_aggressivity.IsAssigned()) {
    SetPrivate(encoder, "rc_buf_aggressivity", std::to_string(context.rc_buffer_aggressivity));
  }
  if (!context.rc_eq.empty()) SetPrivate(encoder, "rc_eq", context.rc_eq);
}

void ApplyExternalLibraries(const AVCodecContext& context, ff::CodecContext& encoder) {
  if (context.codec_id == CodecID::H264) {
    const std::string& statistics = context.flags & CODEC_FLAG_PASS2 ? context.stats_in : context.stats_out;
    if (!statistics.empty()) SetPrivate(encoder, "stats", statistics);
    if (context.no_lookahead && context.max_b_frames == 0) SetPrivate(encoder, "tune", "zerolatency");
    // x264's AVX-512 look-ahead takes 8 macroblocks at a time and reads stale memory past a row that ends in between,
    // so that the same export would not give the same file twice.
    if ((context.width + 15) / 16 % 8 != 0) SetPrivate(encoder, "x264-params", "cpu-independent=1");
  }
  // x265 goes round FFmpeg: left alone it prints, and takes every core.
  SetPrivate(encoder, "x265-params", "log-level=none:pools=" + std::to_string(context.thread_count));
}

// The layout asked for, else the usual one, else whichever the encoder has for that many channels.
void ApplyChannelLayout(const AVCodecContext& context, ff::CodecContext& encoder) {
  AVChannelLayout& layout = encoder.ch_layout;
  if (av_channel_layout_from_mask(&layout, context.channel_layout) == 0) return;
  av_channel_layout_default(&layout, context.channels);

  const AVChannelLayout* sameCount = nullptr;
  for (const AVChannelLayout* entry = encoder.codec->ch_layouts; entry && entry->nb_channels; ++entry) {
    if (av_channel_layout_compare(entry, &layout) == 0) return;
    if (!sameCount && entry->nb_channels == context.channels) sameCount = entry;
  }
  if (sameCount) av_channel_layout_copy(&layout, sameCount);
}

void ApplySound(const AVCodecContext& context, ff::CodecContext& encoder) {
  encoder.sample_rate = context.sample_rate;
  encoder.sample_fmt = EncoderSampleFormat(*encoder.codec, context.sample_fmt);
  encoder.bits_per_raw_sample = context.bits_per_raw_sample;
  encoder.time_base = {1, context.sample_rate};
  ApplyChannelLayout(context, encoder);
}

}  // namespace

ff::Owned<ff::CodecContext> ConfigureEncoder(const AVCodecContext& context, const ff::Codec& codec) {
  auto encoder = ff::Own(avcodec_alloc_context3(&codec));
  if (context.bit_rate > 0) encoder->bit_rate = context.bit_rate;
  encoder->codec_tag = context.codec_tag;
  encoder->time_base = ff::ToRational(context.time_base);
  encoder->thread_count = context.thread_count;
  encoder->flags |= static_cast<int>(context.flags & kCommonFlags);
  encoder->flags2 |= static_cast<int>(context.flags2 & kFlags2);
  Apply(context.profile, encoder->profile);
  Apply(context.level, encoder->level);
  Apply(context.strict_std_compliance, encoder->strict_std_compliance);
  if (codec.capabilities & AV_CODEC_CAP_EXPERIMENTAL) encoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;

  if (context.codec_type == AVMediaType::Video) {
    ApplyPicture(context, *encoder);
    ApplyPictureStructure(context, *encoder);
    ApplyRateControl(context, *encoder);
    ApplyExternalLibraries(context, *encoder);
  } else if (context.codec_type == AVMediaType::Audio) {
    ApplySound(context, *encoder);
  }
  return encoder;
}

void remove_statistics_side_files(const std::string& name) {
  for (const char* suffix : {".temp", ".mbtree", ".mbtree.temp"}) std::remove((name + suffix).c_str());
}

double get_option_default(const char* field) {
  // Of the settings whose option is named otherwise than their field, those with a default other than 0.
  static const std::map<std::string_view, const char*> kOptionNames = {
      {"qcompress", "qcomp"},          {"max_qdiff", "qdiff"},          {"b_quant_factor", "b_qfactor"},
      {"b_quant_offset", "b_qoffset"}, {"i_quant_factor", "i_qfactor"}, {"error_concealment", "ec"},
      {"ildct_cmp", "ildctcmp"},       {"nsse_weight", "nssew"},        {"mb_lmin", "mblmin"},
      {"mb_lmax", "mblmax"},
  };
  const auto renamed = kOptionNames.find(field);
  const char* name = renamed == kOptionNames.end() ? field : renamed->second;

  const AVClass* options = avcodec_get_class();
  const AVOption* option = av_opt_find(&options, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
  if (!option) return 0;
  return option->type == AV_OPT_TYPE_FLOAT ? option->default_val.dbl : static_cast<double>(option->default_val.i64);
}

}  // namespace KavrinLib
