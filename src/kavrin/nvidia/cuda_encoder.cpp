#include "nvidia/cuda_encoder.h"

#include <cstdio>
#include <string>
#include <utility>

namespace Quenta {
namespace {

bool Load(VarneBased::CLibraryKeeper& library, const char* name) {
  library.Reset(VarneBased::load_library(name));
  if (!library) RecordError(errUnexpected, std::string("cuda helper can not load ") + name);
  return static_cast<bool>(library);
}

template <typename Function>
bool Resolve(const VarneBased::CLibraryKeeper& library, const char* name, Function& entry) {
  entry = reinterpret_cast<Function>(VarneBased::get_proc_address(library.Get(), name));
  return entry != nullptr;
}

template <typename Function, typename... Arguments>
NvStatus Call(NvStatus failure, Function entry, Arguments... arguments) {
  if (!entry) return NvStatus::NoEntryPoint;
  return entry(arguments...) == 0 ? NvStatus::Ok : failure;
}

}  // namespace

void RequireOk(NvStatus status, const char* message, SourceLocation where) {
  if (status != NvStatus::Ok) Raise(errUnexpected, message, where);
}

NvEncoderApi::~NvEncoderApi() {
  // The encoder's thread runs the libraries' code and fills the queue, so it goes before both.
  DestroyEncoder();
  Uninitialize();
}

NvStatus NvEncoderApi::Initialize() {
  return Boundary(NvStatus::InitializeFailed, [&] {
    RequireOk(LoadLibraries(), "cuda helper can not load lib");
    RequireOk(LoadEntryPoints(), "cuda helper can not get functions from nv lib");
    RequireOk(InitDriver(), "cuInit failed");
    return NvStatus::Ok;
  });
}

NvStatus NvEncoderApi::LoadLibraries() {
  FreeLibraries();
  const bool loaded = Load(encoderLibrary_, kNvEncoderLibrary) && Load(driverLibrary_, kNvDriverLibrary);
  return loaded ? NvStatus::Ok : NvStatus::LibraryDidNotLoad;
}

NvStatus NvEncoderApi::LoadEntryPoints() {
  if (!encoderLibrary_ || !driverLibrary_) return NvStatus::LibrariesNotLoaded;
  const bool found = Resolve(encoderLibrary_, "NVCreateEncoder", entries_.NVCreateEncoder) &&
                     Resolve(encoderLibrary_, "NVCreateHWEncoder", entries_.NVCreateHWEncoder) &&
                     Resolve(encoderLibrary_, "NVRegisterCB", entries_.NVRegisterCB) &&
                     Resolve(encoderLibrary_, "NVSetCodec", entries_.NVSetCodec) &&
                     Resolve(encoderLibrary_, "NVSetParamValue", entries_.NVSetParamValue) &&
                     Resolve(encoderLibrary_, "NVSetDefaultParam", entries_.NVSetDefaultParam) &&
                     Resolve(encoderLibrary_, "NVEncodeFrame", entries_.NVEncodeFrame) &&
                     Resolve(encoderLibrary_, "NVDestroyEncoder", entries_.NVDestroyEncoder) &&
                     Resolve(encoderLibrary_, "NVGetSPSPPS", entries_.NVGetSPSPPS) &&
                     Resolve(encoderLibrary_, "NVGetParamValue", entries_.NVGetParamValue) &&
                     Resolve(driverLibrary_, "cuInit", entries_.cuInit) &&
                     Resolve(driverLibrary_, "cuCtxDestroy", entries_.cuCtxDestroy) &&
                     Resolve(driverLibrary_, "cuD3D9CtxCreate", entries_.cuD3D9CtxCreate) &&
                     Resolve(driverLibrary_, "cuDeviceGet", entries_.cuDeviceGet) &&
                     Resolve(driverLibrary_, "cuDeviceGetName", entries_.cuDeviceGetName);
  return found ? NvStatus::Ok : NvStatus::NoEntryPoint;
}

NvStatus NvEncoderApi::InitDriver() const { return Call(NvStatus::InitializeFailed, entries_.cuInit, 0U); }

NvStatus NvEncoderApi::FreeLibraries() {
  entries_ = {};
  encoderLibrary_.Reset();
  driverLibrary_.Reset();
  return NvStatus::Ok;
}

NvStatus NvEncoderApi::GetDevice(CudaDevice* device, int32_t ordinal) const {
  return Call(NvStatus::GetDeviceFailed, entries_.cuDeviceGet, device, ordinal);
}

NvStatus NvEncoderApi::GetDeviceName(char* name, int32_t length, CudaDevice device) const {
  return Call(NvStatus::GetDeviceNameFailed, entries_.cuDeviceGetName, name, length, device);
}

NvStatus NvEncoderApi::CreateEncoder() {
  NvEncoderHandle created = NoEncoder();
  const NvStatus status = Call(NvStatus::CreateEncoderFailed, entries_.NVCreateEncoder, &created);
  if (status == NvStatus::Ok) encoder_ = created;
  return status;
}

NvStatus NvEncoderApi::SetCodec(uint32_t codec) {
  return Call(NvStatus::SetCodecFailed, entries_.NVSetCodec, encoder_, codec);
}

NvStatus NvEncoderApi::SetParamValue(uint32_t id, const void* value) {
  return Call(NvStatus::SetParamFailed, entries_.NVSetParamValue, encoder_, id, value);
}

NvStatus NvEncoderApi::SetDefaultParam() {
  return Call(NvStatus::SetParamFailed, entries_.NVSetDefaultParam, encoder_);
}

NvResult NvEncoderApi::GetParamValue(uint32_t id, void* value) {
  if (!entries_.NVGetParamValue) return static_cast<NvResult>(NvStatus::NoEntryPoint);
  const NvResult result = entries_.NVGetParamValue(encoder_, id, value);
  if (result != 0) std::printf("  NVGetParamValue FAIL!: hr = %08x\n", static_cast<unsigned>(result));
  return result;
}

bool NvEncoderApi::SetMaxOffloadLevel() {
  return Boundary(false, [&] {
    NvOffloadLevel level = NvOffloadLevel::None;
    if (const NvResult result = GetParamValue(NVVE_GPU_OFFLOAD_LEVEL_MAX, &level); result != 0) {
      Raise(errUnexpected, "get gpu offload level failed, return value is " + std::to_string(result));
    }
    if (const NvStatus status = SetParamValue(NVVE_GPU_OFFLOAD_LEVEL, &level); status != NvStatus::Ok) {
      Raise(errUnexpected, "set gpu offlead level failed, level = " + std::to_string(static_cast<int>(level)) +
                               ", return value = " + std::to_string(static_cast<int>(status)));
    }
    return true;
  });
}

NvStatus NvEncoderApi::RegisterCallbacks(const NvCallbacks& callbacks) {
  if (!entries_.NVRegisterCB) return NvStatus::NoEntryPoint;
  entries_.NVRegisterCB(encoder_, callbacks, this);
  return NvStatus::Ok;
}

NvStatus NvEncoderApi::CreateHWEncoder() {
  return Call(NvStatus::CreateHWEncoderFailed, entries_.NVCreateHWEncoder, encoder_);
}

NvStatus NvEncoderApi::EncodeFrame(NvFrameParams* frame, uint32_t flags, void* data) {
  return Call(NvStatus::EncodeFrameFailed, entries_.NVEncodeFrame, encoder_, frame, flags, data);
}

NvStatus NvEncoderApi::GetSPSPPS(uint8_t* buffer, int32_t size, int32_t* written) {
  return Call(NvStatus::GetSpsPpsFailed, entries_.NVGetSPSPPS, encoder_, buffer, size, written);
}

NvStatus NvEncoderApi::DestroyEncoder() {
  if (!HasEncoder()) return NvStatus::NoEncoderToDestroy;
  return Call(NvStatus::DestroyEncoderFailed, entries_.NVDestroyEncoder, std::exchange(encoder_, NoEncoder()));
}

}  // namespace Quenta
