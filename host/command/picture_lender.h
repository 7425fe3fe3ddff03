#pragma once

#include "host/command/av.h"
#include "host/frames.h"

namespace Host {

// Describes decoded frames to the exporter. Only a pixel format that Kavrin does not have is converted first.
class PictureLender {
 public:
  // Valid until the next call, and while the frame is.
  Picture& Lend(const AVFrame& frame);

 private:
  const AVFrame& Convert(const AVFrame& frame);

  Picture picture_;
  AvPtr<SwsContext> scaler_;
  AvPtr<AVFrame> converted_ = Own(av_frame_alloc());
};

}  // namespace Host
