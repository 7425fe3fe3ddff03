#pragma once

#include "passes/stream_writer.h"
#include "quenta/quenta.h"
#include "varnebased/sysutils/data_queue.h"

namespace Quenta {

// Converts the host's blocks, whatever their size, and gives the encoder exactly one of its frames at a time.
class CAudioWriter final : public CEncodingWriter {
 public:
  CAudioWriter(OutputStream& stream, const PassSettings& pass);

  void WriteAudioSamples(IRawAudioFrame& block);
  void Drain() override;

 private:
  void ConvertAudioFrame(IRawAudioFrame* block);
  void EncodeWholeBlocks();
  int EncodeAudioBlock(std::span<const uint8_t> samples);

  VarneBased::CReleaseKeeper<IAudioResampler> resampler_;
  VarneBased::CDataQueue queue_{false};
  VarneBased::CResKeeper block_;
};

}  // namespace Quenta
