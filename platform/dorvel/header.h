#pragma once

#include <matroska/KaxSemantic.h>
#include <matroska/KaxTracks.h>

#include <cstdint>
#include <optional>

#include "kavrin/matroska_muxer.h"
#include "output.h"

namespace Dorvel {

// What stands before the segment and says which kind of file this is.
void WriteEbmlHead(COutput& output, bool webm);

// All that stands in the segment before the first cluster. It is written twice: at the start with room to spare, and
// over that at the end, when the durations and the place of the cues are known.
//
// It holds no date and no random id, so that equal exports give equal files.
class CSegmentHeader {
 public:
  CSegmentHeader();

  libmatroska::KaxTrackEntry& AddTrackEntry();
  void AddChapter(const Quenta::MkvChapterInfo& chapter);

  // At the start of the segment's content.
  void Write(COutput& output);
  void Rewrite(COutput& output, int64_t durationMs, std::optional<uint64_t> cuesPosition);

 private:
  void WriteElements(COutput& output, std::optional<uint64_t> cuesPosition);

  libmatroska::KaxInfo info_;
  libmatroska::KaxTracks tracks_;
  std::optional<libmatroska::KaxChapters> chapters_;
  uint64_t end_ = 0;  // where the first cluster is
};

}  // namespace Dorvel
