// The binding to NVIDIA's encoder library and CUDA driver, which are loaded at run time.
#pragma once

#include <cstdint>

#include "nvidia/chunk_queue.h"
#include "nvidia/cuda_config.h"
#include "nvidia/nvidia_abi.h"
#include "varnebased/exception.h"
#include "varnebased/sysutils/modules.h"

namespace Quenta {

enum class NvStatus : uint32_t {
  Ok = 0,
  InitializeFailed = 1,
  LibraryDidNotLoad = 4,
  NoEntryPoint = 5,
  CreateEncoderFailed = 6,
  SetParamFailed = 7,
  SetCodecFailed = 9,
  CreateHWEncoderFailed = 10,
  EncodeFrameFailed = 11,
  DestroyEncoderFailed = 12,
  GetSpsPpsFailed = 13,
  GetDeviceFailed = 14,
  GetDeviceNameFailed = 15,
  LibrariesNotLoaded = 16,
  NoEncoderToSet = 17,
  NoEncoderToDestroy = 18,
};

// Raises errUnexpected with `message` unless the status is Ok.
void RequireOk(NvStatus status, const char* message, SourceLocation where = SourceLocation::current());

// The two libraries and at most one encoder. Each NVIDIA call is turned into a status; none raises.
class NvEncoderApi {
 public:
  NvEncoderApi() = default;
  ~NvEncoderApi();

  // Loads the libraries, finds the entry points and starts the driver. A failure is in the error record too.
  NvStatus Initialize();
  NvStatus Uninitialize() { return FreeLibraries(); }

  // A library that does not load is named in the error record.
  NvStatus LoadLibraries();
  NvStatus LoadEntryPoints();
  NvStatus InitDriver() const;
  NvStatus FreeLibraries();

  NvStatus GetDevice(CudaDevice* device, int32_t ordinal) const;
  NvStatus GetDeviceName(char* name, int32_t length, CudaDevice device) const;

  NvStatus CreateEncoder();
  NvStatus SetCodec(uint32_t codec);
  NvStatus SetParamValue(uint32_t id, const void* value);
  NvStatus SetDefaultParam();
  // NVIDIA's own result, which is printed when it is a failure.
  NvResult GetParamValue(uint32_t id, void* value);
  // Leaves as much of the work to the GPU as it can take. A failure is in the error record.
  bool SetMaxOffloadLevel();
  // The callbacks get this object as their user data.
  NvStatus RegisterCallbacks(const NvCallbacks& callbacks);
  NvStatus CreateHWEncoder();
  NvStatus EncodeFrame(NvFrameParams* frame, uint32_t flags, void* data);
  NvStatus GetSPSPPS(uint8_t* buffer, int32_t size, int32_t* written);
  NvStatus DestroyEncoder();

  EncodedChunkQueue& GetQueue() { return queue_; }
  NvEncoderHandle* GetHandlePtr() { return &encoder_; }

  // Diagnostics, which no export uses.

  static const char* GetParamName(uint32_t id);
  // Sends the whole configuration. Bit n tells whether parameter n of 1 to 19 was taken; NoEncoderToSet without
  // encoder.
  uint64_t SetAllParams(const CudaEncoderConfig* config);
  // Describes every GPU on standard output, and returns the index of the first among the fastest.
  int32_t ChooseGpu();
  // Clock rate times cores; 0 for a GPU that does not answer.
  int64_t GetGpuScore(int32_t index, bool verbose);

 private:
  static NvEncoderHandle NoEncoder() { return reinterpret_cast<NvEncoderHandle>(intptr_t{-1}); }
  bool HasEncoder() const { return encoder_ != NoEncoder(); }

  NvEntryPoints entries_{};
  EncodedChunkQueue queue_;
  VarneBased::CLibraryKeeper encoderLibrary_;
  VarneBased::CLibraryKeeper driverLibrary_;
  NvEncoderHandle encoder_ = NoEncoder();
};

// Spells out a result of SetAllParams on standard error.
void ShowSetParamsResult(uint64_t mask);

// Cores per multiprocessor of a GPU architecture, or -1.
int32_t MapSMtoCores(int32_t major, int32_t minor);

}  // namespace Quenta
