/*
 * Carries the description of one encoded packet from its maker, who fills it through the plain
 * setters, to a reader, who sees it through the interface.
 */
#pragma once

#include "kavrin/frames.h"

namespace Quenta {

// Describes one encoded packet, whose bytes stay its maker's.
class CCompressedFrame : public ICompressedFrame {
 public:
  // Pass true only for a frame made with new, since Release then deletes it. With false, Release
  // does nothing.
  explicit CCompressedFrame(bool autoDelete) : autoDelete_(autoDelete) {}
  virtual ~CCompressedFrame() = default;  // the slot behind the interface's

  void KAVRIN_CALL Release() override;
  int64_t KAVRIN_CALL GetPts() override { return pts_; }
  int64_t KAVRIN_CALL GetDts() override { return dts_; }
  int64_t KAVRIN_CALL GetAuxValue() override { return auxValue_; }
  uint32_t KAVRIN_CALL GetSize() override { return size_; }
  uint8_t* KAVRIN_CALL GetData() override { return data_; }
  bool KAVRIN_CALL IsKeyFrame() override { return keyFrame_; }
  bool KAVRIN_CALL SetTimestamps(int64_t pts, int64_t dts) override;

  void SetData(uint8_t* data) { data_ = data; }
  void SetSize(uint32_t size) { size_ = size; }
  void SetKeyFrame(bool keyFrame) { keyFrame_ = keyFrame; }
  void SetAuxValue(int64_t value) { auxValue_ = value; }

 private:
  bool autoDelete_;
  bool keyFrame_ = false;
  // Starts as kNoTime, so an unset time differs from a time of 0.
  int64_t pts_ = kNoTime;
  int64_t dts_ = kNoTime;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  int64_t auxValue_ = -1;
};

}  // namespace Quenta
