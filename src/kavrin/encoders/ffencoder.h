#pragma once

#include <memory>
#include <string_view>

#include "encoders/encoder_base.h"
#include "kavrinlib2/codec.h"

namespace Quenta {

// A stand-alone encoder over one of the codec library's. It takes pictures in either row order.
class CFFVideoEncoder final : public CVideoEncoderBase {
 public:
  // `name` is a codec name, bare or behind "FF::".
  explicit CFFVideoEncoder(std::string_view name);
  ~CFFVideoEncoder() { Close(); }

  uint32_t KAVRIN_CALL GetCapabilities() override { return capEncode; }
  void KAVRIN_CALL ShowAbout(void* /*parentWindow*/) override {}
  void KAVRIN_CALL ShowConfigure(void* /*parentWindow*/) override {}
  IString* KAVRIN_CALL GetState() override { return nullptr; }
  bool KAVRIN_CALL SetState(const void* data, uint32_t size) override;
  void KAVRIN_CALL Release() override { delete this; }

 private:
  bool Accepts(const InputType& input) override;
  void TakeParam(const VideoEncoderParam& param) override;
  uint32_t OutputBytesPerPixel() const override { return 4; }
  void Start(const InputType& input) override;
  std::span<const uint8_t> ExtraData() override { return context_->extradata; }
  EncodedPicture EncodePicture(IRawVideoFrame& picture, std::span<uint8_t> output) override;
  void Stop() noexcept override;

  const KavrinLib::AVCodec& codec_;

  // While open
  std::unique_ptr<KavrinLib::AVCodecContext> context_;
  CCropPanKeeper cropPan_;
  bool expectedTopDown_ = true;
};

}  // namespace Quenta
