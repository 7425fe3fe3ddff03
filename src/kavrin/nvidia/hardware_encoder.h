#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "nvidia/cuda_config.h"
#include "nvidia/cuda_encoder.h"

namespace Quenta {

// NVIDIA's H.264 encoder, set up and running. Each picture comes back as one chunk, late but in order. All encoders
// write into the same output buffer, so there must not be two at a time.
class CHardwareEncoder {
 public:
  // Raises when the libraries or the hardware are missing, or refuse the configuration.
  explicit CHardwareEncoder(const CudaEncoderConfig& config);

  const CudaEncoderConfig& GetConfig() const { return config_; }
  // Whether it has yet to see a picture. Only then can a stream begin on it: any later picture may refer to earlier
  // ones.
  bool IsFresh() const { return fresh_; }

  // The SPS and the PPS behind start codes; empty when the encoder does not tell.
  std::vector<uint8_t> GetParameterSets();

  void Submit(NvFrameParams frame);
  // The next chunk, if it is there already.
  std::optional<EncodedChunk> Poll();
  // The next chunk, or nothing once every picture has come back. Raises when the encoder is silent for `patience`.
  std::optional<EncodedChunk> Await(std::chrono::milliseconds patience);

 private:
  std::optional<EncodedChunk> Receive(std::chrono::milliseconds patience);

  CudaEncoderConfig config_;
  NvEncoderApi api_;
  int64_t owedChunks_ = 0;
  bool fresh_ = true;
};

}  // namespace Quenta
