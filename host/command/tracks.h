#pragma once

#include <span>
#include <vector>

#include "host/command/source.h"
#include "host/profile.h"

namespace Host {

// A stream of the output, and the stream of the source that feeds it.
struct Track {
  uint32_t number;  // in the output
  AVStream* input;
  bool copied;
};

// The streams that the exporter will make of the profile, in its order. The n-th of a kind is fed by the source's n-th
// of that kind, which also supplies what the profile leaves out.
std::vector<Track> MatchTracks(Profile& profile, Source& source);

std::vector<AVStream*> InputsOf(std::span<const Track> tracks);

}  // namespace Host
