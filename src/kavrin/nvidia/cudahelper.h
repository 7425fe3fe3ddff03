#pragma once

#include <cstdint>

#include "kavrin/abi.h"
#include "nvidia/cuda_config.h"

namespace Quenta {

inline constexpr uint32_t kCudaAvailable = 0;
inline constexpr uint32_t kCudaUnavailable = 23;

// Tells what this machine has of NVIDIA's hardware encoding. With kCudaUnavailable the reason is in the error record.
struct ICudaHelper {
  // Always 0.
  virtual uint32_t KAVRIN_CALL Reserved() = 0;
  // Whether the driver starts, and its first device is a display card of a suitable family.
  virtual uint32_t KAVRIN_CALL CheckDevice() = 0;
  virtual uint32_t KAVRIN_CALL CheckEncoderLibrary() = 0;
  virtual uint32_t KAVRIN_CALL CheckDecoderLibrary() = 0;
  // Always kCudaAvailable: nothing is tried.
  virtual uint32_t KAVRIN_CALL TestEncoder(const CudaEncoderConfig* config) = 0;
  virtual void KAVRIN_CALL Release() = 0;
};

// Clears the error record and returns a helper that the caller releases, or null.
ICudaHelper* CreateCudaHelper();

}  // namespace Quenta
