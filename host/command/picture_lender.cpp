/*
 * Lends a decoded frame to the exporter as a Picture whose planes point straight into the frame's
 * memory, so no pixels are copied if FormatOf knows the format. Otherwise Convert first scales the
 * frame into a buffer kept between calls, and the planes point there. PlaneOf then works out the
 * address, pitch and size of each plane. Both the description and the conversion buffer are
 * reused, so each call overwrites what the previous one gave.
 */
#include "host/command/picture_lender.h"

#include <cstdlib>

#include "host/command/failure.h"

namespace Host {
namespace {

using Quenta::PixelFormat;

// The formats that decoders commonly give.
PixelFormat FormatOf(const AVFrame& frame) {
  // Full range can be marked by the frame's range or by a YUVJ format, and both end up as the same
  // Yuvj value.
  const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
  switch (frame.format) {
    case AV_PIX_FMT_YUV420P: return fullRange ? PixelFormat::Yuvj420P : PixelFormat::Yuv420P;
    case AV_PIX_FMT_YUV422P: return fullRange ? PixelFormat::Yuvj422P : PixelFormat::Yuv422P;
    case AV_PIX_FMT_YUV444P: return fullRange ? PixelFormat::Yuvj444P : PixelFormat::Yuv444P;
    case AV_PIX_FMT_YUVJ420P: return PixelFormat::Yuvj420P;
    case AV_PIX_FMT_YUVJ422P: return PixelFormat::Yuvj422P;
    case AV_PIX_FMT_YUVJ444P: return PixelFormat::Yuvj444P;
    case AV_PIX_FMT_YUV411P: return PixelFormat::Yuv411P;
    case AV_PIX_FMT_YUVA420P: return PixelFormat::Yuva420P;
    case AV_PIX_FMT_YUYV422: return PixelFormat::Yuyv422;
    case AV_PIX_FMT_UYVY422: return PixelFormat::Uyvy422;
    case AV_PIX_FMT_GRAY8: return PixelFormat::Gray8;
    case AV_PIX_FMT_RGB24: return PixelFormat::Rgb24;
    case AV_PIX_FMT_BGR24: return PixelFormat::Bgr24;
    case AV_PIX_FMT_RGBA: return PixelFormat::Rgba;
    case AV_PIX_FMT_BGRA: return PixelFormat::Bgra;
    default: return PixelFormat::None;
  }
}

AVPixelFormat NearestKnownFormat(AVPixelFormat format) {
  // Each entry must be one that FormatOf maps, or Lend would describe a converted picture as None.
  // AV_PIX_FMT_NONE ends the list.
  constexpr AVPixelFormat kKnown[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                      AV_PIX_FMT_RGB24,   AV_PIX_FMT_BGRA,    AV_PIX_FMT_NONE};
  return avcodec_find_best_pix_fmt_of_list(kKnown, format, 1, nullptr);
}

// Where FFmpeg rounds the chroma of an odd-sized picture up, Kavrin rounds it down.
Picture::Plane PlaneOf(const AVFrame& frame, int index) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(format);
  const bool chroma = index == 1 || index == 2;
  // A 4:2:0 picture 5 pixels wide has 5 >> 1 = 2 bytes in a chroma row here, where FFmpeg stores
  // 3.
  const int rowBytes = chroma ? frame.width >> layout.log2_chroma_w : av_image_get_linesize(format, frame.width, index);
  const int rows = chroma ? frame.height >> layout.log2_chroma_h : frame.height;
  const ptrdiff_t step = frame.linesize[index];
  // With a negative linesize, data points at the top row, which lies last in memory. For a step of
  // -100 and 4 rows, the plane starts 300 bytes earlier, at the lowest address. The pitch loses
  // the sign, so only topDown tells the direction.
  return {.data = frame.data[index] + (step < 0 ? step * (rows - 1) : 0),
          .rowBytes = static_cast<uint32_t>(rowBytes),
          .pitch = static_cast<uint32_t>(std::abs(step)),
          .rows = static_cast<uint32_t>(rows)};
}

}  // namespace

Picture& PictureLender::Lend(const AVFrame& frame) {
  const AVFrame& pixels = FormatOf(frame) != PixelFormat::None ? frame : Convert(frame);
  // Asked again since the pixels may be the converted copy. Its range was copied too, so a
  // full-range frame converted to YUV420P still becomes Yuvj420P.
  picture_.format = FormatOf(pixels);
  picture_.width = frame.width;
  picture_.height = frame.height;
  picture_.topDown = pixels.linesize[0] > 0;
  // The field flags come from the original frame, as Convert does not carry them over.
  picture_.interlaced = frame.interlaced_frame != 0;
  picture_.topFieldFirst = frame.top_field_first != 0;
  picture_.planes.clear();
  const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(pixels.format));
  for (int i = 0; i < planes; ++i) picture_.planes.push_back(PlaneOf(pixels, i));
  return picture_;
}

const AVFrame& PictureLender::Convert(const AVFrame& frame) {
  const auto from = static_cast<AVPixelFormat>(frame.format);
  const AVPixelFormat to = NearestKnownFormat(from);
  if (converted_->format != to || converted_->width != frame.width || converted_->height != frame.height) {
    // Unref also resets the format and size, so they are set after it, and av_frame_get_buffer
    // needs them to lay out the planes.
    av_frame_unref(converted_.get());
    converted_->format = to;
    converted_->width = frame.width;
    converted_->height = frame.height;
    if (av_frame_get_buffer(converted_.get(), 0) < 0) throw std::bad_alloc();
  }
  // The scaler leaves the range of YUV as it finds it.
  converted_->color_range = frame.color_range;

  // sws_getCachedContext returns the old context or frees it and makes another, so the pointer is
  // released first to keep it from being freed twice.
  scaler_.reset(sws_getCachedContext(scaler_.release(), frame.width, frame.height, from, frame.width, frame.height, to,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler_ || sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, converted_->data,
                            converted_->linesize) < 0) {
    throw Failure(errNotSupported, std::string("Can't convert pictures from ") + av_get_pix_fmt_name(from));
  }
  return *converted_;
}

}  // namespace Host
