// What the support library's own files share of FFmpeg.
#pragma once

#include <memory>
#include <string>

#include "support/pictures.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace Testing {

// For FFmpeg's functions that free an object through a pointer to its pointer.
template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* object) const {
    Free(&object);
  }
};

using FramePtr = std::unique_ptr<AVFrame, Freer<av_frame_free>>;

// Throws for a negative result.
void Check(int result, const std::string& what);

FramePtr ToFrame(const Image& image, AVPixelFormat format);
Image ToImage(const AVFrame& frame);

}  // namespace Testing
