#include "passes/audio_writer.h"

#include <algorithm>
#include <cstring>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

// For the codecs that take any number of samples.
constexpr int kPcmBlockSamples = 4096;

SampleFormat ResamplerFormat(const AVCodecContext& context) {
  switch (context.sample_fmt) {
    case AVSampleFormat::U8: return SampleFormat::U8;
    case AVSampleFormat::S32: return context.codec_id == CodecID::PcmS24le ? SampleFormat::S24 : SampleFormat::S32;
    case AVSampleFormat::Float: return SampleFormat::Float;
    case AVSampleFormat::Double: return SampleFormat::Double;
    default: return SampleFormat::S16;
  }
}

uint32_t BlockSize(const AVCodecContext& context) {
  const uint32_t samples = context.frame_size > 1 ? context.frame_size : kPcmBlockSamples;
  return samples * context.channels * bytes_per_sample(context.sample_fmt);
}

uint8_t SilenceByte(AVSampleFormat format) { return format == AVSampleFormat::U8 ? 0x80 : 0; }

// The resampler keeps 24-bit samples in the low bits of their words, and the encoder looks at the high ones.
void WidenTo32Bits(std::span<uint8_t> samples) {
  for (size_t at = 0; at + sizeof(uint32_t) <= samples.size(); at += sizeof(uint32_t)) {
    uint32_t word = 0;
    std::memcpy(&word, &samples[at], sizeof word);
    word <<= 8;
    std::memcpy(&samples[at], &word, sizeof word);
  }
}

}  // namespace

CAudioWriter::CAudioWriter(OutputStream& stream, const PassSettings& pass)
    : CEncodingWriter(stream, pass),
      resampler_(&Require(CreateAudioResampler(ResamplerFormat(Codec()), Codec().sample_rate, Codec().channels,
                                               Codec().channel_layout))) {
  block_.Alloc(BlockSize(Codec()));
  // Twice the block is what 64-bit PCM makes of 32-bit samples.
  output_.Alloc(std::max(kSmallOutputSize, 2 * block_.GetSize()));
}

void CAudioWriter::WriteAudioSamples(IRawAudioFrame& block) {
  // No audio encoder learns anything from a first pass.
  if (pass_.kind == PassKind::First) return;
  ConvertAudioFrame(&block);
  statistics_.ReachTicks(block.GetTimestamp());
  EncodeWholeBlocks();
}

// An encoder that takes a short last frame is given just the samples that are left, so that the sound keeps its length.
// The others get a whole frame, filled up with silence.
void CAudioWriter::Drain() {
  ConvertAudioFrame(nullptr);
  EncodeWholeBlocks();
  if (const size_t left = queue_.GetSize(); left > 0) {
    std::ranges::fill(block_.Bytes(), SilenceByte(Codec().sample_fmt));
    queue_.Read(block_.Get(), block_.GetSize());
    const uint32_t shortEnd = CODEC_CAP_SMALL_LAST_FRAME | CODEC_CAP_VARIABLE_FRAME_SIZE;
    const bool exact = Codec().frame_size <= 1 || (Codec().codec->capabilities & shortEnd);
    EncodeAudioBlock(exact ? block_.Bytes().first(left) : block_.Bytes());
  }
  while (EncodeAudioBlock({}) > 0) {
  }
}

// Into the queue. Null stands for the samples that the resampler still holds.
void CAudioWriter::ConvertAudioFrame(IRawAudioFrame* block) {
  IRawAudioFrame* converted = resampler_->Convert(block);
  if (resampler_->HasFailed()) Raise(errBadParam, kBadParam);
  if (!converted) return;

  uint32_t size = 0;
  uint8_t* samples = converted->GetBuffer(0, &size);
  if (converted->GetSampleFormat() == SampleFormat::S24) WidenTo32Bits({samples, size});
  queue_.PushBack(samples, size);
}

void CAudioWriter::EncodeWholeBlocks() {
  while (queue_.GetSize() >= block_.GetSize()) {
    queue_.Read(block_.Get(), block_.GetSize());
    EncodeAudioBlock(block_.Bytes());
  }
}

int CAudioWriter::EncodeAudioBlock(std::span<const uint8_t> samples) {
  const int size = Account(encode_audio(Codec(), output_.Bytes(), samples));
  if (size > 0) Deliver(size, true);
  return size;
}

}  // namespace Quenta
