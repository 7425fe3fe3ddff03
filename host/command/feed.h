#pragma once

#include <memory>

#include "host/command/output.h"
#include "host/command/timeline.h"
#include "host/command/tracks.h"

namespace Host {

// Turns one input stream's packets into the frames of one output stream, for one pass.
class Feed {
 public:
  virtual ~Feed() = default;

  virtual void Take(const AVPacket& packet) = 0;
  // Writes what is still held back.
  virtual void Finish() = 0;
};

// What the feeds of a pass work with.
struct Pass {
  Source& source;
  Timeline& timeline;
  Output& output;
  std::filesystem::path programFolder;
  bool first;
};

// These are made before the pass begins.
std::unique_ptr<Feed> MakeVideoFeed(const Track& track, const Pass& pass);
std::unique_ptr<Feed> MakeAudioFeed(const Track& track, const Pass& pass);
std::unique_ptr<Feed> MakeSubtitleFeed(const Track& track, const Pass& pass);
std::unique_ptr<Feed> MakeCopyFeed(const Track& track, const Pass& pass);

}  // namespace Host
