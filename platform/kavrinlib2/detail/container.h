#pragma once

#include "kavrinlib2/detail/ffmpeg.h"

namespace KavrinLib {

struct QueuedPacket {
  AVPacket packet;
  ff::Owned<ff::Packet> encoded;  // the encoder's own, with its side data, when the packet came from one
};

// Writes one file from packets that are already in order: one of FFmpeg's muxers, or a registered format.
class Container {
 public:
  virtual ~Container() = default;

  // Settles each stream's time base.
  virtual bool WriteHeader() = 0;
  virtual bool WritePacket(const QueuedPacket& queued) = 0;
  virtual bool WriteTrailer() = 0;

  // Which of a packet's times the file cannot have below 0. An edit list, for one, allows both.
  enum class Floor { None, Pts, Dts };
  virtual Floor TimeFloor() const = 0;
};

// Null for a muxer that opens files or connections of its own.
const ::AVOutputFormat* FindFFmpegMuxer(const AVOutputFormat& format);

std::unique_ptr<Container> MakeFFmpegContainer(AVFormatContext& context);

// Fills in what an FFmpeg muxer must know about the stream.
bool DescribeStream(const AVStream& stream, ::AVStream& native);

}  // namespace KavrinLib
