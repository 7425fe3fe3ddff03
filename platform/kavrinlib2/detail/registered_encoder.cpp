/*
 * Runs a codec's callbacks behind the Encoder interface. The encoded bytes go to the caller's
 * buffer, while latest_ carries only the times, counted 0, 1, 2 in the order packets come out.
 */
#include "kavrinlib2/detail/encoder.h"

namespace KavrinLib {
namespace {

// One of the module's own codecs. Those know nothing of time, so the pictures are counted here.
class RegisteredEncoder final : public Encoder {
 public:
  RegisteredEncoder(AVCodecContext& context, const AVCodec& codec) : context_(context), codec_(codec) {}

  // close runs only after a successful init, and before priv_data goes, since it may still need
  // it.
  ~RegisteredEncoder() override {
    if (open_ && codec_.close) codec_.close(context_);
    context_.priv_data.reset();
  }

  bool Open() {
    open_ = !codec_.init || codec_.init(context_) >= 0;
    return open_;
  }

  int EncodeVideo(std::span<uint8_t> output, const AVFrame* picture) override {
    latest_.reset();
    const bool delays = codec_.capabilities & CODEC_CAP_DELAY;
    if (!codec_.encode) return -1;
    if (!picture && !delays) return 0;

    context_.coded_frame = {};
    const int size = codec_.encode(context_, output, picture);
    if (size < 0 || static_cast<size_t>(size) > output.size()) return -1;
    // A delaying codec that returns 0 has no packet yet, so no time is used up. From any other
    // codec, 0 bytes still make a packet and take a time, which keeps later pictures in step.
    if (size == 0 && delays) return 0;

    latest_ = ff::Own(av_packet_alloc());
    latest_->pts = latest_->dts = context_.coded_frame.pts = nextTime_++;
    latest_->duration = 1;
    return size;
  }

  int EncodeSubtitle(std::span<uint8_t> output, const AVSubtitle& subtitle) override {
    return codec_.encode_subtitle ? codec_.encode_subtitle(context_, output, subtitle) : -1;
  }

 private:
  AVCodecContext& context_;
  const AVCodec& codec_;
  bool open_ = false;
  int64_t nextTime_ = 0;
};

}  // namespace

std::unique_ptr<Encoder> OpenRegisteredEncoder(AVCodecContext& context, const AVCodec& codec) {
  auto encoder = std::make_unique<RegisteredEncoder>(context, codec);
  return encoder->Open() ? std::move(encoder) : nullptr;
}

}  // namespace KavrinLib
