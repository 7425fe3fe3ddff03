// FFmpeg's send-and-receive encoders behind the one-call interface.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "kavrinlib2/detail/encoder.h"
#include "kavrinlib2/detail/feeds.h"

namespace KavrinLib {
namespace {

// The samples that are still in the encoder's filter bank after the last frame, and that draining does not fetch.
int UndrainedSamples(const ff::CodecContext& encoder) {
  if (encoder.codec->capabilities & AV_CODEC_CAP_DELAY) return 0;
  // The DTS encoder is a frame late without saying so.
  return encoder.codec_id == AV_CODEC_ID_DTS ? encoder.frame_size : encoder.initial_padding;
}

// A WMA decoder skips two frames, and the encoder's own delay fills only one of them.
bool NeedsLeadIn(const ff::CodecContext& encoder) {
  return encoder.codec_id == AV_CODEC_ID_WMAV1 || encoder.codec_id == AV_CODEC_ID_WMAV2;
}

// On a second pass x264 can crash if it is given more pictures than the first pass saw, or if that saw none.
int64_t MostPictures(const AVCodecContext& context) {
  if (context.codec_id != CodecID::H264 || !(context.flags & CODEC_FLAG_PASS2)) return INT64_MAX;
  // A line of options, then a line for each picture.
  std::ifstream statistics(context.stats_in);
  return std::count(std::istreambuf_iterator<char>(statistics), {}, '\n') - 1;
}

class FFmpegEncoder final : public Encoder {
 public:
  FFmpegEncoder(AVCodecContext& context, ff::Owned<ff::CodecContext> opened)
      : context_(context), encoder_(std::move(opened)) {
    if (context.codec_type == AVMediaType::Video) {
      pictures_.emplace(*encoder_, context.pix_fmt);
    } else {
      samples_.emplace(*encoder_, context.sample_fmt);
    }
  }

  // SVT-AV1 never returns from closing, or from draining, when it was given no picture: it waits for the first. One
  // picture that nothing reads, and the end of the stream, let it go.
  ~FFmpegEncoder() override {
    if (given_ || std::string_view(encoder_->codec->name) != "libsvtav1") return;
    const ff::Owned<ff::Frame> blank(av_frame_alloc());
    const ff::Owned<ff::Packet> packet(av_packet_alloc());
    if (!blank || !packet) return;
    blank->format = encoder_->pix_fmt;
    blank->width = encoder_->width;
    blank->height = encoder_->height;
    blank->pts = 0;
    if (av_frame_get_buffer(blank.get(), 0) < 0 || avcodec_send_frame(encoder_.get(), blank.get()) < 0 ||
        avcodec_send_frame(encoder_.get(), nullptr) < 0) {
      return;
    }
    while (avcodec_receive_packet(encoder_.get(), packet.get()) >= 0) av_packet_unref(packet.get());
  }

  int EncodeVideo(std::span<uint8_t> output, const AVFrame* picture) override {
    if (!pictures_) return -1;
    if (!picture) return Drain(output);
    return nextTime_ < mostPictures_ && Send(pictures_->Load(*picture), 1) ? GiveOne(output) : -1;
  }

  int EncodeAudio(std::span<uint8_t> output, std::span<const uint8_t> samples) override {
    if (!samples_) return -1;
    if (samples.empty()) return !std::exchange(soundHeldBack_, false) || SendSilence() ? Drain(output) : -1;
    if (nextTime_ == 0 && NeedsLeadIn(*encoder_)) {
      nextTime_ = -encoder_->frame_size;
      if (!SendSilence()) return -1;
    }
    const auto tail = samples.last(std::min(samples.size(), samples_->BytesFor(UndrainedSamples(*encoder_))));
    soundHeldBack_ = std::ranges::any_of(tail, [](uint8_t byte) { return byte != 0; });
    return SendSamples(samples) ? GiveOne(output) : -1;
  }

  AVFrame LendPicture() override { return pictures_ ? pictures_->Lend() : AVFrame{}; }

  const ff::CodecContext* Native() const override { return encoder_.get(); }

 private:
  bool Send(ff::Frame& frame, int duration) {
    if (draining_) return false;
    frame.pts = nextTime_;
    nextTime_ += duration;
    given_ = true;
    return avcodec_send_frame(encoder_.get(), &frame) >= 0 && Collect();
  }

  bool SendSamples(std::span<const uint8_t> samples) {
    ff::Frame* frame = samples_->Load(samples);
    return frame && Send(*frame, frame->nb_samples);
  }

  bool SendSilence() { return SendSamples(std::vector<uint8_t>(samples_->BytesFor(encoder_->frame_size))); }

  int Drain(std::span<uint8_t> output) {
    // The end of the stream, once sent, refuses every later frame. FFmpeg asks an encoder that holds nothing back for
    // nothing more at the end, so such an encoder is not told. One that was given nothing has nothing to give back.
    if (!HoldsBack()) return GiveOne(output);
    if (!std::exchange(draining_, true) && given_ && avcodec_send_frame(encoder_.get(), nullptr) < 0) return -1;
    return !given_ || Collect() ? GiveOne(output) : -1;
  }

  // Takes everything that the encoder has ready, so that it is free for the next frame.
  bool Collect() {
    if (GathersStatistics()) context_.stats_out.clear();
    while (true) {
      if (!spare_) spare_ = ff::Own(av_packet_alloc());
      const int result = avcodec_receive_packet(encoder_.get(), spare_.get());
      CollectStatistics();
      if (result < 0) return result == AVERROR(EAGAIN) || result == AVERROR_EOF;

      if (pictures_) spare_->duration = 1;
      if (spare_->pts == AV_NOPTS_VALUE) spare_->pts = nextTime_;  // an end mark, such as ADX has
      if (spare_->dts == AV_NOPTS_VALUE) spare_->dts = spare_->pts;
      if (spare_->size > 0) {
        ready_.push_back(std::move(spare_));
      } else if (spare_->side_data_elems > 0) {
        epilogue_ = std::move(spare_);
      }
    }
  }

  bool HoldsBack() const {
    return (encoder_->codec->capabilities & AV_CODEC_CAP_DELAY) || (encoder_->active_thread_type & FF_THREAD_FRAME);
  }

  bool GathersStatistics() const { return (context_.flags & CODEC_FLAG_PASS1) && context_.codec_id != CodecID::H264; }

  // Some encoders rewrite the text for each packet and others write it once at the end. Emptied, it is never read
  // twice.
  void CollectStatistics() {
    if (!GathersStatistics() || !encoder_->stats_out) return;
    context_.stats_out += encoder_->stats_out;
    encoder_->stats_out[0] = '\0';
  }

  int GiveOne(std::span<uint8_t> output) {
    latest_.reset();
    if (ready_.empty()) return 0;
    if (static_cast<size_t>(ready_.front()->size) > output.size()) return -1;

    latest_ = std::move(ready_.front());
    ready_.pop_front();
    std::memcpy(output.data(), latest_->data, latest_->size);
    const bool key = latest_->flags & AV_PKT_FLAG_KEY;
    context_.coded_frame = {
        .pts = latest_->pts, .key_frame = key, .pict_type = key ? AVPictureType::Intra : AVPictureType::Predicted};
    return latest_->size;
  }

  AVCodecContext& context_;
  ff::Owned<ff::CodecContext> encoder_;
  std::optional<PictureFeed> pictures_;
  std::optional<SampleFeed> samples_;
  std::deque<ff::Owned<ff::Packet>> ready_;
  ff::Owned<ff::Packet> spare_;
  const int64_t mostPictures_ = MostPictures(context_);
  int64_t nextTime_ = 0;
  bool soundHeldBack_ = false;  // a frame of silence will push it out
  bool given_ = false;          // a picture or samples, since the encoder opened
  bool draining_ = false;
};

// What the encoder has decided, and the caller needs to know.
void ReadBack(const ff::CodecContext& encoder, AVCodecContext& context) {
  if (encoder.extradata_size > 0) {
    context.extradata.assign(encoder.extradata, encoder.extradata + encoder.extradata_size);
  }
  context.codec_tag = encoder.codec_tag;
  context.bits_per_coded_sample = encoder.bits_per_coded_sample;
  context.frame_size = encoder.frame_size;
  context.block_align = encoder.block_align;
  if (encoder.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) context.channel_layout = encoder.ch_layout.u.mask;
}

}  // namespace

std::unique_ptr<Encoder> OpenFFmpegEncoder(AVCodecContext& context, const AVCodec& codec) {
  const ff::Codec* native = avcodec_find_encoder_by_name(codec.name);
  if (!native || MostPictures(context) <= 0) return nullptr;
  auto encoder = ConfigureEncoder(context, *native);
  if ((context.flags & CODEC_FLAG_PASS2) && !SecondPassMeetsItsRate(*encoder, context.stats_in)) return nullptr;

  // Encoders read the statistics only while they open, and some cut the text up as they do.
  std::string statistics = context.stats_in;
  if (context.flags & CODEC_FLAG_PASS2) encoder->stats_in = statistics.data();
  const int result = avcodec_open2(encoder.get(), native, nullptr);
  encoder->stats_in = nullptr;
  if (result < 0) return nullptr;

  ReadBack(*encoder, context);
  if (codec.type == AVMediaType::Subtitle) return MakeSubtitleEncoder(std::move(encoder));
  return std::make_unique<FFmpegEncoder>(context, std::move(encoder));
}

}  // namespace KavrinLib
