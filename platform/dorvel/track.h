#pragma once

#include <matroska/KaxTracks.h>

#include <optional>
#include <span>

#include "cadence.h"
#include "kavrin/matroska_muxer.h"

namespace Dorvel {

// One frame as it goes into a cluster. Times are in milliseconds.
struct Block {
  uint32_t trackNumber = 0;
  Quenta::MkvTrackType type = Quenta::MkvTrackType::Video;
  int64_t time = 0;
  int64_t duration = 0;  // 0 where the time of the next block says it
  bool key = false;
  std::span<const uint8_t> payload;
};

// One track: its entry in the header, and what its frames add to that entry.
class CTrack {
 public:
  // The most that an entry grows by after the header is first written.
  static constexpr size_t kMaxGrowth = 24;

  // Fills `entry`, which outlives the track, from a description that IsPlayable.
  CTrack(libmatroska::KaxTrackEntry& entry, uint32_t number, const Quenta::MkvTrackInfo& info);

  // Nothing, and no change to the track, for a frame that cannot be stored.
  std::optional<Block> MakeBlock(Quenta::ICompressedFrame& frame, int32_t duration, int64_t blockDuration);

  // After the last frame.
  void CompleteEntry();

  // When the last frame to be shown is over.
  int64_t EndMs() const;

 private:
  std::span<const uint8_t> BareAacFrame(std::span<const uint8_t> frame);

  libmatroska::KaxTrackEntry* entry_;
  uint32_t number_;
  Quenta::MkvTrackType type_;
  bool isAac_;
  bool hasCodecPrivate_;
  bool storesDts_;
  CCadence cadence_;
  int64_t lastPts_ = 0;
  int64_t lastDuration_ = 0;  // of that frame, 0 when not known
  int64_t end_ = 0;
};

}  // namespace Dorvel
