#include "quenta/audio_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace Quenta {
namespace {

constexpr int32_t kLowestRate = 1000;
constexpr int32_t kHighestRate = 768'000;
constexpr int32_t kMaxChannels = 64;
constexpr int32_t kSteepDrop = 16;

// libswresample's own buffers grow with what it is given at once.
constexpr int64_t kPieceSamples = 16384;

AVSampleFormat ToAVSampleFormat(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return AV_SAMPLE_FMT_U8;
    case SampleFormat::S16: return AV_SAMPLE_FMT_S16;
    case SampleFormat::S24:
    case SampleFormat::S32: return AV_SAMPLE_FMT_S32;
    case SampleFormat::Float: return AV_SAMPLE_FMT_FLT;
    case SampleFormat::Double: return AV_SAMPLE_FMT_DBL;
  }
  return AV_SAMPLE_FMT_NONE;
}

bool HasLayout(const AudioType& type) { return std::popcount(type.layout) == type.channels; }

// Neither kind of layout made here owns memory.
AVChannelLayout ToAVChannelLayout(const AudioType& type) {
  AVChannelLayout layout{};
  if (HasLayout(type)) {
    av_channel_layout_from_mask(&layout, type.layout);
  } else {
    av_channel_layout_default(&layout, type.channels);
  }
  return layout;
}

// FFmpeg keeps 24-bit samples in the high bits of their words, and S24 in the low bits. The words may be unaligned.
template <typename Shift>
void ShiftWords(const uint8_t* in, size_t bytes, uint8_t* out, Shift shift) {
  for (size_t i = 0; i < bytes; i += sizeof(int32_t)) {
    int32_t word = 0;
    std::memcpy(&word, in + i, sizeof word);
    word = shift(word);
    std::memcpy(out + i, &word, sizeof word);
  }
}

}  // namespace

bool AudioType::IsValid() const {
  return ToAVSampleFormat(format) != AV_SAMPLE_FMT_NONE && rate >= kLowestRate && rate <= kHighestRate &&
         channels >= 1 && channels <= kMaxChannels;
}

size_t AudioType::FrameBytes() const {
  return static_cast<size_t>(av_get_bytes_per_sample(ToAVSampleFormat(format))) * channels;
}

std::unique_ptr<CAudioFilter> CAudioFilter::Create(const AudioType& source, const AudioType& target) {
  // Without word of where the channels stand, as many as the target has stay in their places.
  AudioType unplaced = source;
  unplaced.layout = source.channels == target.channels ? target.layout : 0;

  // That is also the way out for a layout too lopsided to be mixed.
  Context context = HasLayout(source) ? Open(source, target) : nullptr;
  if (!context) context = Open(unplaced, target);
  if (!context) return nullptr;
  return std::unique_ptr<CAudioFilter>(new CAudioFilter(source, target, std::move(context)));
}

CAudioFilter::Context CAudioFilter::Open(const AudioType& source, const AudioType& target) {
  AVChannelLayout from = ToAVChannelLayout(source);
  AVChannelLayout to = ToAVChannelLayout(target);
  SwrContext* made = nullptr;
  swr_alloc_set_opts2(&made, &to, ToAVSampleFormat(target.format), target.rate, &from, ToAVSampleFormat(source.format),
                      source.rate, 0, nullptr);
  Context context(made);
  if (!context) return nullptr;

  // A mix into floating point is otherwise louder than one into integers, and clips when it is played.
  av_opt_set_double(made, "rematrix_maxval", 1.0, 0);
  // A steep drop in rate takes a long filter, and computing the usual 1024 phases of it would take seconds.
  if (source.rate > kSteepDrop * target.rate) av_opt_set_int(made, "phase_shift", 6, 0);
  return swr_init(made) >= 0 ? std::move(context) : nullptr;
}

int64_t CAudioFilter::GetPending(int32_t more) const {
  return av_rescale(taken_ + more, target_.rate, source_.rate) - given_;
}

int64_t CAudioFilter::Convert(const uint8_t* in, int32_t count, uint8_t* out) {
  const int64_t pieceSamples = std::min(kPieceSamples, kPieceSamples * source_.rate / target_.rate);
  int64_t written = 0;
  for (int64_t done = 0; done < count; done += pieceSamples) {
    const int samples = static_cast<int>(std::min(pieceSamples, count - done));
    const uint8_t* piece = in + done * source_.FrameBytes();
    if (source_.format == SampleFormat::S24) {
      const size_t bytes = samples * source_.FrameBytes();
      uint8_t* widened = widened_.Reserve(bytes);
      ShiftWords(piece, bytes, widened, [](int32_t word) { return word << 8; });
      piece = widened;
    }
    const int made = Run(piece, samples, out + written * target_.FrameBytes());
    if (made < 0) return -1;
    written += made;
  }
  return written;
}

int64_t CAudioFilter::Drain(uint8_t* out) {
  if (GetPending() == 0) return 0;

  // Flushing gives nothing of a sound that is shorter than the filter, so such a sound gets silence behind it.
  constexpr int kFilterLength = 64;
  if (given_ == 0 && swr_inject_silence(context_.get(), kFilterLength * (source_.rate / target_.rate + 1)) < 0) {
    return -1;
  }
  int64_t made = Run(nullptr, 0, out);

  // At some ratios the flush ends one sample early.
  const size_t frameBytes = target_.FrameBytes();
  for (; made > 0 && GetPending() > 0; ++made, ++given_) {
    std::memcpy(out + made * frameBytes, out + (made - 1) * frameBytes, frameBytes);
  }
  return made;
}

int CAudioFilter::Run(const uint8_t* in, int count, uint8_t* out) {
  taken_ += count;
  const int made = swr_convert(context_.get(), &out, static_cast<int>(GetPending()), in ? &in : nullptr, count);
  if (made < 0) return -1;
  given_ += made;
  if (target_.format == SampleFormat::S24) {
    ShiftWords(out, made * target_.FrameBytes(), out, [](int32_t word) { return word >> 8; });
  }
  return made;
}

void CAudioFilter::ContextDeleter::operator()(SwrContext* context) const { swr_free(&context); }

}  // namespace Quenta
