#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "nvidia/nvidia_abi.h"

namespace NvidiaDouble {

struct AvDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
template <typename T>
using AvPtr = std::unique_ptr<T, AvDeleter>;

// Stands in for the hardware: encodes with an open libx264 on a thread of its own, and keeps the newest two pictures
// back until it is given the last one.
class Pipeline {
 public:
  Pipeline(AvPtr<AVCodecContext> x264, Quenta::NvCallbacks callbacks, void* user);
  // Drops what it still holds.
  ~Pipeline();

  // Copies the picture. False for one that it does not take.
  bool Add(const Quenta::NvFrameParams& picture);
  // The SPS and the PPS, each behind its 16-bit length.
  const std::vector<uint8_t>& ParameterSets() const { return parameterSets_; }

 private:
  bool HasQuirk(const char* name, int64_t picture) const { return quirk_ == name + (' ' + std::to_string(picture)); }
  AvPtr<AVFrame> NextPicture();
  void Encode(AVFrame& picture);
  void Deliver(const AVPacket& packet);

  const AvPtr<AVCodecContext> x264_;
  const Quenta::NvCallbacks callbacks_;
  void* const user_;
  const std::string quirk_;
  const std::vector<uint8_t> parameterSets_;
  const int width_;
  const int height_;
  int64_t added_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AvPtr<AVFrame>> pictures_;
  bool sawLast_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace NvidiaDouble
