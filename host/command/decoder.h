#pragma once

#include <exception>
#include <memory>
#include <span>
#include <stop_token>
#include <thread>

#include "host/command/channel.h"
#include "host/command/feed.h"

namespace Host {

// Lets FFmpeg choose, as the ffmpeg command does: the thread count that a user gives is for the encoders alone.
constexpr int kAutomaticThreads = 0;

// An open decoder for packets whose times are in ticks.
AvPtr<AVCodecContext> OpenDecoder(const AVStream& stream, int threads);

void ReportDecodingError(Source& source, const AVCodecContext& decoder, int error);

// What a decoding feed does with the frames that come out.
class Player {
 public:
  virtual ~Player() = default;

  // On the feed's playing thread. It may take the frame's buffers.
  virtual void Play(AVFrame& frame) = 0;
  // Writes what is still held back, once the last frame has been played.
  virtual void Finish() = 0;
};

// A feed of decoded pictures or sound, which runs on threads of its own: one decodes, one gives the exporter what came
// out, so that the streams of an export are encoded side by side. The exporter takes different streams from different
// threads, and each stream from one thread at a time.
//
// Packets are still handed over in time order, and a stream that falls behind keeps the others waiting once a few of
// its packets and frames are held, so no stream gets more than a few dozen pictures or blocks ahead of another.
//
// The threads are its last members, so however the feed ends they are stopped and joined before anything that they
// use is destroyed.
class DecodingFeed final : public Feed {
 public:
  DecodingFeed(const Track& track, const Pass& pass, std::unique_ptr<Player> player);

  // Hands the packet on. What any feed's threads met so far is thrown here.
  void Take(const AVPacket& packet) override;
  // Waits until everything has been given to the exporter. What any feed's threads met is thrown here.
  void Finish() override;

 private:
  // Keeps what the work throws, and stops both threads when asked to.
  void Run(const std::stop_token& stop, void (DecodingFeed::*work)());
  void DecodeAll();
  void PlayAll();
  void Decode(const AVPacket* packet);
  void Inspect(const AVFrame& frame);
  // Refuses a gap that neither the stream's next packet nor another stream shows.
  void CheckGap(const AVPacket& packet);
  bool Reaches(const AVStream& stream, int64_t time) const;
  // Keeps the first failure, and stops both threads.
  void Fail(std::exception_ptr failure);
  void Stop();

  Source& source_;
  Timeline& timeline_;
  AVStream& input_;
  std::span<AVStream* const> inputs_;
  FirstFailure& failure_;
  std::unique_ptr<Player> player_;
  AvPtr<AVCodecContext> decoder_;
  AvPtr<AVFrame> frame_ = Own(av_frame_alloc());
  int64_t reached_ = 0;   // by the packets, on the main thread
  int64_t furthest_ = 0;  // by the frames, on the decoding thread
  Channel<AvPtr<AVPacket>> packets_;
  Channel<AvPtr<AVFrame>> frames_;
  std::jthread decoding_;
  std::jthread playing_;
};

}  // namespace Host
