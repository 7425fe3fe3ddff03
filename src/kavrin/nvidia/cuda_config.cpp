/*
 * Derives the hardware encoder's settings from a codec context, gives them out by parameter id and
 * tells whether two sets of them agree. Values that do not fit the encoder's 32-bit words raise
 * errBadParam while the configuration is made.
 */
#include "nvidia/cuda_config.h"

#include <utility>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

int32_t ToWord(int64_t value) {
  if (!std::in_range<int32_t>(value)) Raise(errBadParam, kBadParam);
  return static_cast<int32_t>(value);
}

// The frame rate steers the rate control and is written into the stream. 25/1 and 25025/1001 are the same one.
bool SameFrameRate(const CudaEncoderConfig& a, const CudaEncoderConfig& b) {
  // Compares by cross products, here 25 * 1001 and 25025 * 1, which needs no division. In 32 bits
  // they could overflow.
  return int64_t{a.frameRate[0]} * b.frameRate[1] == int64_t{b.frameRate[0]} * a.frameRate[1];
}

}  // namespace

// The pointer leads into this object and is good only as long as it lives. What it points to
// depends on the id, so the caller must read it as that parameter's type; an id not listed gives
// null.
const void* CudaEncoderConfig::ValueOf(uint32_t id) const {
  switch (id) {
    case NVVE_OUT_SIZE:
    case kNvParamSecondSize: return &size;
    case NVVE_ASPECT_RATIO: return &aspect;
    case NVVE_FIELD_ENC_MODE: return &fieldMode;
    case NVVE_P_INTERVAL: return &pInterval;
    case NVVE_IDR_PERIOD: return &idrPeriod;
    case NVVE_DYNAMIC_GOP: return &dynamicGop;
    case NVVE_RC_TYPE: return &rateControl;
    case NVVE_AVG_BITRATE: return &averageBitRate;
    case NVVE_PEAK_BITRATE: return &peakBitRate;
    case NVVE_QP_LEVEL_INTRA: return &qpIntra;
    case NVVE_QP_LEVEL_INTER_P: return &qpInterP;
    case NVVE_QP_LEVEL_INTER_B: return &qpInterB;
    case NVVE_FRAME_RATE: return &frameRate;
    case NVVE_DEBLOCK_MODE: return &deblockMode;
    case NVVE_PROFILE_LEVEL: return &profileLevel;
    case NVVE_FORCE_INTRA: return &forceIntra;
    case NVVE_FORCE_IDR: return &forceIdr;
    case NVVE_CLEAR_STAT: return &clearStatistics;
    case NVVE_SET_DEINTERLACE: return &deinterlace;
    case NVVE_DISABLE_CABAC: return &disableCabac;
    case NVVE_CONFIGURE_NALU_FRAMING_TYPE: return &framingType;
    case NVVE_DISABLE_SPS_PPS: return &disableSpsPps;
    default: return nullptr;
  }
}

CudaEncoderConfig MakeCudaConfig(const KavrinLib::AVCodecContext& context) {
  const KavrinLib::AVRational pixel = context.sample_aspect_ratio;
  CudaEncoderConfig config;
  config.size = {context.width, context.height};
  // The shape of the whole picture, not of a pixel: 720x576 with pixels of 16:15 gives 11520 to
  // 8640, which is 4:3.
  config.aspect = {ToWord(int64_t{pixel.num} * context.width), ToWord(int64_t{pixel.den} * context.height), 0};
  // With the peak equal to the average, CudaConfigEquals need compare only one of them.
  config.averageBitRate = config.peakBitRate = ToWord(context.bit_rate);
  // The time base is the length of a frame, so the rate is its inverse: 1001/30000 becomes
  // 30000/1001.
  config.frameRate = {context.time_base.den, context.time_base.num};
  return config;
}

// Fields not compared here can differ unnoticed. One that MakeCudaConfig starts to derive from the
// context has to be added.
bool CudaConfigEquals(const CudaEncoderConfig& a, const CudaEncoderConfig& b) {
  return a.size == b.size && a.aspect == b.aspect && a.averageBitRate == b.averageBitRate &&
         a.profileLevel == b.profileLevel && SameFrameRate(a, b);
}

}  // namespace Quenta
