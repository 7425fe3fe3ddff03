#pragma once

#include <cstdint>
#include <vector>

#include "output.h"
#include "track.h"

namespace Dorvel {

// The index that players seek by. It is all that grows with the length of a file, by at most 128 bytes per second of
// picture or sound.
class CCues {
 public:
  bool Wants(const Block& block) const;
  // The cluster's position is that in the output. The block's counts from the cluster's content.
  void Add(const Block& block, uint64_t clusterPosition, uint64_t blockPosition);

  bool IsEmpty() const { return cues_.empty(); }
  void Write(COutput& output, uint64_t segmentStart);

 private:
  struct Cue {
    int64_t time;
    int64_t duration;
    uint64_t clusterPosition;
    uint32_t blockPosition;
    uint32_t trackNumber;
  };

  std::vector<Cue> cues_;
  std::vector<int64_t> nextTimes_;  // by track number: no cue before this time
  bool hasPictures_ = false;
};

}  // namespace Dorvel
