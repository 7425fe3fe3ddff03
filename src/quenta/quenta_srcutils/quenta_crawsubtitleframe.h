#pragma once

#include <array>
#include <vector>

#include "kavrin/frames.h"

namespace Quenta {

// One subtitle event. It owns its rectangles and their texts, and the planes that it was asked to copy.
class CRawSubTitleFrame : public IRawSubTitleFrame {
 public:
  // The rectangles start out zeroed.
  CRawSubTitleFrame(uint32_t format, int32_t rectCount, uint32_t startOffsetMs, uint32_t endOffsetMs, bool auxFlag);
  CRawSubTitleFrame(const CRawSubTitleFrame&) = delete;
  CRawSubTitleFrame& operator=(const CRawSubTitleFrame&) = delete;
  virtual ~CRawSubTitleFrame() = default;  // the slot behind the interface's

  bool KAVRIN_CALL GetAuxFlag() override { return auxFlag_; }
  uint32_t KAVRIN_CALL GetFormat() override { return format_; }
  int32_t KAVRIN_CALL GetPts() override { return ptsMs_; }
  int32_t KAVRIN_CALL GetRectCount() override { return static_cast<int32_t>(rects_.size()); }
  SubtitleRect* KAVRIN_CALL GetRect(uint32_t index) override;
  void KAVRIN_CALL SetPts(int32_t ms) override { ptsMs_ = ms; }
  uint32_t KAVRIN_CALL GetStartTime() override { return static_cast<uint32_t>(ptsMs_) + startOffsetMs_; }
  uint32_t KAVRIN_CALL GetEndTime() override { return static_cast<uint32_t>(ptsMs_) + endOffsetMs_; }
  void KAVRIN_CALL Release() override;
  IRawSubTitleFrame* KAVRIN_CALL Clone() override;
  uint32_t KAVRIN_CALL GetDuration() override { return durationMs_; }
  void KAVRIN_CALL SetDuration(uint32_t ms) override { durationMs_ = ms; }
  void KAVRIN_CALL GetAuxPair(uint32_t* first, uint32_t* second) override;

  // Does nothing for an index that names no rectangle. The text is always copied, the planes only when `deep`.
  // A copied palette has all 256 entries; those beyond the source's colour count and size are transparent.
  void SetRect(int32_t index, const SubtitleRect* rect, bool deep = false);
  void SetAuxPair(uint32_t first, uint32_t second) { auxPair_ = {first, second}; }

 private:
  // A rectangle, and the blocks of the frame's own that it points at.
  struct OwnedRect {
    SubtitleRect rect{};
    std::array<std::vector<uint8_t>, 4> planes;
    std::vector<char> text;
  };

  std::vector<OwnedRect> rects_;
  uint32_t format_;
  uint32_t startOffsetMs_;
  uint32_t endOffsetMs_;
  int32_t ptsMs_ = 0;
  uint32_t durationMs_ = 0;
  std::array<uint32_t, 2> auxPair_{};
  bool auxFlag_;
  bool autoDelete_ = false;
};

}  // namespace Quenta
