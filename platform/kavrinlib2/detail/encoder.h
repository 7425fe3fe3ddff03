#pragma once

#include <utility>

#include "kavrinlib2/detail/ffmpeg.h"

namespace KavrinLib {

// An open encoder, FFmpeg's or a registered one. Destroying it closes it.
class Encoder {
 public:
  virtual ~Encoder() = default;

  virtual int EncodeVideo(std::span<uint8_t> /*output*/, const AVFrame* /*picture*/) { return -1; }
  virtual int EncodeAudio(std::span<uint8_t> /*output*/, std::span<const uint8_t> /*samples*/) { return -1; }
  virtual int EncodeSubtitle(std::span<uint8_t> /*output*/, const AVSubtitle& /*subtitle*/) { return -1; }
  virtual AVFrame LendPicture() { return {}; }

  // FFmpeg's own description of the stream, which holds more than AVCodecContext does. Null for a registered codec.
  virtual const ff::CodecContext* Native() const { return nullptr; }

  // The packet that the latest call gave, with its true times in the context's time base. Null when there is none.
  // It may have no payload of its own: then the bytes in the caller's buffer are the packet's.
  ff::Owned<ff::Packet> TakePacket() { return std::move(latest_); }

  // A packet of side data alone that came out after the last real one, such as FLAC's checksum. Null when there is
  // none.
  ff::Owned<ff::Packet> TakeEpilogue() { return std::move(epilogue_); }

  // What the context's extradata was before this encoder was opened.
  std::vector<uint8_t> callerExtradata;

 protected:
  ff::Owned<ff::Packet> latest_;
  ff::Owned<ff::Packet> epilogue_;
};

// Each gives null when the encoder refuses the settings.
std::unique_ptr<Encoder> OpenRegisteredEncoder(AVCodecContext& context, const AVCodec& codec);
std::unique_ptr<Encoder> OpenFFmpegEncoder(AVCodecContext& context, const AVCodec& codec);

std::unique_ptr<Encoder> MakeSubtitleEncoder(ff::Owned<ff::CodecContext> opened);

// The MPEG family, and Snow, which borrows its rate control.
bool UsesMpegRateControl(const ff::Codec& codec);

// False when FFmpeg's MPEG-family rate control cannot bring a second pass with these statistics down to its rate, or
// cannot read them safely.
bool SecondPassMeetsItsRate(const ff::CodecContext& encoder, const std::string& statistics);

// An unopened FFmpeg context that holds every setting of `context`.
ff::Owned<ff::CodecContext> ConfigureEncoder(const AVCodecContext& context, const ff::Codec& codec);

}  // namespace KavrinLib
