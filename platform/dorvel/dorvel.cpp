// libDorvel.so: the Matroska and WebM writer.

#include <matroska/KaxSegment.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "clusters.h"
#include "codecs.h"
#include "cues.h"
#include "header.h"
#include "kavrin/matroska_muxer.h"
#include "output.h"
#include "track.h"

namespace Dorvel {
namespace {

using namespace Quenta;

// Runs through three stages: tracks and chapters are taken until WriteHeader succeeds, frames
// until Finish succeeds, and nothing after that. A call to one of these in the wrong stage returns
// false and writes nothing.
class CMatroskaMuxer final : public IMatroskaMuxer {
 public:
  explicit CMatroskaMuxer(const MkvIoCallbacks& io) : output_(io) {}

  bool KAVRIN_CALL AddTrack(const MkvTrackInfo* track) override {
    return While(Stage::Describing, [&] {
      // IsPlayable comes first because it rules out a null codec id, which IsWebMCodec could not
      // take.
      if (!track || !IsPlayable(*track) || (webm_ && !IsWebMCodec(track->codecId))) return false;
      // Track numbers in the file count from 1, so the track that WriteFrame knows as 0 is stored
      // as 1.
      tracks_.emplace_back(header_.AddTrackEntry(), static_cast<uint32_t>(tracks_.size() + 1), *track);
      return true;
    });
  }

  bool KAVRIN_CALL AddChapter(const MkvChapterInfo* chapter) override {
    return While(Stage::Describing, [&] {
      if (!chapter || chapter->uid == 0) return false;
      header_.AddChapter(*chapter);
      return true;
    });
  }

  // Call it before the first AddTrack: codecs are checked as tracks are added, and the document
  // type is written by WriteHeader.
  void KAVRIN_CALL SetWebM(int32_t webm) override { webm_ = webm != 0; }

  bool KAVRIN_CALL WriteHeader() override {
    return While(Stage::Describing, [&] {
      if (tracks_.empty()) return false;
      WriteEbmlHead(output_, webm_);
      segmentStart_ = output_.BeginElement(EBML_ID(libmatroska::KaxSegment));
      header_.Write(output_);
      stage_ = Stage::Writing;
      return true;
    });
  }

  bool KAVRIN_CALL WriteFrame(uint32_t track, ICompressedFrame* frame, int32_t duration,
                              int64_t blockDuration) override {
    return While(Stage::Writing, [&] {
      if (track >= tracks_.size() || !frame) return false;
      const std::optional<Block> block = tracks_[track].MakeBlock(*frame, duration, blockDuration);
      if (block) clusters_.Write(*block);
      return block.has_value();
    });
  }

  bool KAVRIN_CALL Finish() override {
    return While(Stage::Writing, [&] {
      // The order matters. The cues must stand behind the finished cluster, the header needs their
      // position, and the segment's size can be filled in when its end is known.
      clusters_.CloseCluster();
      CompleteHeader(WriteCues());
      output_.EndElement(segmentStart_);
      output_.close();
      stage_ = Stage::Over;
      return true;
    });
  }

  // Writes and flushes nothing, so a complete file needs Finish first.
  void KAVRIN_CALL Release() override { delete this; }

 private:
  enum class Stage { Describing, Writing, Over };

  // A step that refuses leaves the writer as it was. After one that throws, nothing more can be trusted.
  template <typename Step>
  bool While(Stage stage, Step step) noexcept {
    try {
      // The stage is compared first, so a step does not run at all out of turn.
      return stage_ == stage && step();
    } catch (...) {
      stage_ = Stage::Over;
      return false;
    }
  }

  // Their position in the segment. Matroska allows no empty index.
  std::optional<uint64_t> WriteCues() {
    if (cues_.IsEmpty()) return std::nullopt;
    // Taken before the cues are written, and relative to the segment's content, as the seek head
    // wants it.
    const uint64_t position = output_.getFilePointer() - segmentStart_;
    cues_.Write(output_, segmentStart_);
    return position;
  }

  void CompleteHeader(std::optional<uint64_t> cuesPosition) {
    int64_t durationMs = 0;
    for (CTrack& track : tracks_) {
      track.CompleteEntry();
      durationMs = std::max(durationMs, track.EndMs());
    }
    // EndElement measures the segment up to the current position, so the output has to return to
    // its end after the header is rewritten.
    const uint64_t end = output_.getFilePointer();
    output_.MoveTo(segmentStart_);
    header_.Rewrite(output_, durationMs, cuesPosition);
    output_.MoveTo(end);
  }

  COutput output_;
  CSegmentHeader header_;
  std::vector<CTrack> tracks_;
  CCues cues_;
  // Holds references to output_ and cues_, so it stays declared after both.
  CClusterWriter clusters_{output_, cues_};
  uint64_t segmentStart_ = 0;
  Stage stage_ = Stage::Describing;
  bool webm_ = false;
};

}  // namespace
}  // namespace Dorvel

Quenta::IMatroskaMuxer* KAVRIN_CALL CreateMatroskaMuxer(const Quenta::MkvIoCallbacks* io) {
  // Seeking is required because sizes and the header are filled in afterwards. Exceptions are
  // turned into null here so that none crosses the library's interface.
  if (!io || !io->seek || !io->write || !io->flush) return nullptr;
  try {
    return new Dorvel::CMatroskaMuxer(*io);
  } catch (...) {
    return nullptr;
  }
}
