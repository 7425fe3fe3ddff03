// The clip is a stream of raw pictures and one of PCM, so it takes the same road as any file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "host/command/source.h"

namespace Host {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrameRate = 25;
constexpr int kPictures = 5 * kFrameRate;
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
// 48000 / 25 is exactly 1920, so a sound packet lasts as long as a picture and both streams can
// count in 1/25 s.
constexpr int kSamplesPerPicture = kSampleRate / kFrameRate;

// The packet owns the buffer, whose bytes start out undefined, so the caller must fill all of it.
uint8_t* Allocate(AVPacket& packet, int size) {
  if (av_new_packet(&packet, size) < 0) throw std::bad_alloc();
  return packet.data;
}

// Colour bars that drift to the left, and a white square that crosses them and lands at each full second.
void DrawPicture(int number, AVPacket& packet) {
  // Each triple is indexed by plane, in the order Y, U, V.
  constexpr uint8_t kBars[][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                  {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
  constexpr uint8_t kWhite[] = {235, 128, 128};
  constexpr int kBarWidth = kWidth / std::size(kBars);
  constexpr int kSide = 96;
  const double bounce = std::abs(std::sin(std::numbers::pi * number / kFrameRate));
  // Both corners are made even, as a chroma sample covers two pixels each way. Picture 62 gives
  // 1184 * 62 / 125 = 587, which becomes 586.
  const int left = (kWidth - kSide) * number / kPictures & ~1;
  const int top = static_cast<int>((kHeight - kSide) * (1 - bounce)) & ~1;

  // The three planes lie end to end without padding, so `row` runs on from one into the next:
  // 921600 bytes of luma, then 230400 for each chroma plane.
  uint8_t* row = Allocate(packet, kWidth * kHeight * 3 / 2);
  for (int plane = 0; plane < 3; ++plane) {
    const int step = plane == 0 ? 1 : 2;
    uint8_t bars[kWidth];
    // x and y count luma pixels in every plane, and only the offsets are divided by `step`. In
    // picture 10, x = 120 looks up 160 / 160, bar 1.
    for (int x = 0; x < kWidth; x += step) bars[x / step] = kBars[(x + 4 * number) % kWidth / kBarWidth][plane];
    for (int y = 0; y < kHeight; y += step, row += kWidth / step) {
      std::copy_n(bars, kWidth / step, row);
      if (y >= top && y < top + kSide) std::fill_n(row + left / step, kSide / step, kWhite[plane]);
    }
  }
}

void SoundTone(int number, AVPacket& packet) {
  constexpr double kHertz = 440;
  constexpr double kAmplitude = 8000;
  uint8_t* out = Allocate(packet, sizeof(int16_t) * kSamplesPerPicture * kChannels);
  // Counting from the start of the clip keeps the wave unbroken between packets. One packet holds
  // 17.6 periods, so starting each at zero would click.
  for (int i = number * kSamplesPerPicture; i < (number + 1) * kSamplesPerPicture; ++i) {
    const auto sample = static_cast<int16_t>(kAmplitude * std::sin(2 * std::numbers::pi * kHertz * i / kSampleRate));
    for (int channel = 0; channel < kChannels; ++channel, out += sizeof sample)
      std::memcpy(out, &sample, sizeof sample);
  }
}

class GeneratedSource final : public Source {
 public:
  GeneratedSource() {
    format_ = Own(avformat_alloc_context());
    format_->duration = int64_t{AV_TIME_BASE} * kPictures / kFrameRate;

    AVCodecParameters& video = AddStream(AV_CODEC_ID_RAWVIDEO);
    video.format = AV_PIX_FMT_YUV420P;
    video.width = kWidth;
    video.height = kHeight;

    // SoundTone copies samples in the machine's own byte order, so the codec has to follow it.
    AVCodecParameters& audio = AddStream(AV_NE(AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16LE));
    audio.sample_rate = kSampleRate;
    audio.block_align = kChannels * sizeof(int16_t);
    av_channel_layout_default(&audio.ch_layout, kChannels);
  }

  bool Read(AVPacket& packet) override {
    // Even counts are pictures and odd ones sound, so packets 6 and 7 are both number 3. The clip
    // ends after 250 packets, and the count never goes back.
    const int number = packets_ / 2;
    if (number == kPictures) return false;
    const int stream = packets_++ % 2;
    (stream == 0 ? DrawPicture : SoundTone)(number, packet);
    packet.stream_index = stream;
    packet.pts = packet.dts = number;
    packet.duration = 1;
    packet.flags = AV_PKT_FLAG_KEY;
    return true;
  }

 private:
  AVCodecParameters& AddStream(AVCodecID codec) {
    AVStream* stream = avformat_new_stream(format_.get(), nullptr);
    if (stream == nullptr) throw std::bad_alloc();
    stream->time_base = {1, kFrameRate};
    stream->r_frame_rate = {kFrameRate, 1};
    stream->codecpar->codec_type = avcodec_get_type(codec);
    stream->codecpar->codec_id = codec;
    return *stream->codecpar;
  }

  int packets_ = 0;
};

}  // namespace

std::unique_ptr<Source> GenerateClip() { return std::make_unique<GeneratedSource>(); }

}  // namespace Host
