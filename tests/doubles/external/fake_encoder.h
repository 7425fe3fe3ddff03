// What the fake encoder libraries share. Like any library from outside, they use only the public headers.
#pragma once

#include <vector>

#include "kavrin/errors.h"
#include "kavrin/video_encoder.h"

namespace Doubles {

// A packet is a member of its encoder and is filled anew for each picture. Release therefore frees
// nothing, and the data holds only until the next Encode.
struct FakePacket final : Quenta::ICompressedFrame {
  void KAVRIN_CALL Release() override {}
  int64_t KAVRIN_CALL GetPts() override { return 0; }
  int64_t KAVRIN_CALL GetDts() override { return 0; }
  int64_t KAVRIN_CALL GetAuxValue() override { return 0; }
  uint32_t KAVRIN_CALL GetSize() override { return bytes.size(); }
  uint8_t* KAVRIN_CALL GetData() override { return bytes.data(); }
  bool KAVRIN_CALL IsKeyFrame() override { return key; }
  bool KAVRIN_CALL SetTimestamps(int64_t, int64_t) override { return true; }

  std::vector<uint8_t> bytes;
  bool key = false;
};

// Keeps the settings, and leaves Open and Encode to the fake.
class FakeEncoder : public Quenta::IVideoEncoderEx {
 public:
  // Virtual because Release deletes through this class, and a derived encoder's own members must
  // be destroyed as well.
  virtual ~FakeEncoder() = default;

  uint32_t KAVRIN_CALL GetCapabilities() override { return Quenta::capEncode; }
  void KAVRIN_CALL ShowAbout(void*) override {}
  void KAVRIN_CALL ShowConfigure(void*) override {}
  Quenta::IString* KAVRIN_CALL GetState() override { return nullptr; }
  bool KAVRIN_CALL SetState(const void*, uint32_t) override { return false; }
  const Quenta::VideoEncoderParam* KAVRIN_CALL GetParam() override { return &param_; }
  void KAVRIN_CALL Close() override {}
  // Ends the encoder's life, so it must have been created with new, and neither it nor its packet
  // may be used afterwards.
  void KAVRIN_CALL Release() override { delete this; }

  bool KAVRIN_CALL IsInputTypeSupported(Quenta::IRawVideoFrame* format) override {
    return format->GetPixelFormat() == Quenta::PixelFormat::Yuv420P;
  }

  bool KAVRIN_CALL SetInputType(Quenta::IRawVideoFrame* format) override {
    // An unsupported format is refused before the size is touched, so an earlier size stays in
    // force.
    if (!IsInputTypeSupported(format)) return false;
    format->GetSize(&width_, &height_);
    return true;
  }

  bool KAVRIN_CALL SetParam(const Quenta::VideoEncoderParam* param) override {
    param_ = *param;
    return true;
  }

  const uint8_t* KAVRIN_CALL GetExtraData(uint32_t* size) override {
    *size = extraData_.size();
    // Points into the encoder's own buffer, which a later Open may replace. It is empty until Open
    // fills it.
    return extraData_.data();
  }

 protected:
  // Collects the three plane pointers and pitches of a picture in the form that FFmpeg takes. The
  // fourth entries stay null and 0. The pointers are borrowed, so they are good only as long as
  // the picture's own data.
  struct Planes {
    explicit Planes(Quenta::IRawVideoFrame& picture) {
      for (uint32_t i = 0, rowBytes = 0, pitch = 0, rows = 0; i < 3; ++i) {
        data[i] = picture.GetPlane(i, &rowBytes, &pitch, &rows);
        pitches[i] = static_cast<int>(pitch);
      }
    }

    const uint8_t* data[4]{};
    int pitches[4]{};
  };

  // All zero until SetParam copies the caller's settings.
  Quenta::VideoEncoderParam param_{};
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint8_t> extraData_;
  FakePacket packet_;
};

}  // namespace Doubles
