#pragma once

#include <array>
#include <string>
#include <string_view>

#include "encoders/bitmap.h"
#include "encoders/encoder_base.h"
#include "vfw/vfw.h"

namespace Quenta {

// The capAboutDialog and capConfigureDialog bits of a compressor.
uint32_t DialogCapabilities(Vfw::HIC compressor);

// A stand-alone encoder over an installed compressor. It does not look at the row order of its pictures.
class CVFWVideoEncoder final : public CVideoEncoderBase {
 public:
  // `name` is a four-character code, bare or behind "VFW::".
  explicit CVFWVideoEncoder(std::string_view name);
  ~CVFWVideoEncoder() { Close(); }

  uint32_t KAVRIN_CALL GetCapabilities() override;
  void KAVRIN_CALL ShowAbout(void* parentWindow) override { ShowDialog(Vfw::ICM_ABOUT, parentWindow); }
  void KAVRIN_CALL ShowConfigure(void* parentWindow) override { ShowDialog(Vfw::ICM_CONFIGURE, parentWindow); }
  IString* KAVRIN_CALL GetState() override;
  bool KAVRIN_CALL SetState(const void* data, uint32_t size) override;
  void KAVRIN_CALL Release() override { delete this; }

 private:
  // A compressor may put bytes for its decoder behind the header, and count them in biSize.
  struct OutputFormat {
    Vfw::BITMAPINFOHEADER header;
    std::array<uint8_t, 4096 - sizeof(Vfw::BITMAPINFOHEADER)> extraData;
  };

  void RequireSettable() const override;
  bool Accepts(const InputType& input) override;
  void OnInputType(IRawVideoFrame& format) override;
  void TakeParam(const VideoEncoderParam& param) override;
  uint32_t OutputBytesPerPixel() const override { return 8; }
  void Start(const InputType& input) override;
  std::span<const uint8_t> ExtraData() override;
  EncodedPicture EncodePicture(IRawVideoFrame& picture, std::span<uint8_t> output) override;
  void Stop() noexcept override { Send(Vfw::ICM_COMPRESS_END); }

  intptr_t Send(Vfw::Message message, const void* data = nullptr, size_t size = 0);
  void ShowDialog(Vfw::Message dialog, void* parentWindow);
  std::string ReadState();
  void AnnounceRates();

  const uint32_t fourcc_;
  const Vfw::UniqueHIC compressor_;
  Vfw::BITMAPINFOHEADER inputHeader_{};
  uint32_t inputPitch_ = 0;
  OutputFormat outputFormat_{};
  CBitmapPacker packer_;
  uint32_t frameNumber_ = 0;
  uint32_t keyInterval_ = kDefaultGopSize;
};

}  // namespace Quenta
