/*
 * Brings raw pictures to the size, pixel format and row order of the open encoder, and encodes
 * each as often as its repeat count says.
 */
#pragma once

#include "passes/stream_writer.h"
#include "quenta/quenta.h"

namespace Quenta {

class CVideoWriter final : public CEncodingWriter {
 public:
  CVideoWriter(OutputStream& stream, const PassSettings& pass);

  // Null flushes one picture that the encoder holds back.
  void Write(IRawVideoFrame* picture);
  void Drain() override;

 private:
  KavrinLib::AVFrame PrepareFrame(IRawVideoFrame& picture);
  IRawVideoFrame& PrepareVideoFrame(IRawVideoFrame& picture);
  bool NeedsConversion(IRawVideoFrame& picture) const;
  // Returns the byte count; Drain repeats the null call until that is 0.
  int Encode(const KavrinLib::AVFrame* picture);

  const bool expectsTopDown_;
  VarneBased::CReleaseKeeper<IImageConverter> converter_;
  VarneBased::CReleaseKeeper<IRawVideoFrameCropPan> flipper_;
};

}  // namespace Quenta
