#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <span>

#include "host/command/failure.h"
#include "host/command/output.h"
#include "host/command/timeline.h"
#include "host/command/tracks.h"

namespace Host {

// Turns one input stream's packets into the frames of one output stream, for one pass.
class Feed {
 public:
  virtual ~Feed() = default;

  virtual void Take(const AVPacket& packet) = 0;
  // Writes what is still held back.
  virtual void Finish() = 0;
};

// The first failure of a pass, on whichever thread it came. Whatever fails after it may only be its consequence.
class FirstFailure {
 public:
  void Keep(std::exception_ptr failure) {
    const std::lock_guard lock(mutex_);
    if (first_) return;
    first_ = std::move(failure);
    failed_.store(true, std::memory_order_release);
  }

  // Cheap enough for every packet.
  void ThrowIfAny() {
    if (!failed_.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(mutex_);
    std::rethrow_exception(first_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::atomic<bool> failed_ = false;
};

// What the feeds of a pass work with.
struct Pass {
  Source& source;
  Timeline& timeline;
  Output& output;
  std::filesystem::path programFolder;
  bool first;
  std::span<AVStream* const> inputs;  // those that the pass reads
  FirstFailure& failure;
};

// What a feed of video or sound says when its stream gave it nothing to write, whether encoded or copied: a file
// without that stream is not the film.
Failure NothingIn(AVMediaType kind);

// These are made before the pass begins.
std::unique_ptr<Feed> MakeVideoFeed(const Track& track, const Pass& pass);
std::unique_ptr<Feed> MakeAudioFeed(const Track& track, const Pass& pass);
std::unique_ptr<Feed> MakeSubtitleFeed(const Track& track, const Pass& pass);
std::unique_ptr<Feed> MakeCopyFeed(const Track& track, const Pass& pass);

}  // namespace Host
