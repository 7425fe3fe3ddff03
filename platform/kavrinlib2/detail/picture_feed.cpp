#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kavrinlib2/detail/feeds.h"
#include "quenta/av_pixel_format.h"

namespace KavrinLib {
namespace {

// The encoder's first choice, except that some, such as DPX, list grey or a palette before their true colours.
AVPixelFormat PreferredFormat(const ff::Codec& codec) {
  if (av_pix_fmt_desc_get(codec.pix_fmts[0])->nb_components >= 3) return codec.pix_fmts[0];
  return avcodec_find_best_pix_fmt_of_list(codec.pix_fmts, AV_PIX_FMT_RGB24, 0, nullptr);
}

// The preferred format if the caller has it, or else the caller's format that loses least on the way there.
PixelFormat FirstOffer(const ff::Codec& codec) {
  const AVPixelFormat preferred = PreferredFormat(codec);
  const PixelFormat same = Quenta::FromAVPixelFormat(preferred);
  if (same != PixelFormat::None || !sws_isSupportedOutput(preferred)) return same;

  static constexpr AVPixelFormat kCandidates[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                                  AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
  return Quenta::FromAVPixelFormat(avcodec_find_best_pix_fmt_of_list(kCandidates, preferred, 1, nullptr));
}

bool Takes(const ff::Codec& codec, AVPixelFormat format) {
  for (const AVPixelFormat* entry = codec.pix_fmts; entry && *entry != AV_PIX_FMT_NONE; ++entry) {
    if (*entry == format) return true;
  }
  return false;
}

// The bytes and rows of a plane as the caller has them. It rounds down where FFmpeg rounds up.
std::pair<int, int> CallerPlaneSize(const ff::Frame& frame, int plane) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(format);
  if (plane == 1 || plane == 2) return {frame.width >> layout.log2_chroma_w, frame.height >> layout.log2_chroma_h};
  if (av_pix_fmt_count_planes(format) > 1) return {frame.width, frame.height};
  return {frame.width * av_get_padded_bits_per_pixel(&layout) / 8, frame.height};
}

// What the caller's plane lacks at the right and at the bottom is repeated from its edge.
void CopyPlane(ff::Frame& frame, int plane, const uint8_t* source, ptrdiff_t pitch) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const bool chroma = plane == 1 || plane == 2;
  const int fullBytes = av_image_get_linesize(format, frame.width, plane);
  const int fullRows = AV_CEIL_RSHIFT(frame.height, chroma ? av_pix_fmt_desc_get(format)->log2_chroma_h : 0);
  const auto [bytes, rows] = CallerPlaneSize(frame, plane);

  for (int y = 0; y < fullRows; ++y) {
    uint8_t* row = frame.data[plane] + ptrdiff_t{y} * frame.linesize[plane];
    if (bytes == 0 || rows == 0) {
      std::memset(row, chroma ? 128 : 0, fullBytes);
      continue;
    }
    std::memcpy(row, source + std::min(y, rows - 1) * pitch, bytes);
    std::fill(row + bytes, row + fullBytes, row[bytes - 1]);
  }
}

}  // namespace

std::vector<PixelFormat> OfferedPixelFormats(const ff::Codec& codec) {
  if (!codec.pix_fmts) return {};
  std::vector<PixelFormat> formats{FirstOffer(codec)};
  for (const AVPixelFormat* entry = codec.pix_fmts; *entry != AV_PIX_FMT_NONE; ++entry) {
    const PixelFormat format = Quenta::FromAVPixelFormat(*entry);
    if (format != formats.front()) formats.push_back(format);
  }
  std::erase(formats, PixelFormat::None);
  return formats;
}

AVPixelFormat EncoderPixelFormat(const ff::Codec& codec, PixelFormat format) {
  const AVPixelFormat same = Quenta::ToAVPixelFormat(format);
  return codec.pix_fmts && !Takes(codec, same) && format == FirstOffer(codec) ? PreferredFormat(codec) : same;
}

PictureFeed::PictureFeed(const ff::CodecContext& encoder, PixelFormat source)
    : encoder_(encoder), source_(Quenta::ToAVPixelFormat(source)) {
  if (source_ != encoder.pix_fmt) {
    scaler_ = ff::Own(sws_getContext(encoder.width, encoder.height, source_, encoder.width, encoder.height,
                                     encoder.pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
  } else if (std::string_view(encoder.codec->name) == "libx264") {
    // x264 copies each picture during the call. The token buffer stops FFmpeg from making a copy before that.
    borrowed_ = ff::Own(av_frame_alloc());
    borrowed_->format = source_;
    borrowed_->width = encoder.width;
    borrowed_->height = encoder.height;
    borrowed_->buf[0] = ff::Allocated(av_buffer_alloc(1));
  }
}

ff::Frame& PictureFeed::Load(const AVFrame& picture) {
  const bool lent = lent_ && picture.data[0] == lent_->data[0];
  ff::Frame& loaded = lent ? *lent_ : borrowed_ ? Borrow(picture) : Copy(picture);
  ff::Frame& frame = scaler_ ? Convert(loaded) : loaded;
  frame.interlaced_frame = picture.interlaced_frame;
  frame.top_field_first = picture.top_field_first;
  frame.sample_aspect_ratio = encoder_.sample_aspect_ratio;
  return frame;
}

ff::Frame& PictureFeed::Borrow(const AVFrame& picture) {
  std::ranges::copy(picture.data, borrowed_->data);
  std::ranges::copy(picture.linesize, borrowed_->linesize);
  return *borrowed_;
}

// Only where the caller's planes are as large as FFmpeg's, for nothing needs adding at their edges.
AVFrame PictureFeed::Lend() {
  const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(source_);
  const bool whole =
      encoder_.width % (1 << layout.log2_chroma_w) == 0 && encoder_.height % (1 << layout.log2_chroma_h) == 0;
  if (borrowed_ || scaler_ || source_ == AV_PIX_FMT_PAL8 || !whole) return {};
  lent_ = &Unused(copies_, source_);
  AVFrame planes;
  std::copy_n(lent_->data, planes.data.size(), planes.data.begin());
  std::copy_n(lent_->linesize, planes.linesize.size(), planes.linesize.begin());
  return planes;
}

ff::Frame& PictureFeed::Copy(const AVFrame& picture) {
  lent_ = nullptr;  // the copy may go where it was
  ff::Frame& frame = Unused(copies_, source_);
  for (int plane = 0; plane < av_pix_fmt_count_planes(source_); ++plane) {
    CopyPlane(frame, plane, picture.data[plane], picture.linesize[plane]);
  }
  if (source_ == AV_PIX_FMT_PAL8) std::memcpy(frame.data[1], picture.data[1], AVPALETTE_SIZE);
  return frame;
}

ff::Frame& PictureFeed::Convert(const ff::Frame& picture) {
  ff::Frame& frame = Unused(converted_, encoder_.pix_fmt);
  if (sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, frame.data, frame.linesize) < 0) {
    throw std::runtime_error("Can't convert the picture for the encoder");
  }
  return frame;
}

// The pool grows to as many frames as the encoder keeps at once, and no further.
ff::Frame& PictureFeed::Unused(Pool& pool, AVPixelFormat format) const {
  for (const auto& frame : pool) {
    if (av_frame_is_writable(frame.get())) return *frame;
  }
  auto frame = ff::Own(av_frame_alloc());
  frame->format = format;
  frame->width = encoder_.width;
  frame->height = encoder_.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  return *pool.emplace_back(std::move(frame));
}

}  // namespace KavrinLib
