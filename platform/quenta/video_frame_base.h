// The description of a picture, with all of IRawVideoFrame that only reads or writes it. Who owns the pixels, and how
// a failure is reported, is left to the derived class.
#pragma once

#include <span>
#include <vector>

#include "kavrin/frames.h"
#include "quenta/plane_layout.h"

namespace Quenta {

class CVideoFrameBase : public IRawVideoFrame {
 public:
  virtual ~CVideoFrameBase() = default;  // the slot behind the interface's

  PixelFormat KAVRIN_CALL GetPixelFormat() override { return pixelFormat_; }
  void KAVRIN_CALL GetSize(uint32_t* width, uint32_t* height) override;
  int32_t KAVRIN_CALL GetTimestamp() override { return timestampMs_; }
  void KAVRIN_CALL SetTimestamp(int32_t ms) override { timestampMs_ = ms; }
  bool KAVRIN_CALL IsTopDown() override { return topDown_; }
  bool KAVRIN_CALL IsPacked() override { return layout_.count == 1; }
  uint32_t KAVRIN_CALL GetPlaneCount() override { return layout_.count; }
  uint32_t KAVRIN_CALL GetBufferSize() override;
  uint8_t* KAVRIN_CALL GetPlane(uint32_t index, uint32_t* rowBytes, uint32_t* pitch, uint32_t* rows) override;
  double KAVRIN_CALL GetTimeValue() override { return timeValue_; }
  bool KAVRIN_CALL SetOffset(uint32_t x, uint32_t y) override;
  void KAVRIN_CALL Release() override;
  uint32_t KAVRIN_CALL GetAuxCount() override { return auxCount_; }
  void KAVRIN_CALL SetAuxCount(uint32_t count) override { auxCount_ = count; }
  uint32_t KAVRIN_CALL GetRepeatCount(uint32_t* extra) override;
  void KAVRIN_CALL SetRepeatCount(uint32_t count, uint32_t extra) override;
  bool KAVRIN_CALL GetAuxFlag() override { return auxFlag_; }
  void KAVRIN_CALL SetAuxFlag(bool flag) override { auxFlag_ = flag; }
  bool KAVRIN_CALL IsInterlaced() override { return interlaced_; }
  void KAVRIN_CALL SetInterlaced(bool interlaced) override { interlaced_ = interlaced; }
  bool KAVRIN_CALL IsTopFieldFirst() override { return topFieldFirst_; }
  void KAVRIN_CALL SetTopFieldFirst(bool topFieldFirst) override { topFieldFirst_ = topFieldFirst; }
  void KAVRIN_CALL GetUserData(const uint8_t** data, uint32_t* size) override;

  // Drops the crop offset. Each plane keeps its data and its pitch.
  void Resize(uint32_t width, uint32_t height);
  // The sum of rowBytes x rows over the planes.
  uint32_t GetPackedSize() const;
  void SetTimeValue(double value) { timeValue_ = value; }
  void SetTopDown(bool topDown) { topDown_ = topDown; }

 protected:
  // A format that is not in the plane table gives a frame without planes.
  CVideoFrameBase(bool autoDelete, PixelFormat format, uint32_t width, uint32_t height, bool topDown);
  // The planes of the copy still point at the pixels of `source`.
  CVideoFrameBase(const CVideoFrameBase& source) = default;
  CVideoFrameBase& operator=(const CVideoFrameBase&) = delete;
  // From here on Release deletes the frame.
  void MarkAsClone();

  // Describes another picture, whose planes have no data yet.
  void Describe(PixelFormat format, uint32_t width, uint32_t height);
  std::span<PlaneRecord> Planes() { return {layout_.planes.data(), layout_.count}; }
  // Throws std::bad_alloc, and then keeps the earlier bytes.
  void ReplaceUserData(const uint8_t* data, uint32_t size);

 private:
  PixelFormat pixelFormat_;
  uint32_t width_;
  uint32_t height_;
  PlaneLayout layout_;
  uint32_t cropX_ = 0;
  uint32_t cropY_ = 0;
  int32_t timestampMs_ = 0;
  double timeValue_ = 0.0;
  uint32_t auxCount_ = 1;
  uint32_t repeatCount_ = 1;
  uint32_t repeatExtra_ = 0;
  bool autoDelete_;
  bool topDown_;
  bool auxFlag_ = true;
  bool interlaced_ = false;
  bool topFieldFirst_ = false;
  std::vector<uint8_t> userData_;
};

}  // namespace Quenta
