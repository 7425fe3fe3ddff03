// One of FFmpeg's encoders, for the fakes whose output a real decoder is to read.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace Doubles {

// One frame and one packet serve all pictures: Encode converts into the frame, sends it and
// receives into the packet. Errors of FFmpeg calls that go through Check become exceptions.
class FFmpegEncoder {
 public:
  // `options` are "key=value:key=value", and must make the encoder give each packet at once.
  FFmpegEncoder(const char* name, AVPixelFormat format, int width, int height, const char* options) {
    context_.reset(avcodec_alloc_context3(avcodec_find_encoder_by_name(name)));
    frame_->format = context_->pix_fmt = format;
    frame_->width = context_->width = width;
    frame_->height = context_->height = height;
    frame_->pts = 0;
    context_->time_base = {1, 25};
    // With this flag the codec's headers go to extradata, where ExtraData finds them after
    // opening.
    context_->flags = AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* dictionary = nullptr;
    av_dict_parse_string(&dictionary, options, "=", ":", 0);
    const int opened = avcodec_open2(context_.get(), nullptr, &dictionary);
    // Freed before the check, which may throw.
    av_dict_free(&dictionary);
    Check(opened);
    Check(av_frame_get_buffer(frame_.get(), 0));
  }

  std::span<const uint8_t> ExtraData() const { return {context_->extradata, size_t(context_->extradata_size)}; }

  // The packet is valid until the next call.
  const AVPacket& Encode(AVPixelFormat format, const uint8_t* const* planes, const int* pitches) {
    const int width = frame_->width;
    const int height = frame_->height;
    // The encoder may still hold a reference to the last picture's buffer. This then gives the
    // frame a new one, so the conversion does not overwrite a picture in use.
    Check(av_frame_make_writable(frame_.get()));
    // Both sizes are equal, so only the pixel format changes.
    SwsContext* converter = sws_getContext(width, height, format, width, height, context_->pix_fmt,
                                           SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    sws_scale(converter, planes, pitches, 0, height, frame_->data, frame_->linesize);
    sws_freeContext(converter);

    Check(avcodec_send_frame(context_.get(), frame_.get()));
    // An encoder that wants more input first answers with a negative EAGAIN, so a delayed packet
    // throws here as well.
    Check(avcodec_receive_packet(context_.get(), packet_.get()));
    ++frame_->pts;
    return *packet_;
  }

 private:
  struct Free {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  };

  static void Check(int result) {
    if (result < 0) throw std::runtime_error("FFmpeg refused");
  }

  std::unique_ptr<AVCodecContext, Free> context_;
  std::unique_ptr<AVFrame, Free> frame_{av_frame_alloc()};
  std::unique_ptr<AVPacket, Free> packet_{av_packet_alloc()};
};

}  // namespace Doubles
