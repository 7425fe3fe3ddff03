// The part of the binding that serves to look into a machine's GPUs and settings.
#include <cstdio>
#include <string>

#include "nvidia/cuda_encoder.h"

namespace Quenta {
namespace {

struct NamedParam {
  NvParam id;
  const char* name;
};

constexpr NamedParam kNamedParams[] = {
    {NVVE_OUT_SIZE, "NVVE_OUT_SIZE"},
    {NVVE_ASPECT_RATIO, "NVVE_ASPECT_RADIO"},
    {NVVE_FIELD_ENC_MODE, "NVVE_FIELD_ENC_MODE"},
    {NVVE_P_INTERVAL, "NVVE_P_INTERVAL"},
    {NVVE_IDR_PERIOD, "NVVE_IDR_PERIOD"},
    {NVVE_DYNAMIC_GOP, "NVVE_DYNAMIC_GOP"},
    {NVVE_RC_TYPE, "NVVE_RC_TYPE"},
    {NVVE_AVG_BITRATE, "NVVE_AVG_BITRATE"},
    {NVVE_PEAK_BITRATE, "NVVE_PEAK_BITRATE"},
    {NVVE_QP_LEVEL_INTRA, "NVVE_QP_LEVEL_INTRA"},
    {NVVE_QP_LEVEL_INTER_P, "NVVE_QP_LEVEL_INTER_P"},
    {NVVE_QP_LEVEL_INTER_B, "NVVE_QP_LEVEL_INTER_B"},
    {NVVE_FRAME_RATE, "NVVE_FRAME_RATE"},
    {NVVE_DEBLOCK_MODE, "NVVE_DEBLOCK_MODE"},
    {NVVE_PROFILE_LEVEL, "NVVE_PROFILE_LEVEL"},
    {NVVE_FORCE_INTRA, "NVVE_FORCE_INTRA"},
    {NVVE_FORCE_IDR, "NVVE_FORCE_IDR"},
    {NVVE_CLEAR_STAT, "NVVE_CLEAR_STAT"},
    {NVVE_SET_DEINTERLACE, "NVVE_SET_DEINTERLACE"},
    {NVVE_DISABLE_CABAC, "NVVE_DISABLE_CABAC"},
    {NVVE_CONFIGURE_NALU_FRAMING_TYPE, "NVVE_CONFIGURE_NALU_FRAMING_TYPE"},
    {NVVE_DISABLE_SPS_PPS, "NVVE_DISABLE_SPS_PPS"},
};

const char* FindParamName(uint32_t id) {
  for (const NamedParam& param : kNamedParams) {
    if (param.id == id) return param.name;
  }
  return nullptr;
}

constexpr uint64_t BitOf(uint32_t id) { return uint64_t{1} << id; }

const char* DescribeOffload(NvOffloadLevel level) {
  switch (level) {
    case NvOffloadLevel::None: return "    CPU: PEL Processing Only\n";
    case NvOffloadLevel::Estimation:
      return "    GPU: Motion Estimation & Intra Prediction\n"
             "    CPU: PEL Processing & Entropy Encoding\n";
    case NvOffloadLevel::Full:
      return "    GPU: Full GPU Offload of Encoding\n"
             "    CPU: Entropy Encoding\n";
  }
  return "";
}

void PrintGpu(const NvGpuAttributes& gpu, int32_t cores) {
  std::printf("  GPU Device %d (SM %d.%d) : %s\n", gpu.index, gpu.major, gpu.minor, gpu.name.data());
  std::printf("  Total Memory          = %4.0f MBytes\n", gpu.memoryBytes / 1'048'576.0);
  std::printf("  GPU Clock             = %4.2f MHz\n", gpu.clockKHz / 1000.0);
  std::printf("  MultiProcessors/Cores = %d MPs (%d Cores)\n", gpu.multiprocessors, cores);
  std::printf("  GPU Encoding Offload:\n%s", DescribeOffload(gpu.maxOffloadLevel));
}

}  // namespace

const char* NvEncoderApi::GetParamName(uint32_t id) {
  const char* name = FindParamName(id);
  return name ? name : "UNKOWN_ATTR";
}

uint64_t NvEncoderApi::SetAllParams(const CudaEncoderConfig* config) {
  if (!HasEncoder()) return static_cast<uint64_t>(NvStatus::NoEncoderToSet);
  if (!config) return 0;

  uint64_t mask = 0;
  for (uint32_t id = NVVE_OUT_SIZE; id <= NVVE_SET_DEINTERLACE; ++id) {
    if (SetParamValue(id, config->ValueOf(id)) == NvStatus::Ok) mask |= BitOf(id);
  }
  for (NvParam id : {NVVE_DISABLE_CABAC, NVVE_CONFIGURE_NALU_FRAMING_TYPE, kNvParamSecondSize, NVVE_DISABLE_SPS_PPS}) {
    SetParamValue(id, config->ValueOf(id));
  }
  return mask;
}

void ShowSetParamsResult(uint64_t mask) {
  std::string text;
  for (uint32_t id = NVVE_OUT_SIZE; id <= NVVE_DISABLE_SPS_PPS; ++id) {
    const bool taken = (mask & BitOf(id)) != 0;
    if (!taken && !FindParamName(id)) continue;
    text.append("set param ").append(NvEncoderApi::GetParamName(id)).append(taken ? " success\n" : " failed\n");
  }
  std::fprintf(stderr, "ShowSetParamsResult: %s", text.c_str());
}

int32_t NvEncoderApi::ChooseGpu() {
  int32_t count = 0;
  if (GetParamValue(NVVE_GET_GPU_COUNT, &count) != 0) std::printf("  >> NVVE_GET_GPU_COUNT error ! <<\n\n");
  std::printf("\n[ Detected %d GPU(s) capable of CUDA Accelerated Video Encoding ]\n\n", count);

  int32_t best = 0;
  int64_t bestScore = INT64_MIN;
  for (int32_t index = 0; index < count; ++index) {
    if (const int64_t score = GetGpuScore(index, true); score > bestScore) {
      best = index;
      bestScore = score;
    }
  }
  return best;
}

int64_t NvEncoderApi::GetGpuScore(int32_t index, bool verbose) {
  NvGpuAttributes gpu{.index = index};
  if (GetParamValue(NVVE_GET_GPU_ATTRIBUTES, &gpu) != 0) {
    std::printf("  >> NVVE_GET_GPU_ATTRIBUTES error! <<\n\n");
    return 0;
  }
  gpu.name.back() = '\0';
  const int32_t cores = gpu.multiprocessors * MapSMtoCores(gpu.major, gpu.minor);
  if (verbose) PrintGpu(gpu, cores);
  return int64_t{gpu.clockKHz} * cores;
}

int32_t MapSMtoCores(int32_t major, int32_t minor) {
  if (major == 1 && minor >= 0 && minor <= 3) return 8;
  if (major == 2 && minor == 0) return 32;
  if (major == 2 && minor == 1) return 48;
  std::printf("MapSMtoCores undefined SMversion %d.%d!\n", major, minor);
  return -1;
}

}  // namespace Quenta
