#pragma once

#include <array>
#include <cstdint>

#include "kavrinlib2/codec.h"
#include "nvidia/nvidia_abi.h"

namespace Quenta {

// The settings of a hardware encoder, each in the form in which NVIDIA's parameter takes it.
struct CudaEncoderConfig {
  std::array<int32_t, 2> size{};    // width, height
  std::array<int32_t, 3> aspect{};  // of the display: width, height, 0
  std::array<int32_t, 3> reserved0{1, 1, 0};
  int32_t fieldMode = 0;
  int32_t pInterval = 1;
  int32_t idrPeriod = 12;
  int32_t dynamicGop = 1;
  int32_t rateControl = 2;
  int32_t averageBitRate = 0;
  int32_t peakBitRate = 0;
  int32_t qpIntra = 25;
  int32_t qpInterP = 28;
  int32_t qpInterB = 31;
  std::array<int32_t, 2> frameRate{};  // pictures, seconds
  int32_t deblockMode = 0;
  int32_t profileLevel = 0x334D;  // level 5.1 of the Main profile
  int32_t forceIntra = 0;
  int32_t forceIdr = 0;
  int32_t clearStatistics = 0;
  int32_t deinterlace = 0;
  int32_t reserved1 = 1;
  int32_t disableCabac = 1;
  int32_t framingType = 0;
  int32_t disableSpsPps = 0;

  // Where the value of a parameter lies; null for one that is not held here.
  const void* ValueOf(uint32_t id) const;
};
static_assert(sizeof(CudaEncoderConfig) == 30 * sizeof(int32_t));

// Raises errBadParam for a setting that does not fit into its word.
CudaEncoderConfig MakeCudaConfig(const KavrinLib::AVCodecContext& context);

// Whether an encoder made for one of them serves the other.
bool CudaConfigEquals(const CudaEncoderConfig& a, const CudaEncoderConfig& b);

}  // namespace Quenta
