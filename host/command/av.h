// FFmpeg as the host uses it, to read and decode its input.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "kavrin/frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Host {

// Every time in the host counts Kavrin's ticks of 100 ns, and "no time" is the same number on both sides.
inline constexpr AVRational kTick{1, Quenta::kTicksPerSecond};
inline constexpr int64_t kSecond = Quenta::kTicksPerSecond;
inline constexpr int64_t kMillisecond = Quenta::kTicksPerMs;
using Quenta::kNoTime;
static_assert(kNoTime == AV_NOPTS_VALUE);

inline int64_t ToTicks(int64_t time, AVRational unit) {
  return time == kNoTime ? kNoTime : av_rescale_q(time, unit, kTick);
}

struct AvDeleter {
  void operator()(AVBSFContext* filter) const { av_bsf_free(&filter); }
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  void operator()(AVSubtitle* subtitle) const { avsubtitle_free(subtitle); }
  void operator()(AVVorbisParseContext* parser) const { av_vorbis_parse_free(&parser); }
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

template <typename T>
using AvPtr = std::unique_ptr<T, AvDeleter>;

// Takes what an FFmpeg allocator gave.
template <typename T>
AvPtr<T> Own(T* object) {
  if (object == nullptr) throw std::bad_alloc();
  return AvPtr<T>(object);
}

inline std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE];
  return av_make_error_string(text, sizeof text, error);
}

}  // namespace Host
