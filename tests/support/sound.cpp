/*
 * Makes test sounds as interleaved doubles and measures how well another sound matches them. Tone
 * and Beep hand Generate a function of time and channel, and AudioBlock packs a stretch of the
 * result into a host frame. FindDelay finds the shift at which two sounds fit best, which Snr can
 * then take as its `delay`. Both read through SampleOrSilence, so a shift may reach past either
 * end.
 */
#include "support/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace Testing {
namespace {

using Quenta::SampleFormat;

constexpr double kTurn = 2 * std::numbers::pi;

template <typename Function>
Sound Generate(double seconds, int sampleRate, int channels, Function valueAt) {
  Sound sound{sampleRate, channels};
  for (int i = 0; i < std::lround(seconds * sampleRate); ++i) {
    // Computed from the index, not summed up, so no rounding error builds up over a long sound.
    const double time = static_cast<double>(i) / sampleRate;
    for (int channel = 0; channel < channels; ++channel) sound.samples.push_back(valueAt(time, channel));
  }
  return sound;
}

double SampleOrSilence(const Sound& sound, int index, int channel) {
  return index >= 0 && index < sound.Count() ? sound.samples[index * sound.channels + channel] : 0;
}

template <typename Sample>
Bytes Pack(std::span<const double> samples, double scale, double offset = 0) {
  Bytes bytes(samples.size() * sizeof(Sample));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double value = samples[i] * scale + offset;
    // The cast alone would cut towards zero: 0.4 in S16 is 13107.2 and becomes 13107, but -0.7
    // steps must become -1, not 0.
    const auto sample = static_cast<Sample>(std::is_integral_v<Sample> ? std::round(value) : value);
    std::memcpy(&bytes[i * sizeof sample], &sample, sizeof sample);
  }
  return bytes;
}

Bytes Pack(std::span<const double> samples, SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return Pack<uint8_t>(samples, 0x1p7, 128);
    case SampleFormat::S16: return Pack<int16_t>(samples, 0x1p15);
    // The 24 bits fill the low end of a 32-bit integer, with the sign extended: 0.5 becomes
    // 4194304.
    case SampleFormat::S24: return Pack<int32_t>(samples, 0x1p23);
    case SampleFormat::S32: return Pack<int32_t>(samples, 0x1p31);
    case SampleFormat::Float: return Pack<float>(samples, 1);
    case SampleFormat::Double: return Pack<double>(samples, 1);
  }
  throw std::invalid_argument("No such sample format");
}

}  // namespace

Sound Tone(double seconds, int sampleRate, int channels, int bits) {
  const double steps = std::ldexp(1, bits - 1);
  return Generate(seconds, sampleRate, channels, [&](double time, int channel) {
    // The pitch is the derivative of the phase, so it rises by 180 Hz a second, not 90: channel 0
    // goes from 310 Hz to 490 Hz in the first second. Rounding to whole steps, 32768 to the unit
    // at 16 bits, lets packing keep the values exactly.
    return std::round(0.4 * std::sin(kTurn * (310 + 170 * channel + 90 * time) * time) * steps) / steps;
  });
}

Sound Beep(double seconds, double at, int sampleRate, int channels) {
  return Generate(seconds, sampleRate, channels, [&](double time, int) {
    // The sine starts at phase zero and runs for 40 whole periods, so the beep has no jump at
    // either end.
    return time >= at && time < at + 0.04 ? 0.8 * std::sin(kTurn * 1000 * (time - at)) : 0;
  });
}

double BeepTime(const Sound& sound) {
  for (int i = 0; i < sound.Count(); ++i) {
    // The threshold is passed slightly after the start: at 48 kHz an unaltered beep that starts on
    // a sample gives 0.306 three samples in.
    if (std::abs(SampleOrSilence(sound, i, 0)) > 0.3) return static_cast<double>(i) / sound.sampleRate;
  }
  throw std::runtime_error("There is no beep");
}

double Snr(const Sound& expected, const Sound& actual, int delay) {
  if (expected.sampleRate != actual.sampleRate || expected.channels != actual.channels) {
    throw std::invalid_argument("The sounds differ in rate or channels");
  }
  double signal = 0;
  double noise = 0;
  for (int i = 0; i < expected.Count(); ++i) {
    for (int channel = 0; channel < expected.channels; ++channel) {
      const double value = SampleOrSilence(expected, i, channel);
      const double difference = value - SampleOrSilence(actual, i + delay, channel);
      signal += value * value;
      noise += difference * difference;
    }
  }
  // Without noise the ratio cannot be formed, hence the fixed 199. A signal 1000 times the noise
  // gives 30 dB.
  return noise > 0 ? 10 * std::log10(signal / noise) : 199;
}

int FindDelay(const Sound& expected, const Sound& actual, int limit) {
  // A few hundred samples from the middle are enough to tell, and an odd step keeps out of step with the tone.
  const int step = expected.Count() / 512 | 1;
  int best = 0;
  double leastNoise = INFINITY;
  for (int delay = -limit; delay <= limit; ++delay) {
    double noise = 0;
    // Only the first channel is compared, over the middle half. The sum stops once it reaches the
    // least so far, and a tie keeps the lower delay.
    for (int i = expected.Count() / 4; i < expected.Count() * 3 / 4 && noise < leastNoise; i += step) {
      noise += std::pow(SampleOrSilence(expected, i, 0) - SampleOrSilence(actual, i + delay, 0), 2);
    }
    if (noise < leastNoise) {
      leastNoise = noise;
      best = delay;
    }
  }
  return best;
}

AudioBlock::AudioBlock(const Sound& sound, int first, int count, SampleFormat format)
    : samples_(Pack(std::span(sound.samples).subspan(first * sound.channels, count * sound.channels), format)) {
  frame_.format = format;
  frame_.sampleRate = sound.sampleRate;
  frame_.channels = sound.channels;
  // Points into samples_, which must not be resized from here on.
  frame_.samples = samples_.data();
  frame_.sampleCount = count;
  // Widened first, as the product outgrows 32 bits: sample 24000 at 48 kHz is at 5000000 ticks.
  frame_.time = int64_t{first} * Quenta::kTicksPerSecond / sound.sampleRate;
}

Sound FirstChannels(const Sound& sound, int channels) {
  Sound part{sound.sampleRate, channels};
  // Steps by whole frames, so the sample count must be a multiple of sound.channels, and
  // `channels` must not exceed it.
  for (auto frame = sound.samples.begin(); frame != sound.samples.end(); frame += sound.channels) {
    part.samples.insert(part.samples.end(), frame, frame + channels);
  }
  return part;
}

}  // namespace Testing
