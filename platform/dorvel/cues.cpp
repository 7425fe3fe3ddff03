#include "cues.h"

#include <matroska/KaxCues.h>
#include <matroska/KaxCuesData.h>
#include <matroska/KaxSemantic.h>

#include <algorithm>

#include "elements.h"

namespace Dorvel {

using namespace libmatroska;
using Quenta::MkvTrackType;

namespace {

// Where every frame is a key frame, not every one needs a cue.
int64_t CueSpacingMs(MkvTrackType type) {
  switch (type) {
    case MkvTrackType::Video: return 250;
    case MkvTrackType::Audio: return 1000;
    default: return 0;
  }
}

}  // namespace

bool CCues::Wants(const Block& block) const {
  // Some players take any cue for a place where the picture can start.
  if (!block.key || (block.type == MkvTrackType::Audio && hasPictures_)) return false;
  return block.trackNumber >= nextTimes_.size() || block.time >= nextTimes_[block.trackNumber];
}

void CCues::Add(const Block& block, uint64_t clusterPosition, uint64_t blockPosition) {
  cues_.push_back({std::max<int64_t>(block.time, 0), block.duration, clusterPosition,
                   static_cast<uint32_t>(blockPosition), block.trackNumber});
  if (block.trackNumber >= nextTimes_.size()) nextTimes_.resize(block.trackNumber + size_t{1}, INT64_MIN);
  nextTimes_[block.trackNumber] = block.time + CueSpacingMs(block.type);
  hasPictures_ |= block.type == MkvTrackType::Video;
}

void CCues::Write(COutput& output, uint64_t segmentStart) {
  std::ranges::stable_sort(cues_, {}, &Cue::time);

  // Point by point: as one tree, the index of a long film would take tens of megabytes.
  const uint64_t contentStart = output.BeginElement(EBML_ID(KaxCues));
  for (const Cue& cue : cues_) {
    KaxCuePoint point;
    Set<KaxCueTime>(point, cue.time);
    auto& place = GetChild<KaxCueTrackPositions>(point);
    Set<KaxCueTrack>(place, cue.trackNumber);
    Set<KaxCueClusterPosition>(place, cue.clusterPosition - segmentStart);
    Set<KaxCueRelativePosition>(place, cue.blockPosition);
    if (cue.duration > 0) Set<KaxCueDuration>(place, cue.duration);
    point.Render(output);
  }
  output.EndElement(contentStart);
}

}  // namespace Dorvel
