#pragma once

#include "host/command/feed.h"

namespace Host {

// Lets FFmpeg choose, as the ffmpeg command does: the thread count that a user gives is for the encoders alone.
constexpr int kAutomaticThreads = 0;

// An open decoder for packets whose times are in ticks.
AvPtr<AVCodecContext> OpenDecoder(const AVStream& stream, int threads);

void ReportDecodingError(Source& source, const AVCodecContext& decoder, int error);

// A feed of decoded pictures or sound.
class DecodingFeed : public Feed {
 public:
  DecodingFeed(const Track& track, const Pass& pass);

  void Take(const AVPacket& packet) final { Decode(&packet); }
  void Finish() override { Decode(nullptr); }

 protected:
  // It may take the frame's buffers.
  virtual void Play(AVFrame& frame) = 0;

 private:
  void Decode(const AVPacket* packet);
  void Inspect(const AVFrame& frame);

  Source& source_;
  AvPtr<AVCodecContext> decoder_;
  AvPtr<AVFrame> frame_ = Own(av_frame_alloc());
  int64_t furthest_ = 0;
};

}  // namespace Host
