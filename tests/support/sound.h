// Generated sound, and how to judge the sound that comes back.
#pragma once

#include <vector>

#include "host/frames.h"
#include "support/files.h"

namespace Testing {

struct Sound {
  int sampleRate = 48000;
  int channels = 2;
  std::vector<double> samples;  // interleaved, from -1 to 1

  // Samples per channel.
  int Count() const { return static_cast<int>(samples.size()) / channels; }
  double Seconds() const { return static_cast<double>(Count()) / sampleRate; }
};

// A rising tone with its own pitch in each channel, so a block that is lost, doubled or moved shows. Its values are
// exact in `bits` bits.
Sound Tone(double seconds, int sampleRate = 48000, int channels = 2, int bits = 16);

// Silence, but for 40 ms of 1 kHz from `at` seconds on.
Sound Beep(double seconds, double at, int sampleRate = 48000, int channels = 2);
// The second at which the first channel first gets loud. Throws if it never does.
double BeepTime(const Sound& sound);

// Signal to noise in dB over all of `expected`, which starts `delay` samples into `actual`; 199 when they are equal.
// What `actual` lacks counts as silence. Throws if the rates or the channels differ.
double Snr(const Sound& expected, const Sound& actual, int delay = 0);
// The delay, of at most `limit` samples either way, at which the two are most alike.
int FindDelay(const Sound& expected, const Sound& actual, int limit = 4096);

// The first `channels` channels of each sample.
Sound FirstChannels(const Sound& sound, int channels);

// Part of a sound as a host hands it over, with its time, in a heap block of exactly its size.
class AudioBlock {
 public:
  AudioBlock(const Sound& sound, int first, int count, Quenta::SampleFormat format = Quenta::SampleFormat::S16);
  explicit AudioBlock(const Sound& sound) : AudioBlock(sound, 0, sound.Count()) {}
  AudioBlock(const AudioBlock&) = delete;
  AudioBlock(AudioBlock&&) = default;

  Quenta::IRawAudioFrame* Get() { return &frame_; }
  Host::AudioBlock* operator->() { return &frame_; }
  Host::AudioBlock& operator*() { return frame_; }

 private:
  Bytes samples_;
  Host::AudioBlock frame_;
};

}  // namespace Testing
