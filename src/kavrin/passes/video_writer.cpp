#include "passes/video_writer.h"

#include <algorithm>
#include <utility>

#include "common/pictures.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

IRawVideoFrame& Usable(IRawVideoFrame* picture) {
  if (!picture || !QuentaIsPictureUsable(*picture)) Raise(errBadParam, kBadParam);
  return *picture;
}

// Lossless codecs turn noise into more than they were given, and some formats take 8 bytes a pixel. Pages that no
// packet reaches cost nothing.
uint32_t OutputSize(const AVCodecContext& context) {
  constexpr uint64_t kBytesPerPixel = 12;
  constexpr uint64_t kHeaders = 1 << 20;
  return static_cast<uint32_t>(
      std::min<uint64_t>(kBytesPerPixel * context.width * context.height + kHeaders, INT32_MAX));
}

}  // namespace

// The encoder may have changed the size or the pixel format in opening, so all of this comes after it.
CVideoWriter::CVideoWriter(OutputStream& stream, const PassSettings& pass)
    : CEncodingWriter(stream, pass),
      expectsTopDown_(GetExpectedRowOrder(Codec().codec_id, Codec().pix_fmt, Codec().codec_tag)),
      converter_(&Require(CreateImageConverterEx(Codec().pix_fmt, Codec().width, Codec().height, pass.threadCount))),
      flipper_(&Require(CreateRawVideoFrameCropPan())) {
  flipper_->SetMode(CropPanMode::Flip);
  output_.Alloc(OutputSize(Codec()));
}

void CVideoWriter::Write(IRawVideoFrame* picture) {
  if (!picture) {
    Encode(nullptr);
    return;
  }
  uint32_t extra = 0;
  const uint32_t repeats = picture->GetRepeatCount(&extra);
  if (repeats == 0) return;

  AVFrame frame = PrepareFrame(Usable(picture));
  if (!(Codec().flags & CODEC_FLAG_INTERLACED_DCT)) frame.interlaced_frame = frame.top_field_first = false;
  statistics_.ReachMs(picture->GetTimestamp());
  for (uint32_t i = 0; i < repeats; ++i) Encode(&frame);
  if (pass_.kind == PassKind::First) stream_.firstPassTookPictures = true;
}

void CVideoWriter::Drain() {
  while (Encode(nullptr) > 0) {
  }
}

// A picture to convert is drawn straight into a frame that the encoder may keep, where the encoder lends one.
AVFrame CVideoWriter::PrepareFrame(IRawVideoFrame& picture) {
  AVFrame lent = expectsTopDown_ && NeedsConversion(picture) ? lend_picture(Codec()) : AVFrame{};
  if (!lent.data[0]) return BorrowPicture(PrepareVideoFrame(picture));

  if (!QuentaConvertInto(*converter_.Get(), picture, lent.data, lent.linesize)) Raise(errBadParam, kBadParam);
  lent.interlaced_frame = picture.IsInterlaced();
  lent.top_field_first = picture.IsTopFieldFirst();
  return lent;
}

// The host's own picture when it needs nothing.
IRawVideoFrame& CVideoWriter::PrepareVideoFrame(IRawVideoFrame& picture) {
  IRawVideoFrame& converted = NeedsConversion(picture) ? Usable(converter_->Convert(&picture)) : picture;
  return converted.IsTopDown() == expectsTopDown_ ? converted : Usable(flipper_->Process(&converted));
}

bool CVideoWriter::NeedsConversion(IRawVideoFrame& picture) const {
  const AVCodecContext& context = Codec();
  uint32_t width = 0;
  uint32_t height = 0;
  picture.GetSize(&width, &height);
  if (picture.GetPixelFormat() != context.pix_fmt || std::cmp_not_equal(width, context.width) ||
      std::cmp_not_equal(height, context.height)) {
    return true;
  }
  // The Windows Media encoders take no padding between rows.
  const bool needsTightRows = context.codec_id == CodecID::Vc1 || context.codec_id == CodecID::Wmv3;
  return needsTightRows && BorrowPicture(picture).linesize[0] != context.width;
}

int CVideoWriter::Encode(const AVFrame* picture) {
  const int size = Account(encode_video(Codec(), output_.Bytes(), picture));
  // A compressor drops a picture by giving no bytes, and the file must keep its place.
  const bool dropped = picture && Codec().codec_id == CodecID::Vfw;
  if (size > 0 || dropped) Deliver(size, Codec().coded_frame.key_frame);
  return size;
}

}  // namespace Quenta
