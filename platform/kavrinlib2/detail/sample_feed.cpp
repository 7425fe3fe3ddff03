#include "kavrinlib2/detail/feeds.h"

namespace KavrinLib {

AVSampleFormat OfferedSampleFormat(const ff::Codec& codec) {
  if (!codec.sample_fmts) return AVSampleFormat::None;
  const ::AVSampleFormat interleaved = av_get_packed_sample_fmt(codec.sample_fmts[0]);
  return interleaved == AV_SAMPLE_FMT_S64 ? AVSampleFormat::S32 : static_cast<AVSampleFormat>(interleaved);
}

::AVSampleFormat EncoderSampleFormat(const ff::Codec& codec, AVSampleFormat format) {
  return format == OfferedSampleFormat(codec) ? codec.sample_fmts[0] : ff::ToSampleFormat(format);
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
  return swr_convert(splitter_.get(), frame_->extended_data, count, &input, count) == count ? frame_.get() : nullptr;
}

}  // namespace KavrinLib
