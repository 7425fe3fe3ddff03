// Stands in for the ATI encoder library. Its packets are real H.264, with a key picture in every ten.
#include <optional>

#include "../vfw/ffmpeg_encoder.h"
#include "fake_encoder.h"

namespace Doubles {
namespace {

class FakeAtiEncoder final : public FakeEncoder {
 public:
  bool KAVRIN_CALL Open() override {
    encoder_.emplace("libx264", AV_PIX_FMT_YUV420P, width_, height_, "preset=ultrafast:tune=zerolatency:qp=12:g=10");
    extraData_.assign(encoder_->ExtraData().begin(), encoder_->ExtraData().end());
    return true;
  }

  Quenta::ICompressedFrame* KAVRIN_CALL Encode(Quenta::IRawVideoFrame* picture) override {
    const Planes planes(*picture);
    const AVPacket& packet = encoder_->Encode(AV_PIX_FMT_YUV420P, planes.data, planes.pitches);
    packet_.bytes.assign(packet.data, packet.data + packet.size);
    packet_.key = packet.flags & AV_PKT_FLAG_KEY;
    return &packet_;
  }

 private:
  std::optional<FFmpegEncoder> encoder_;
};

}  // namespace
}  // namespace Doubles

KAVRIN_EXPORT Quenta::IVideoEncoderEx* KAVRIN_CALL CreateATIEncoder() { return new Doubles::FakeAtiEncoder; }
