// The exporter plays samples one after another, whatever their times. So a late start or a gap is filled with silence,
// and sound for a time that has been written already is left out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/command/decoder.h"
#include "host/command/failure.h"

namespace Host {
namespace {

using Quenta::SampleFormat;

// Containers round and guess the times of audio packets. Following every such wobble would put clicks into the sound.
constexpr double kToleratedDrift = 0.04;

SampleFormat FormatOf(AVSampleFormat format) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return SampleFormat::U8;
    case AV_SAMPLE_FMT_S16: return SampleFormat::S16;
    case AV_SAMPLE_FMT_S32: return SampleFormat::S32;
    case AV_SAMPLE_FMT_FLT: return SampleFormat::Float;
    case AV_SAMPLE_FMT_DBL: return SampleFormat::Double;
    default: throw Failure(errNotSupported, std::string("Can't take sound in ") + av_get_sample_fmt_name(format));
  }
}

template <size_t kSampleBytes>
void Interleave(const AVFrame& frame, uint8_t* out) {
  const size_t channels = frame.ch_layout.nb_channels;
  const size_t count = frame.nb_samples;
  for (size_t channel = 0; channel < channels; ++channel) {
    const uint8_t* in = frame.extended_data[channel];
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(out + (i * channels + channel) * kSampleBytes, in + i * kSampleBytes, kSampleBytes);
    }
  }
}

class AudioPlayer final : public Player {
 public:
  AudioPlayer(const Track& track, const Pass& pass) : output_(pass.output), stream_(track.number) {}

  void Finish() override {
    if (written_ == 0) throw NothingIn(AVMEDIA_TYPE_AUDIO);
  }

  void Play(AVFrame& frame) override {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    block_.format = FormatOf(format);
    block_.sampleRate = frame.sample_rate;
    block_.channels = frame.ch_layout.nb_channels;
    block_.channelLayout = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    sampleBytes_ = av_get_bytes_per_sample(format);

    const int64_t missing = SamplesMissingBefore(frame);
    if (missing > 0) WriteSilence(missing);
    const int64_t overlap = std::clamp<int64_t>(-missing, 0, frame.nb_samples);
    inStep_ = overlap < frame.nb_samples;
    if (!inStep_) return;
    const uint8_t* samples = av_sample_fmt_is_planar(format) != 0 ? Interleaved(frame) : frame.data[0];
    Write(samples + BytesOf(overlap), frame.nb_samples - overlap);
  }

 private:
  // Negative for an overlap.
  int64_t SamplesMissingBefore(const AVFrame& frame) const {
    if (frame.best_effort_timestamp == kNoTime) return 0;
    const double drift = static_cast<double>(frame.best_effort_timestamp) / kSecond - written_;
    return inStep_ && std::abs(drift) < kToleratedDrift ? 0 : std::llround(drift * frame.sample_rate);
  }

  const uint8_t* Interleaved(const AVFrame& frame) {
    buffer_.resize(BytesOf(frame.nb_samples));
    switch (sampleBytes_) {
      case 1: Interleave<1>(frame, buffer_.data()); break;
      case 2: Interleave<2>(frame, buffer_.data()); break;
      case 4: Interleave<4>(frame, buffer_.data()); break;
      default: Interleave<8>(frame, buffer_.data()); break;
    }
    return buffer_.data();
  }

  void WriteSilence(int64_t count) {
    constexpr int64_t kBlock = 4096;
    buffer_.assign(BytesOf(kBlock), block_.format == SampleFormat::U8 ? 0x80 : 0);
    for (; count > 0; count -= kBlock) Write(buffer_.data(), std::min(count, kBlock));
  }

  void Write(const uint8_t* samples, int64_t count) {
    block_.samples = samples;
    block_.sampleCount = static_cast<int32_t>(count);
    block_.time = std::llround(written_ * kSecond);
    output_.Write(stream_, block_);
    written_ += static_cast<double>(count) / block_.sampleRate;
  }

  size_t BytesOf(int64_t count) const { return count * block_.channels * sampleBytes_; }

  Output& output_;
  uint32_t stream_;
  AudioBlock block_;
  int sampleBytes_ = 0;
  std::vector<uint8_t> buffer_;
  double written_ = 0;   // in seconds, since the sample rate may change on the way
  bool inStep_ = false;  // until then, a block goes exactly where its time says
};

}  // namespace

std::unique_ptr<Feed> MakeAudioFeed(const Track& track, const Pass& pass) {
  return std::make_unique<DecodingFeed>(track, pass, std::make_unique<AudioPlayer>(track, pass));
}

}  // namespace Host
