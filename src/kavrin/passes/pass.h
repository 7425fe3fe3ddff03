#pragma once

#include <memory>
#include <vector>

#include "passes/audio_writer.h"
#include "passes/subtitle_writer.h"
#include "passes/video_writer.h"

namespace Quenta {

// One run through the host's frames, with a writer for each stream. Making it opens the encoders, and destroying it
// closes them; in between, End gets their last packets out.
class CPass {
 public:
  // `settings` has no sink yet: a pass that writes is connected to one once the header is written.
  CPass(COutput& output, const PassSettings& settings);
  CPass(const CPass&) = delete;
  CPass& operator=(const CPass&) = delete;

  // The stream must exist.
  CStreamWriter& Stream(size_t stream) const { return *writers_[stream]; }
  // This raises "Bad stream index" for a stream that is encoded: its packets come from its encoder alone.
  CStreamWriter& Copied(size_t stream) const;
  // These raise "Bad stream index" for a stream that is copied, or of another kind.
  CVideoWriter& Video(size_t stream) const;
  CAudioWriter& Audio(size_t stream) const;
  CSubtitleWriter& Subtitles(size_t stream) const;

  PassKind Kind() const { return settings_.kind; }
  void Connect(CPacketSink& sink) { settings_.sink = &sink; }

  void End();
  bool HasEnded() const { return ended_; }

 private:
  PassSettings settings_;
  std::vector<std::unique_ptr<CStreamWriter>> writers_;
  bool ended_ = false;
};

}  // namespace Quenta
