/*
 * Blocks of samples go through a resampler, and all that comes out is compared with the input or
 * with a tone computed directly at the target rate. Block is the input, with its memory ending at
 * a guard page; Recorder passes it to the resampler and gathers the output as doubles, whatever
 * the format, and WithSampleType does the scaling for both. Blocks have to be fed in order and
 * Finish called last, because the resampler holds samples back until a null block tells it that no
 * more will come.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "guarded_picture.h"
#include "quenta/quenta.h"

namespace Quenta {
namespace {

using enum SampleFormat;
using Samples = std::vector<double>;  // interleaved, from -1 to 1

constexpr SampleFormat kFormats[] = {U8, S16, S24, S32, Float, Double};
// Six bits for six channels: front left, front right, centre, low frequency, back left, back
// right.
constexpr uint64_t kSurround = 0x3F;

// Calls `use` with a sample of the format's type, its full scale and its zero.
auto WithSampleType(SampleFormat format, auto use) {
  switch (format) {
    case U8: return use(uint8_t{}, 0x1p7, 128);
    case S16: return use(int16_t{}, 0x1p15, 0);
    case S24: return use(int32_t{}, 0x1p23, 0);
    case S32: return use(int32_t{}, 0x1p31, 0);
    case Float: return use(float{}, 1.0, 0);
    default: return use(double{}, 1.0, 0);
  }
}

size_t SampleBytes(SampleFormat format) {
  return WithSampleType(format, [](auto sample, double, int) { return sizeof sample; });
}

// The getters report plain public fields, so a test can build a sound block and then falsify a
// single field. Members are initialised in the order of their declaration, which matters here:
// `size` needs `format`, `memory` needs `size`, and `data` needs `memory`.
struct Block final : IRawAudioFrame {
  Block(SampleFormat sampleFormat, int32_t sampleRate, int32_t channelCount, const Samples& samples)
      : format(sampleFormat),
        rate(sampleRate),
        channels(channelCount),
        count(samples.size() / channels),
        size(samples.size() * SampleBytes(format)),
        memory(size, Guard::Behind) {
    WithSampleType(format, [&](auto sample, double scale, int zero) {
      auto* out = reinterpret_cast<decltype(sample)*>(data);
      // The integer formats cannot hold 1 itself, as S16 would need 32768; samples for them must
      // stay below it.
      for (const double value : samples) *out++ = value * scale + zero;
    });
  }

  SampleFormat KAVRIN_CALL GetSampleFormat() override { return format; }
  int32_t KAVRIN_CALL GetSampleRate() override { return rate; }
  int32_t KAVRIN_CALL GetChannels() override { return channels; }
  uint64_t KAVRIN_CALL GetChannelLayout() override { return layout; }
  int32_t KAVRIN_CALL GetSampleCount() override { return count; }
  int64_t KAVRIN_CALL GetTimestamp() override { return 70'000; }
  uint8_t* KAVRIN_CALL GetBuffer(uint32_t, uint32_t* bytes) override {
    *bytes = size;
    return data;
  }

  SampleFormat format;
  int32_t rate;
  int32_t channels;
  uint64_t layout = 0;
  int32_t count;
  uint32_t size;
  GuardedBlock memory;
  // Separate from `memory`, so that a test can set it to null and the block is still unmapped
  // properly.
  uint8_t* data = memory.data();
};

// A resampler, and all that it has given.
struct Recorder {
  Recorder(SampleFormat format, int32_t rate, int32_t channels, uint64_t layout = 0)
      : resampler(CreateAudioResampler(format, rate, channels, layout)) {}

  bool Feed(IRawAudioFrame* block) {
    IRawAudioFrame* result = resampler->Convert(block);
    // No result can mean that the resampler is still waiting for more input, or that it refused
    // the block; HasFailed tells the two apart.
    if (!result) return !resampler->HasFailed();
    uint32_t bytes = 0;
    const uint8_t* data = result->GetBuffer(0, &bytes);
    const size_t count = size_t(result->GetSampleCount()) * result->GetChannels();
    EXPECT_EQ(bytes, count * SampleBytes(result->GetSampleFormat()));
    WithSampleType(result->GetSampleFormat(), [&](auto sample, double scale, int zero) {
      const auto* in = reinterpret_cast<const decltype(sample)*>(data);
      for (size_t i = 0; i < count; ++i) heard.push_back((in[i] - zero) / scale);
    });
    return true;
  }
  // Accepts a temporary, which is gone after the statement; what the resampler still needs from it
  // must have been copied by then.
  bool Feed(Block&& block) { return Feed(&block); }

  const Samples& Finish() {
    EXPECT_TRUE(Feed(nullptr));
    return heard;
  }

  std::unique_ptr<IAudioResampler, Releaser> resampler;
  Samples heard;
};

// A 200 Hz sine at half volume, the same in every channel. `first` sets the phase, so tones made
// piece by piece join without a jump.
Samples Tone(int rate, int channels, int first, int count) {
  Samples samples;
  for (int i = first; i < first + count; ++i) {
    samples.insert(samples.end(), channels, 0.5 * std::sin(2 * std::numbers::pi * 200 * i / rate));
  }
  return samples;
}

double LargestError(const Samples& found, const Samples& expected) {
  // A wrong length counts as an infinite error and so fails whatever limit the caller sets.
  if (found.size() != expected.size()) return INFINITY;
  double largest = 0;
  for (size_t i = 0; i < found.size(); ++i) largest = std::max(largest, std::abs(found[i] - expected[i]));
  return largest;
}

TEST(AudioResampler, LosesNoBitThatBothFormatsCanHold) {
  const auto bitsOf = [](SampleFormat format) {
    // Float counts as 24 bits because that is the precision of its significand.
    return format == U8 ? 8 : format == S16 ? 16 : format == S24 || format == Float ? 24 : 32;
  };
  for (const SampleFormat from : kFormats) {
    for (const SampleFormat to : kFormats) {
      const int bits = std::min(bitsOf(from), bitsOf(to));
      const double step = std::ldexp(1.0, 1 - bits);
      Samples samples = {-1, 1 - step, -step, step};
      // The multiplication wraps in 32 bits and scatters the values; the shift keeps the top bits
      // with their sign. For 8 bits, i = 1 gives 0x9E, which is -98, and -98 / 128 = -0.765625.
      // Every sample is thus a whole number of steps and fits both formats exactly.
      for (uint32_t i = 0; i < 40'002; ++i) samples.push_back((int32_t(i * 2654435761U) >> (32 - bits)) * step);

      Recorder recorder(to, 48000, 2);
      ASSERT_TRUE(recorder.Feed(Block(from, 48000, 2, samples)));
      EXPECT_EQ(LargestError(recorder.Finish(), samples), 0) << int(from) << " to " << int(to);
    }
  }
}

TEST(AudioResampler, Takes24BitSamplesWithoutTheirSignExtended) {
  Block block(S24, 8000, 1, {-0.5});
  *reinterpret_cast<int32_t*>(block.data) &= 0xFFFFFF;
  // Without its top byte -0.5 is stored as 0x00C00000, which taken as a plain 32-bit number would
  // read as 1.5.
  Recorder recorder(S16, 8000, 1);
  recorder.Feed(&block);
  EXPECT_EQ(recorder.Finish(), Samples{-0.5});
}

TEST(AudioResampler, KeepsPitchAndPhaseAcrossBlocks) {
  for (const SampleFormat format : kFormats) {
    for (const auto& [from, to] : {std::pair{44100, 48000}, {48000, 8000}, {8000, 44101}}) {
      Recorder recorder(format, to, 2);
      for (int first = 0; first < from; first += 1000) {
        // One second of sound in blocks of 1000 frames; at 44100 Hz the last block has only 100.
        ASSERT_TRUE(recorder.Feed(Block(format, from, 2, Tone(from, 2, first, std::min(1000, from - first)))));
      }
      // The filter has to guess what lies before the first sample and behind the last.
      Samples heard = recorder.Finish();
      ASSERT_EQ(heard.size(), 2U * to);
      EXPECT_LT(LargestError(heard, Tone(to, 2, 0, to)), 0.12);
      // Leaves out 200 frames of two channels at each end, where the filter guesses. U8 has steps
      // of 1 / 128, about 0.008, hence its wider limit.
      EXPECT_LT(LargestError({heard.begin() + 400, heard.end() - 400}, Tone(to, 2, 200, to - 400)),
                format == U8 ? 0.025 : 0.001);
    }
  }
}

TEST(AudioResampler, GivesBackAsMuchTimeAsItWasGivenHoweverShort) {
  for (const auto& [from, to] : {std::pair{44100, 48000}, {48000, 8000}, {8000, 48000}, {96000, 80243}}) {
    for (int count = 1; count < 260; count += 1 + count / 40) {
      Recorder recorder(S16, to, 1);
      recorder.Feed(Block(S16, from, 1, Samples(count, 0.25)));
      // The length is rounded to the nearest sample: one sample from 48000 to 8000 Hz is a sixth
      // and gives none, three are a half and give one.
      EXPECT_EQ(recorder.Finish().size(), size_t(std::lround(double(count) * to / from)))
          << count << " samples from " << from << " to " << to;
      // The end has been reached, so a second null block must bring nothing more.
      EXPECT_EQ(recorder.resampler->Convert(nullptr), nullptr);
    }
  }
}

TEST(AudioResampler, FollowsChangesOfTheSourceWithoutAGap) {
  Recorder recorder(Float, 48000, 1);
  // Each block lasts a tenth of a second, exactly 20 periods of the tone. Every one can therefore
  // start at phase 0 and still continue the one before.
  ASSERT_TRUE(recorder.Feed(Block(S16, 44100, 2, Tone(44100, 2, 0, 4410))));
  ASSERT_TRUE(recorder.Feed(Block(S24, 48000, 1, Tone(48000, 1, 0, 4800))));
  ASSERT_TRUE(recorder.Feed(Block(Double, 32000, 2, Tone(32000, 2, 0, 3200))));
  ASSERT_TRUE(recorder.Feed(Block(Float, 96000, 1, Tone(96000, 1, 0, 9600))));
  EXPECT_LT(LargestError(recorder.Finish(), Tone(48000, 1, 0, 4 * 4800)), 0.03);
}

TEST(AudioResampler, MixesChannelsByTheirPlaces) {
  const auto mix = [](const Samples& frame, uint64_t from, int channels, uint64_t to) {
    Block block(Float, 48000, frame.size(), frame);
    block.layout = from;
    Recorder recorder(Float, 48000, channels, to);
    recorder.Feed(&block);
    return recorder.Finish();
  };
  // Only back left sounds, so the left output must carry it and the right one stay silent.
  const Samples backLeft = mix({0, 0, 0, 0, 1, 0}, kSurround, 2, 0);
  EXPECT_GT(backLeft.at(0), 0.1);
  EXPECT_EQ(backLeft.at(1), 0);
  EXPECT_LT(LargestError(mix(Samples(6, 1), 0, 2, 0), {1, 1}), 1e-6) << "a full mix must not clip";
  EXPECT_EQ(mix({0.25, 0.5}, 0, 6, kSurround), (Samples{0.25, 0.5, 0, 0, 0, 0}));

  // A mask that is absent, has another count or is lopsided does not lose a channel.
  for (const uint64_t mask : {0x0, 0x3, 0x51}) EXPECT_EQ(mix({0.25, 0.5, 1}, mask, 3, 0x7), (Samples{0.25, 0.5, 1}));
  EXPECT_EQ(mix(Samples(11, 0.5), 0, 11, 0), Samples(11, 0.5));
}

TEST(AudioResampler, RefusesUnusableBlocksAndCarriesOn) {
  void (*const faults[])(Block&) = {
      [](Block& block) { --block.size; },
      [](Block& block) { block.data = nullptr; },
      [](Block& block) { block.count = -1; },
      [](Block& block) { block.count = INT32_MAX; },
      [](Block& block) { block.format = SampleFormat{4}; },
      [](Block& block) { block.rate = 0; },
      [](Block& block) { block.rate = 1; },
      [](Block& block) { block.rate = INT32_MAX; },
      [](Block& block) { block.channels = 0; },
      [](Block& block) { block.channels = 400, block.count = 1; },
  };
  Recorder recorder(S16, 48000, 2);
  int first = 0;
  for (const auto spoil : faults) {
    EXPECT_TRUE(recorder.Feed(Block(S16, 44100, 2, Tone(44100, 2, first, 441))));
    first += 441;
    Block block(S16, 44100, 2, Samples(1000));
    spoil(block);
    EXPECT_FALSE(recorder.Feed(&block)) << first / 441;
  }
  EXPECT_TRUE(recorder.Feed(Block(S16, 44100, 2, {}))) << "an empty block is no fault";
  // Each good block is 441 frames at 44100 Hz, or 480 at 48000. The total shows that no refused
  // block added or removed anything.
  EXPECT_LT(LargestError(recorder.Finish(), Tone(48000, 2, 0, 480 * std::size(faults))), 0.03);

  // 100 seconds * 768000 frames * 8 channels * 8 bytes = 4915200000 bytes, more than a 32-bit size
  // can express.
  EXPECT_FALSE(Recorder(Double, 768'000, 8).Feed(Block(U8, 1000, 1, Samples(100'000)))) << "5 GB of result";
}

TEST(AudioResampler, DescribesItsResult) {
  Block block(S16, 48000, 1, Samples(10));
  const Recorder recorder(S24, 48000, 6, kSurround);
  // Source and target rates are equal, so ten frames are expected to give a result at once,
  // without Finish.
  IRawAudioFrame& result = *recorder.resampler->Convert(&block);
  EXPECT_EQ(
      std::tuple(result.GetSampleFormat(), result.GetSampleRate(), result.GetChannels(), result.GetChannelLayout()),
      std::tuple(S24, 48000, 6, kSurround));
  EXPECT_EQ(result.GetTimestamp(), block.GetTimestamp());
}

TEST(AudioResampler, RefusesImpossibleTargets) {
  // Format 0, and rates or channel counts that are zero, negative or enormous, must give null and
  // not a resampler that fails later.
  EXPECT_EQ(CreateAudioResampler(SampleFormat{0}, 48000, 2, 0), nullptr);
  for (const int32_t absurd : {0, -1, INT32_MAX}) {
    EXPECT_EQ(CreateAudioResampler(S16, absurd, 2, 0), nullptr);
    EXPECT_EQ(CreateAudioResampler(S16, 48000, absurd, 0), nullptr);
  }
}

}  // namespace
}  // namespace Quenta
