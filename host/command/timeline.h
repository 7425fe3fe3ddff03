#pragma once

#include <deque>
#include <map>
#include <vector>

#include "host/command/source.h"

namespace Host {

// The packets of a source's chosen streams in time order, on the export's clock: in ticks from its start, without
// jumps.
class Timeline {
 public:
  // `origin` is the time in the source at which the export starts.
  Timeline(Source& source, std::span<AVStream* const> streams, int64_t origin);

  // Null at the end.
  AvPtr<AVPacket> Next();
  // The stream's next packet, which stays in line. Null when it has none.
  const AVPacket* Peek(const AVStream& stream);
  // Before the first Next: the streams that are waited for, of which the source gave no packet before it ended. It
  // reads as far ahead as the first Next would.
  std::vector<const AVStream*> Unfed();

 private:
  struct Queued {
    int64_t time;
    AvPtr<AVPacket> packet;
  };

  struct Lane {
    const AVStream* stream = nullptr;
    int64_t offset = 0;  // from the source's clock to the export's
    int64_t end = kNoTime;
    bool counted = false;  // its times are the sum of its durations, not what the demuxer says
    std::deque<Queued> queue;

    bool Is(AVMediaType kind) const { return stream->codecpar->codec_type == kind; }
    // Subtitles are not waited for.
    bool IsSparse() const { return Is(AVMEDIA_TYPE_SUBTITLE); }
  };

  bool IsWaiting() const;
  bool ReadAhead();
  void Enqueue(Lane& lane, AvPtr<AVPacket> packet);
  void BridgeJump(Lane& lane, int64_t sourceTime);

  Source& source_;
  std::map<int, Lane> lanes_;
  int64_t latestOffset_;
  int64_t furthestEnd_ = 0;
  int64_t queuedBytes_ = 0;
  bool ended_ = false;
};

}  // namespace Host
