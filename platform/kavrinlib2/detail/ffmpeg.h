// FFmpeg as the library's own files see it: its records under short names in `ff`, each with an owner.
#pragma once

// Ours first: FFmpeg has macros named like some of our constants, with the same values.
#include "kavrinlib2/format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <new>

namespace KavrinLib::ff {

using Codec = ::AVCodec;
using CodecContext = ::AVCodecContext;
using FormatContext = ::AVFormatContext;
using Frame = ::AVFrame;
using Packet = ::AVPacket;

struct Free {
  void operator()(CodecContext* context) const { avcodec_free_context(&context); }
  void operator()(FormatContext* context) const { avformat_free_context(context); }
  void operator()(Frame* frame) const { av_frame_free(&frame); }
  void operator()(Packet* packet) const { av_packet_free(&packet); }
  void operator()(AVBSFContext* filter) const { av_bsf_free(&filter); }
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
  void operator()(::AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

template <typename T>
using Owned = std::unique_ptr<T, Free>;

// For the FFmpeg allocators whose only failure is a lack of memory.
template <typename T>
T* Allocated(T* pointer) {
  if (!pointer) throw std::bad_alloc();
  return pointer;
}

template <typename T>
Owned<T> Own(T* pointer) {
  return Owned<T>(Allocated(pointer));
}

inline ::AVRational ToRational(AVRational value) { return {value.num, value.den}; }
inline AVRational FromRational(::AVRational value) { return {value.num, value.den}; }

// In lowest terms, or the nearest fraction with no term above `max`.
::AVRational Reduce(AVRational value, int max = INT_MAX);

// AV_CODEC_ID_NONE for a codec that FFmpeg does not know.
AVCodecID ToCodecId(CodecID id);
CodecID FromCodecId(AVCodecID id);

// The two numberings of media types, and of the interleaved sample formats that we name, are the same.
inline AVMediaType FromMediaType(::AVMediaType type) { return static_cast<AVMediaType>(type); }
inline ::AVMediaType ToMediaType(AVMediaType type) { return static_cast<::AVMediaType>(type); }
inline ::AVSampleFormat ToSampleFormat(AVSampleFormat format) { return static_cast<::AVSampleFormat>(format); }

}  // namespace KavrinLib::ff
