/*
 * Moves pictures between the tests' Image and FFmpeg's frames. Both directions pass through planar
 * YUV 4:2:0, plane by plane, and Convert covers any other pixel format. Errors are thrown, with
 * FFmpeg's reason where it gives one.
 */
#include "support/av.h"

#include <stdexcept>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Testing {
namespace {

FramePtr NewFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Needs the format and size set above. Alignment 0 leaves the choice to FFmpeg, so rows may be
  // longer than the picture is wide.
  Check(av_frame_get_buffer(frame.get(), 0), "Allocating a picture");
  return frame;
}

FramePtr Convert(const AVFrame& source, AVPixelFormat format) {
  // A clone shares the source's buffers, so writing to the result would change the source too.
  if (source.format == format) return FramePtr(av_frame_clone(&source));
  FramePtr result = NewFrame(format, source.width, source.height);
  // sws_freeContext takes the plain pointer, so Freer does not fit.
  const std::unique_ptr<SwsContext, decltype(&sws_freeContext)> scaler(
      sws_getContext(source.width, source.height, static_cast<AVPixelFormat>(source.format), source.width,
                     source.height, format, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr),
      sws_freeContext);
  if (!scaler) throw std::runtime_error("No conversion between these pixel formats");
  Check(sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, result->data, result->linesize),
        "Converting a picture");
  return result;
}

}  // namespace

void Check(int result, const std::string& what) {
  if (result >= 0) return;
  char reason[AV_ERROR_MAX_STRING_SIZE];
  throw std::runtime_error(what + ": " + av_make_error_string(reason, sizeof reason, result));
}

FramePtr ToFrame(const Image& image, AVPixelFormat format) {
  const FramePtr frame = NewFrame(AV_PIX_FMT_YUV420P, image.width, image.height);
  for (size_t i = 0; i < image.planes.size(); ++i) {
    const int width = image.PlaneWidth(i);
    av_image_copy_plane(frame->data[i], frame->linesize[i], image.planes[i].data(), width, width, image.PlaneHeight(i));
  }
  return Convert(*frame, format);
}

Image ToImage(const AVFrame& frame) {
  const FramePtr planar = Convert(frame, AV_PIX_FMT_YUV420P);
  // Only the plane sizes matter; the grey is overwritten.
  Image image = GreyImage(0, frame.width, frame.height);
  for (size_t i = 0; i < image.planes.size(); ++i) {
    const int width = image.PlaneWidth(i);
    av_image_copy_plane(image.planes[i].data(), width, planar->data[i], planar->linesize[i], width,
                        image.PlaneHeight(i));
  }
  return image;
}

}  // namespace Testing
