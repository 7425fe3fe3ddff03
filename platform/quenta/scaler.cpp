#include "quenta/scaler.h"

#include <algorithm>

#include "quenta/av_pixel_format.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Quenta {
namespace {

constexpr uint32_t kRoundWidth = 16;
constexpr uint32_t kRoundHeight = 4;

uint32_t RoundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }

// Picture rows to a row of chroma.
uint32_t ChromaStep(const PictureView& picture) {
  return std::max(LayOutPlanes(picture.format, 0, 0).planes[1].verticalFactor, 1U);
}

bool IsRound(const PictureView& picture) {
  // The shortcuts for equal sizes take two rows at a time.
  return picture.width % kRoundWidth == 0 && picture.height % std::max(ChromaStep(picture), 2U) == 0;
}

// The formats with a routine that reads past the end of even a round row.
bool IsOverread(PixelFormat format) {
  using enum PixelFormat;
  constexpr PixelFormat kFormats[] = {Rgb24, Bgr24, Argb, Abgr, Yuv410P};
  return std::ranges::count(kFormats, format) != 0;
}

bool CanReadInPlace(const PictureView& source, const PictureView& target) {
  // Shrinking to a few pixels takes a filter that is longer than the row.
  constexpr uint32_t kNarrowest = 64;
  if (std::min(source.width, target.width) < kNarrowest) return false;
  // Some routines count the pitch in words.
  return IsRound(source) && source.planes[0].pitch % 4 == 0 && !IsOverread(source.format);
}

PictureView ShapeRoundCopy(CPicture& copy, const PictureView& picture) {
  PictureView view =
      copy.ShapeWithMargins(picture.format, RoundUp(picture.width, kRoundWidth), RoundUp(picture.height, kRoundHeight));
  view.palette = picture.palette;
  return view;
}

// Where to draw: each plane whose rows are whole vectors in the target itself, and any other in a round copy.
PictureView PlaceDrawing(CPicture& copy, const PictureView& target, bool mayWriteInPlace) {
  const auto isWholeVectors = [](const PlaneView& plane) { return plane.rowBytes % kRoundWidth == 0; };
  const bool inPlace = mayWriteInPlace && IsRound(target);
  if (inPlace && std::ranges::all_of(target.planes, isWholeVectors)) return target;

  PictureView drawn = ShapeRoundCopy(copy, target);
  for (uint32_t i = 0; i < target.planeCount; ++i) {
    if (inPlace && isWholeVectors(target.planes[i])) drawn.planes[i] = target.planes[i];
  }
  return drawn;
}

// Whether the job filters across rows, and each field has rows of its own in every plane.
bool WouldBlendFields(const PictureView& source, const PictureView& target) {
  return (source.height != target.height || ChromaStep(source) != ChromaStep(target)) &&
         std::min(source.height, target.height) >= 2 * kRoundHeight;
}

// Both fields claim the height of the top one, which has an odd picture's extra row, so that one context serves both.
PictureView FieldOf(PictureView picture, uint32_t parity) {
  picture.height = (picture.height + 1) / 2;
  for (uint32_t i = 0; i < picture.planeCount; ++i) {
    PlaneView& plane = picture.planes[i];
    if (plane.rows != 0) plane = {plane.Row(parity), 2 * plane.pitch, plane.rowBytes, (plane.rows + 1 - parity) / 2};
  }
  return picture;
}

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

void FreeNothing(void*, uint8_t*) {}

// A frame that lends a view's memory. libswscale takes references to the frames of a job for its threads, so the
// frame holds a buffer, one that frees nothing: the view outlives the job. Null without memory.
FramePtr LendFrame(const PictureView& picture, AVPixelFormat format, uint32_t width, uint32_t height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_create(picture.planes[0].top, 0, FreeNothing, nullptr, 0);
  if (!frame->buf[0]) return nullptr;
  frame->format = format;
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  for (uint32_t i = 0; i < picture.planeCount; ++i) {
    frame->data[i] = picture.planes[i].top;
    frame->linesize[i] = static_cast<int>(picture.planes[i].pitch);
  }
  if (format == AV_PIX_FMT_PAL8) frame->data[1] = const_cast<uint8_t*>(picture.palette);
  return frame;
}

// libswscale makes no palettes, but it dithers to 3:3:2 bits, and those serve as indices.
AVPixelFormat ToAVTarget(PixelFormat format) {
  return format == PixelFormat::Pal8 ? AV_PIX_FMT_RGB8 : ToAVPixelFormat(format);
}

}  // namespace

bool CScaler::Scale(const PictureView& source, const PictureView& target, bool interlaced) {
  if (!interlaced || !WouldBlendFields(source, target)) return ScaleRows(source, target, Access::InPlaceIfSafe);

  // Some routines treat all that lies between two rows as their own, and in a field that is the other field.
  return ScaleRows(FieldOf(source, 0), FieldOf(target, 0), Access::ThroughCopies) &&
         ScaleRows(FieldOf(source, 1), FieldOf(target, 1), Access::ThroughCopies);
}

bool CScaler::ScaleRows(const PictureView& source, const PictureView& target, Access access) {
  Side from{source.format, source.width, source.height};
  Side to{target.format, target.width, target.height};
  if (from.width == to.width && from.height == to.height && !(IsRound(source) && IsRound(target))) {
    from.width = to.width = RoundUp(from.width, kRoundWidth);
    from.height = to.height = RoundUp(from.height, kRoundHeight);
    access = Access::ThroughCopies;
  }
  if (!Prepare(from, to)) return false;

  const bool readInPlace = access == Access::InPlaceIfSafe && CanReadInPlace(source, target);
  const PictureView read = readInPlace ? source : ShapeRoundCopy(sourceCopy_, source);
  const PictureView written = PlaceDrawing(targetCopy_, target, access == Access::InPlaceIfSafe);

  if (!readInPlace) CopyPlanes(source, read);
  if (!Run(read, written)) return false;
  CopyPlanes(written, target);
  return true;
}

bool CScaler::Run(const PictureView& source, const PictureView& target) {
  const FramePtr in = LendFrame(source, ToAVPixelFormat(from_.format), from_.width, from_.height);
  const FramePtr out = LendFrame(target, ToAVTarget(to_.format), to_.width, to_.height);
  return in && out && sws_scale_frame(context_.get(), out.get(), in.get()) >= 0;
}

bool CScaler::Prepare(const Side& from, const Side& to) {
  if (context_ && from == from_ && to == to_) return true;

  // Between pictures of one size libswscale takes shortcuts, and some of them draw seams when the rows are shared out.
  const bool resized = from.width != to.width || from.height != to.height;
  const std::pair<const char*, int64_t> options[] = {
      {"srcw", from.width},
      {"srch", from.height},
      {"src_format", ToAVPixelFormat(from.format)},
      {"dstw", to.width},
      {"dsth", to.height},
      {"dst_format", ToAVTarget(to.format)},
      {"sws_flags", SWS_BICUBIC},
      {"threads", resized ? threads_ : 1},
  };
  const auto apply = [&](const auto& option) {
    return av_opt_set_int(context_.get(), option.first, option.second, 0) >= 0;
  };
  context_.reset(sws_alloc_context());
  if (!context_ || !std::ranges::all_of(options, apply) || sws_init_context(context_.get(), nullptr, nullptr) < 0) {
    context_.reset();
    return false;
  }
  from_ = from;
  to_ = to;
  return true;
}

const std::array<uint32_t, kPaletteEntries>& CScaler::GetPalette() {
  static constexpr auto kPalette = [] {
    std::array<uint32_t, kPaletteEntries> palette{};
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
      const uint32_t red = (i >> 5) * 255 / 7;
      const uint32_t green = (i >> 2 & 7) * 255 / 7;
      const uint32_t blue = (i & 3) * 255 / 3;
      palette[i] = 0xFF000000 | red << 16 | green << 8 | blue;
    }
    return palette;
  }();
  return kPalette;
}

void CScaler::ContextDeleter::operator()(SwsContext* context) const { sws_freeContext(context); }

}  // namespace Quenta
