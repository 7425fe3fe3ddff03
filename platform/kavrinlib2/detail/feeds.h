// From the caller's borrowed pictures and interleaved samples to the frames that an FFmpeg encoder wants.
#pragma once

#include <vector>

#include "kavrinlib2/detail/ffmpeg.h"

namespace KavrinLib {

// What the caller may hand to this encoder. Where the encoder prefers a format that the caller cannot make, such as a
// 10-bit one, the list begins with a stand-in that the feed converts.
std::vector<PixelFormat> OfferedPixelFormats(const ff::Codec& codec);
AVSampleFormat OfferedSampleFormat(const ff::Codec& codec);

// What the encoder is opened with when the caller hands over `format`.
AVPixelFormat EncoderPixelFormat(const ff::Codec& codec, PixelFormat format);
::AVSampleFormat EncoderSampleFormat(const ff::Codec& codec, AVSampleFormat format);

class PictureFeed {
 public:
  PictureFeed(const ff::CodecContext& encoder, PixelFormat source);

  // A frame that the encoder may keep, to be sent before the next call.
  ff::Frame& Load(const AVFrame& picture);
  // Planes of such a frame, to be drawn into and loaded without a copy. Null planes where the caller's picture has to
  // be copied or converted anyway.
  AVFrame Lend();

 private:
  using Pool = std::vector<ff::Owned<ff::Frame>>;

  ff::Frame& Borrow(const AVFrame& picture);
  ff::Frame& Copy(const AVFrame& picture);
  ff::Frame& Convert(const ff::Frame& picture);
  ff::Frame& Unused(Pool& pool, AVPixelFormat format) const;

  const ff::CodecContext& encoder_;
  AVPixelFormat source_;
  ff::Owned<ff::Frame> borrowed_;  // only for an encoder that never keeps a picture
  ff::Owned<SwsContext> scaler_;   // only for a stand-in format
  Pool copies_;
  Pool converted_;
  ff::Frame* lent_ = nullptr;  // one of `copies_`
};

class SampleFeed {
 public:
  SampleFeed(ff::CodecContext& encoder, AVSampleFormat source);

  // A frame that the encoder may keep, to be sent before the next call. Null when `samples` holds no whole sample.
  ff::Frame* Load(std::span<const uint8_t> samples);
  size_t BytesFor(int samplesPerChannel) const { return samplesPerChannel * bytesPerInstant_; }

 private:
  const ff::CodecContext& encoder_;
  size_t bytesPerInstant_;  // one sample of every channel
  ff::Owned<SwrContext> splitter_;
  ff::Owned<ff::Frame> frame_ = ff::Own(av_frame_alloc());
};

}  // namespace KavrinLib
