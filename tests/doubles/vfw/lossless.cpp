// A compressor whose packets are real FFV1. They decode only with its extra data, and only from a key picture on.
#include <algorithm>
#include <optional>

#include "driver.h"
#include "ffmpeg_encoder.h"
#include "records.h"

namespace Doubles {
namespace {

using namespace Vfw;

AVPixelFormat FormatOf(const BITMAPINFOHEADER& input) {
  if (input.biCompression == MKTAG('Y', 'U', 'Y', '2')) return AV_PIX_FMT_YUYV422;
  if (input.biCompression != BI_RGB) return AV_PIX_FMT_NONE;
  switch (input.biBitCount) {
    case 16: return AV_PIX_FMT_RGB555LE;
    case 24: return AV_PIX_FMT_BGR24;
    case 32: return AV_PIX_FMT_BGR0;
    default: return AV_PIX_FMT_NONE;
  }
}

class Lossless final : public Compressor {
 public:
  Lossless() {
    code = "FFV1";
    name = u"Fake lossless \u00e9!";  // fills the field
    hasAbout = hasConfigure = true;
    state = BytesOf(state_);
  }

  bool Accepts(const BITMAPINFOHEADER& input) override { return FormatOf(input) != AV_PIX_FMT_NONE; }

  std::vector<uint8_t> Begin(const BITMAPINFOHEADER& input) override {
    Restart(input);
    return {encoder_->ExtraData().begin(), encoder_->ExtraData().end()};
  }

  Packet Compress(const ICCOMPRESS& request) override {
    const BITMAPINFOHEADER& input = *request.lpbiInput;
    if (request.lFrameNum == state_.skippedPicture) return {};
    if (request.lFrameNum == state_.failingPicture) throw std::exception();
    if (request.lFrameNum == state_.oversizedPicture) return {.claimedExtra = 1 << 30};
    if (request.dwFlags & ICCOMPRESS_KEYFRAME) Restart(input);

    const int pitch = input.biWidth * 4 + 64;  // the converter reads a little ahead
    std::vector<uint8_t> picture(pitch * input.biHeight);
    for (int y = 0; y < input.biHeight; ++y) std::ranges::copy(BitmapRow(request, y), &picture[y * pitch]);

    const uint8_t* const planes[4] = {picture.data()};
    const int pitches[4] = {pitch};
    const AVPacket& packet = encoder_->Encode(FormatOf(input), planes, pitches);
    return {{packet.data, packet.data + packet.size}, (packet.flags & AV_PKT_FLAG_KEY) != 0};
  }

 private:
  // The only way to get a key picture out of FFV1 at will.
  void Restart(const BITMAPINFOHEADER& input) {
    const AVPixelFormat format = input.biCompression == BI_RGB ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV422P;
    encoder_.emplace("ffv1", format, input.biWidth, input.biHeight, "level=3:g=100000");
  }

  LosslessState state_;
  std::optional<FFmpegEncoder> encoder_;
};

}  // namespace

std::unique_ptr<Compressor> MakeCompressor() { return std::make_unique<Lossless>(); }

}  // namespace Doubles
