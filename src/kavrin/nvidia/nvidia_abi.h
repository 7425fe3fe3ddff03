// What we exchange with NVIDIA's encoder library and CUDA driver, as far as we use them.
#pragma once

#include <array>
#include <cstdint>

#include "kavrin/abi.h"

namespace Quenta {

inline constexpr const char* kNvEncoderLibrary = "nvcuvenc.dll";
inline constexpr const char* kNvDriverLibrary = "nvcuda.dll";
inline constexpr const char* kNvDecoderLibrary = "nvcuvid.dll";

using NvResult = int32_t;  // 0 is success
using NvEncoderHandle = void*;
using CudaDevice = int32_t;

inline constexpr uint32_t kNvCodecH264 = 4;
inline constexpr int32_t kNvSurfaceIyuv = 4;  // the Y, U and V planes one after the other
inline constexpr int32_t kNvStructureFrame = 3;

enum NvParam : uint32_t {
  NVVE_OUT_SIZE = 1,
  NVVE_ASPECT_RATIO = 2,
  NVVE_FIELD_ENC_MODE = 3,
  NVVE_P_INTERVAL = 4,
  NVVE_IDR_PERIOD = 5,
  NVVE_DYNAMIC_GOP = 6,
  NVVE_RC_TYPE = 7,
  NVVE_AVG_BITRATE = 8,
  NVVE_PEAK_BITRATE = 9,
  NVVE_QP_LEVEL_INTRA = 10,
  NVVE_QP_LEVEL_INTER_P = 11,
  NVVE_QP_LEVEL_INTER_B = 12,
  NVVE_FRAME_RATE = 13,
  NVVE_DEBLOCK_MODE = 14,
  NVVE_PROFILE_LEVEL = 15,
  NVVE_FORCE_INTRA = 16,
  NVVE_FORCE_IDR = 17,
  NVVE_CLEAR_STAT = 18,
  NVVE_SET_DEINTERLACE = 19,
  kNvParamSecondSize = 21,  // takes the same value as NVVE_OUT_SIZE
  NVVE_DISABLE_CABAC = 34,
  NVVE_CONFIGURE_NALU_FRAMING_TYPE = 35,
  NVVE_DISABLE_SPS_PPS = 36,
  NVVE_GPU_OFFLOAD_LEVEL = 38,
  NVVE_GPU_OFFLOAD_LEVEL_MAX = 39,
  NVVE_GET_GPU_COUNT = 41,
  NVVE_GET_GPU_ATTRIBUTES = 42,
};

// How much of the encoding the GPU does.
enum class NvOffloadLevel : int32_t { None = -1, Estimation = 8, Full = 16 };

struct NvFrameParams {
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // of the Y plane; the other two have half of it
  int32_t surfaceFormat = kNvSurfaceIyuv;
  int32_t pictureStructure = kNvStructureFrame;
  int32_t topFieldFirst = 1;
  int32_t repeatFirstField = 0;
  int32_t progressiveFrame = 1;
  int32_t lastFrame = 0;
  uint8_t* picture = nullptr;
};

// The encoder may call these on a thread of its own.
struct NvCallbacks {
  uint8_t*(KAVRIN_CALL* acquireBitstream)(int32_t* size, void* user);
  void(KAVRIN_CALL* releaseBitstream)(int32_t size, uint8_t* data, void* user);
  void(KAVRIN_CALL* onBeginFrame)(const void* info, void* user);
  void(KAVRIN_CALL* onEndFrame)(const void* info, void* user);
};

struct NvGpuAttributes {
  int32_t index = 0;  // set by the caller: the GPU that is asked about
  std::array<char, 256> name{};
  uint32_t memoryBytes = 0;
  int32_t clockKHz = 0;
  int32_t multiprocessors = 0;
  int32_t major = 0;
  int32_t minor = 0;
  NvOffloadLevel maxOffloadLevel = NvOffloadLevel::None;
};

struct NvEntryPoints {
  // The encoder library
  NvResult(KAVRIN_CALL* NVCreateEncoder)(NvEncoderHandle* encoder);
  NvResult(KAVRIN_CALL* NVCreateHWEncoder)(NvEncoderHandle encoder);
  void(KAVRIN_CALL* NVRegisterCB)(NvEncoderHandle encoder, NvCallbacks callbacks, void* user);
  NvResult(KAVRIN_CALL* NVSetCodec)(NvEncoderHandle encoder, uint32_t codec);
  NvResult(KAVRIN_CALL* NVSetParamValue)(NvEncoderHandle encoder, uint32_t id, const void* value);
  NvResult(KAVRIN_CALL* NVEncodeFrame)(NvEncoderHandle encoder, NvFrameParams* frame, uint32_t flags, void* data);
  NvResult(KAVRIN_CALL* NVDestroyEncoder)(NvEncoderHandle encoder);
  NvResult(KAVRIN_CALL* NVSetDefaultParam)(NvEncoderHandle encoder);
  NvResult(KAVRIN_CALL* NVGetSPSPPS)(NvEncoderHandle encoder, uint8_t* buffer, int32_t size, int32_t* written);
  NvResult(KAVRIN_CALL* NVGetParamValue)(NvEncoderHandle encoder, uint32_t id, void* value);

  // The driver
  NvResult(KAVRIN_CALL* cuInit)(uint32_t flags);
  void (*cuCtxDestroy)();     // must exist, but is never called
  void (*cuD3D9CtxCreate)();  // likewise
  NvResult(KAVRIN_CALL* cuDeviceGetName)(char* name, int32_t length, CudaDevice device);
  NvResult(KAVRIN_CALL* cuDeviceGet)(CudaDevice* device, int32_t ordinal);
};

}  // namespace Quenta
