#include "nvidia/hardware_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "nvidia/bitstream.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

constexpr int32_t kOutputBufferSize = 1 << 20;
constexpr int32_t kParameterSetsSize = 2000;

// Everything else stays at the encoder's defaults.
constexpr NvParam kSentParams[] = {NVVE_OUT_SIZE,    NVVE_ASPECT_RATIO, NVVE_RC_TYPE,
                                   NVVE_AVG_BITRATE, NVVE_FRAME_RATE,   NVVE_IDR_PERIOD};

std::array<uint8_t, kOutputBufferSize> outputBuffer;
std::atomic<int32_t> receivedChunks;

uint8_t* KAVRIN_CALL nv_acquire_bitstream(int32_t* size, void* /*user*/) {
  *size = kOutputBufferSize;
  return outputBuffer.data();
}

void KAVRIN_CALL nv_release_bitstream(int32_t size, uint8_t* data, void* user) {
  std::printf("write times = %d, write length = %d\n", ++receivedChunks, size);
  EncodedChunkQueue& queue = static_cast<NvEncoderApi*>(user)->GetQueue();
  if (size == 0) return;

  // A chunk that fills the buffer to the brim cannot be told from one that was cut off there.
  if (data && size > 0 && size < kOutputBufferSize) {
    queue.Push({data, static_cast<size_t>(size)});
  } else {
    queue.Break();
  }
}

void KAVRIN_CALL nv_on_begin_frame(const void* /*info*/, void* /*user*/) {}
void KAVRIN_CALL nv_on_end_frame(const void* /*info*/, void* /*user*/) {}

void Check(NvStatus status, SourceLocation where = SourceLocation::current()) {
  if (status == NvStatus::Ok) return;
  Raise(errUnexpected, "cuda encoder failed, status = " + std::to_string(static_cast<int>(status)), where);
}

}  // namespace

CHardwareEncoder::CHardwareEncoder(const CudaEncoderConfig& config) : config_(config) {
  if (api_.Initialize() != NvStatus::Ok) RaiseRecordedError();
  Check(api_.CreateEncoder());
  Check(api_.SetCodec(kNvCodecH264));
  api_.SetMaxOffloadLevel();  // without it the encoder is merely slower
  for (NvParam id : kSentParams) Check(api_.SetParamValue(id, config_.ValueOf(id)));
  Check(api_.RegisterCallbacks({nv_acquire_bitstream, nv_release_bitstream, nv_on_begin_frame, nv_on_end_frame}));
  Check(api_.CreateHWEncoder());
}

std::vector<uint8_t> CHardwareEncoder::GetParameterSets() {
  std::array<uint8_t, kParameterSetsSize> sets{};
  int32_t written = 0;
  Check(api_.GetSPSPPS(sets.data(), kParameterSetsSize, &written));
  return ParameterSetsToAnnexB(std::span(sets).first(std::clamp(written, 0, kParameterSetsSize)));
}

void CHardwareEncoder::Submit(NvFrameParams frame) {
  fresh_ = false;
  const NvStatus status = api_.EncodeFrame(&frame, 0, nullptr);
  // With a picture missing, all later ones would play too early: the stream ends here, whatever the caller does next.
  if (status != NvStatus::Ok) api_.GetQueue().Break();
  Check(status);
  ++owedChunks_;
}

std::optional<EncodedChunk> CHardwareEncoder::Poll() { return Receive({}); }

std::optional<EncodedChunk> CHardwareEncoder::Await(std::chrono::milliseconds patience) {
  if (owedChunks_ == 0) return Poll();
  std::optional<EncodedChunk> chunk = Receive(patience);
  if (!chunk) Raise(errUnexpected, "cuda encoder did not deliver " + std::to_string(owedChunks_) + " picture(s)");
  return chunk;
}

std::optional<EncodedChunk> CHardwareEncoder::Receive(std::chrono::milliseconds patience) {
  std::optional<EncodedChunk> chunk = api_.GetQueue().Pop(patience);
  if (!chunk) return std::nullopt;
  if (owedChunks_ == 0) Raise(errUnexpected, "cuda encoder delivered more chunks than pictures");
  --owedChunks_;
  return chunk;
}

}  // namespace Quenta
