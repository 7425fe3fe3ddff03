// FFmpeg's log, which the module keeps quiet and the host reads, without showing it.
#pragma once

#include <string>
#include <vector>

#include "host/command/av.h"

namespace Host {

// What an encoder or a muxer said at error level: often the only word on why the exporter failed.
struct CodecComplaint {
  std::string text;
  AVMediaType kind;  // of the encoder; unknown for a muxer
  int sampleRate;
  int channels;
  AVRational timeBase;
};

// From now on, what a demuxer says at error level is damage to the source that reads it (its `opaque`), and what an
// encoder or a muxer says is kept.
void ReadCodecLog();

// What encoders and muxers said since the last call, the latest few.
std::vector<CodecComplaint> TakeCodecComplaints();

}  // namespace Host
