#include <algorithm>
#include <cmath>

#include "kavrinlib2/detail/feeds.h"

namespace KavrinLib {
namespace {

// The encoder's first choice, except that TTA and WavPack list theirs from 8 bits upwards.
::AVSampleFormat PreferredFormat(const ff::Codec& codec) {
  const bool coarsestFirst =
      av_get_bytes_per_sample(codec.sample_fmts[0]) == 1 && codec.sample_fmts[1] != AV_SAMPLE_FMT_NONE;
  return codec.sample_fmts[coarsestFirst ? 1 : 0];
}

// The AAC encoder searches for ever for a quantiser that fits samples far beyond full scale.
void TameSamples(ff::Frame& frame) {
  constexpr float kHeadroom = 16;
  for (uint8_t* plane : std::span(frame.extended_data, frame.ch_layout.nb_channels)) {
    for (float& sample : std::span(reinterpret_cast<float*>(plane), frame.nb_samples)) {
      sample = std::isnan(sample) ? 0 : std::clamp(sample, -kHeadroom, kHeadroom);
    }
  }
}

}  // namespace

AVSampleFormat OfferedSampleFormat(const ff::Codec& codec) {
  if (!codec.sample_fmts) return AVSampleFormat::None;
  const ::AVSampleFormat interleaved = av_get_packed_sample_fmt(PreferredFormat(codec));
  return interleaved == AV_SAMPLE_FMT_S64 ? AVSampleFormat::S32 : static_cast<AVSampleFormat>(interleaved);
}

::AVSampleFormat EncoderSampleFormat(const ff::Codec& codec, AVSampleFormat format) {
  return codec.sample_fmts && format == OfferedSampleFormat(codec) ? PreferredFormat(codec)
                                                                   : ff::ToSampleFormat(format);
}

int bytes_per_sample(AVSampleFormat format) { return av_get_bytes_per_sample(ff::ToSampleFormat(format)); }

SampleFeed::SampleFeed(ff::CodecContext& encoder, AVSampleFormat source)
    : encoder_(encoder),
      bytesPerInstant_(static_cast<size_t>(bytes_per_sample(source)) * encoder.ch_layout.nb_channels) {
  // With the same rate and layout on both sides this only moves samples: it is exact, and holds none back.
  SwrContext* splitter = nullptr;
  swr_alloc_set_opts2(&splitter, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate, &encoder.ch_layout,
                      ff::ToSampleFormat(source), encoder.sample_rate, 0, nullptr);
  splitter_ = ff::Own(splitter);
  if (swr_init(splitter) < 0) throw std::bad_alloc();
}

ff::Frame* SampleFeed::Load(std::span<const uint8_t> samples) {
  const auto count = static_cast<int>(samples.size() / bytesPerInstant_);
  if (count == 0) return nullptr;

  if (frame_->nb_samples != count || !av_frame_is_writable(frame_.get())) {
    av_frame_unref(frame_.get());
    frame_->format = encoder_.sample_fmt;
    frame_->sample_rate = encoder_.sample_rate;
    frame_->nb_samples = count;
    if (av_channel_layout_copy(&frame_->ch_layout, &encoder_.ch_layout) < 0 ||
        av_frame_get_buffer(frame_.get(), 0) < 0) {
      throw std::bad_alloc();
    }
  }
  const uint8_t* input = samples.data();
  if (swr_convert(splitter_.get(), frame_->extended_data, count, &input, count) != count) return nullptr;
  // Only lossy encoders prefer planes of floats.
  if (frame_->format == AV_SAMPLE_FMT_FLTP) TameSamples(*frame_);
  return frame_.get();
}

}  // namespace KavrinLib
