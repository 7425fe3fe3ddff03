#pragma once

#include <exception>
#include <mutex>
#include <thread>

#include "host/command/channel.h"
#include "host/command/feed.h"

namespace Host {

// Lets FFmpeg choose, as the ffmpeg command does: the thread count that a user gives is for the encoders alone.
constexpr int kAutomaticThreads = 0;

// An open decoder for packets whose times are in ticks.
AvPtr<AVCodecContext> OpenDecoder(const AVStream& stream, int threads);

void ReportDecodingError(Source& source, const AVCodecContext& decoder, int error);

// A feed of decoded pictures or sound, which runs on threads of its own: one decodes, one gives the exporter what came
// out, so that the streams of an export are encoded side by side. The exporter takes different streams from different
// threads, and each stream from one thread at a time.
//
// Packets are still handed over in time order, and a stream that falls behind keeps the others waiting once a few of
// its packets and frames are held, so no stream gets more than a few dozen pictures or blocks ahead of another.
class DecodingFeed : public Feed {
 public:
  DecodingFeed(const Track& track, const Pass& pass);
  ~DecodingFeed() override;

  // Hands the packet on. What the threads met so far is thrown here.
  void Take(const AVPacket& packet) final;
  // Waits until everything has been given to the exporter. What the threads met is thrown here.
  void Finish() override;

 protected:
  // On the feed's thread while the feed runs, and so never at the same time as the derived class's Finish. It may
  // take the frame's buffers.
  virtual void Play(AVFrame& frame) = 0;

 private:
  void Start();
  void DecodeAll();
  void PlayAll();
  void Decode(const AVPacket* packet);
  void Inspect(const AVFrame& frame);
  // Keeps the first failure, and stops both threads.
  void Fail(std::exception_ptr failure);
  // If there was one.
  void ThrowFailure();

  Source& source_;
  AvPtr<AVCodecContext> decoder_;
  AvPtr<AVFrame> frame_ = Own(av_frame_alloc());
  int64_t furthest_ = 0;
  Channel<AvPtr<AVPacket>> packets_;  // null after the last
  Channel<AvPtr<AVFrame>> frames_;    // null after the last
  std::mutex failureMutex_;
  std::exception_ptr failure_;
  std::thread decoding_;
  std::thread playing_;
};

}  // namespace Host
