#pragma once

#include <cstdint>
#include <memory>

#include "kavrin/frames.h"
#include "quenta/buffer.h"

struct SwrContext;

namespace Quenta {

struct AudioType {
  SampleFormat format;
  int32_t rate;
  int32_t channels;
  uint64_t layout;  // 0 for the usual one

  bool operator==(const AudioType&) const = default;
  // Whether there is such sound: a known format, and a rate and a channel count within reason.
  bool IsValid() const;
  // Of one sample of every channel.
  size_t FrameBytes() const;
};

// libswresample from one valid type to another. Over its life it gives exactly as much time as it was given.
// Counts are in samples per channel.
class CAudioFilter {
 public:
  // Null when the channels cannot be mixed into the target's.
  static std::unique_ptr<CAudioFilter> Create(const AudioType& source, const AudioType& target);

  const AudioType& GetSourceType() const { return source_; }
  // All that is still to come out once `more` samples have gone in.
  int64_t GetPending(int32_t more = 0) const;

  // Each returns the count written, or -1. `out` has room for GetPending(count), and for GetPending().
  int64_t Convert(const uint8_t* in, int32_t count, uint8_t* out);
  // Ends the filter's life.
  int64_t Drain(uint8_t* out);

 private:
  struct ContextDeleter {
    void operator()(SwrContext* context) const;
  };
  using Context = std::unique_ptr<SwrContext, ContextDeleter>;

  CAudioFilter(const AudioType& source, const AudioType& target, Context context)
      : source_(source), target_(target), context_(std::move(context)) {}

  static Context Open(const AudioType& source, const AudioType& target);
  int Run(const uint8_t* in, int count, uint8_t* out);

  AudioType source_;
  AudioType target_;
  Context context_;
  CBuffer widened_;
  int64_t taken_ = 0;
  int64_t given_ = 0;
};

}  // namespace Quenta
