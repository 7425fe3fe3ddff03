#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/command/source.h"
#include "host/profile.h"

namespace Host {

// A stream of the output, and the stream of the source that feeds it.
struct Track {
  uint32_t number;  // in the output
  AVStream* input;
  bool copied;
  std::string codec;  // the name by which the exporter looks up its encoder
};

// The streams that the exporter will make of the profile, in its order. The n-th of a kind is fed by the source's n-th
// of that kind, which also supplies what the profile leaves out.
std::vector<Track> MatchTracks(Profile& profile, Source& source);

std::vector<AVStream*> InputsOf(std::span<const Track> tracks);

// Which track's codec it is that the exporter did not know, or which it may be: it knows every name of an FFmpeg
// encoder of the track's kind.
std::string DescribeUnknownCodec(std::span<const Track> tracks);

}  // namespace Host
