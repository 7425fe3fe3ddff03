// A fake of NVIDIA's encoder library. Its H.264 is real, and comes from libx264.
#include <algorithm>
#include <map>
#include <optional>

extern "C" {
#include <libavutil/opt.h>
}

#include "pipeline.h"
#include "script.h"

using namespace NvidiaDouble;
using namespace Quenta;

namespace {

// The state behind the handle that callers hold. Parameters and callbacks are gathered first, and
// the pipeline stays empty until NVCreateHWEncoder builds it from them.
struct Encoder {
  std::map<uint32_t, std::vector<int32_t>> params;
  NvCallbacks callbacks{};
  void* user = nullptr;
  std::optional<Pipeline> pipeline;
};

// The second is the fastest, and the third its equal.
constexpr NvGpuAttributes kGpus[] = {
    {0, {"Old"}, 256U << 20, 1'500'000, 30, 1, 3, NvOffloadLevel::Estimation},
    {1, {"Fast"}, 1024U << 20, 1'350'500, 7, 2, 1, NvOffloadLevel::Full},
    {2, {"Twin"}, 2048U << 20, 1'350'500, 7, 2, 1, NvOffloadLevel::None},
};

// Tells how many 32-bit words a parameter has. NVSetParamValue reads that many from the caller's
// pointer, so too large an answer would read past the value and too small a one would lose part of
// it.
size_t WordsOf(uint32_t id) {
  if (id == NVVE_ASPECT_RATIO) return 3;
  return id == NVVE_OUT_SIZE || id == NVVE_FRAME_RATE || id == kNvParamSecondSize ? 2 : 1;
}

std::string Join(const std::vector<int32_t>& words) {
  std::string text;
  for (int32_t word : words) text.append(text.empty() ? "" : " ").append(std::to_string(word));
  return text;
}

AvPtr<AVCodecContext> OpenX264(const std::map<uint32_t, std::vector<int32_t>>& params) {
  AvPtr<AVCodecContext> x264(avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264")));
  // The at() calls throw for a parameter that was not set, so aspect ratio, size, frame rate,
  // average bit rate and IDR period must all be set first.
  const auto& aspect = params.at(NVVE_ASPECT_RATIO);
  x264->log_level_offset = AV_LOG_DEBUG;
  x264->pix_fmt = AV_PIX_FMT_YUV420P;
  x264->width = params.at(NVVE_OUT_SIZE)[0];
  x264->height = params.at(NVVE_OUT_SIZE)[1];
  // The parameter gives the shape of the whole picture, while x264 wants that of one sample. For
  // 16:9 at 1440 by 1080 this is 16/9 divided by 4/3, which is 4/3.
  x264->sample_aspect_ratio = av_div_q({aspect[0], aspect[1]}, {x264->width, x264->height});
  x264->framerate = {params.at(NVVE_FRAME_RATE)[0], params.at(NVVE_FRAME_RATE)[1]};
  // One tick per frame: 25/1 frames a second gives 1/25.
  x264->time_base = av_inv_q(x264->framerate);
  x264->bit_rate = params.at(NVVE_AVG_BITRATE)[0];
  x264->gop_size = params.at(NVVE_IDR_PERIOD)[0];
  x264->thread_count = 1;
  // Puts the parameter sets into the extra data, while repeat-headers below also keeps them in the
  // stream.
  x264->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(x264->priv_data, "preset", "ultrafast", 0);
  av_opt_set(x264->priv_data, "tune", "zerolatency", 0);
  // Makes a key picture that is asked for an IDR picture, not just an intra one.
  av_opt_set(x264->priv_data, "forced-idr", "1", 0);
  av_opt_set(x264->priv_data, "x264-params", "repeat-headers=1", 0);
  // On failure the context is freed by its owner and the caller gets null.
  return avcodec_open2(x264.get(), nullptr, nullptr) == 0 ? std::move(x264) : nullptr;
}

}  // namespace

KAVRIN_EXPORT NvResult KAVRIN_CALL NVCreateEncoder(Encoder** encoder) {
  // A refusal leaves the caller's pointer unwritten.
  if (Answer("NVCreateEncoder") != 0) return kFailure;
  *encoder = new Encoder;
  return 0;
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVDestroyEncoder(Encoder* encoder) {
  // The encoder is gone even if the answer is a failure, so the handle must not be used again.
  delete encoder;
  return Answer("NVDestroyEncoder");
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVSetCodec(Encoder*, uint32_t codec) {
  return Answer("NVSetCodec", std::to_string(codec));
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVSetDefaultParam(Encoder*) { return Answer("NVSetDefaultParam"); }

KAVRIN_EXPORT NvResult KAVRIN_CALL NVSetParamValue(Encoder* encoder, uint32_t id, const int32_t* value) {
  // Stored before the answer is known, so a value stays set even when the call reports failure.
  // Setting an id again replaces all its words.
  encoder->params[id].assign(value, value + WordsOf(id));
  return Answer("set " + std::to_string(id), Join(encoder->params[id]));
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVGetParamValue(Encoder*, uint32_t id, void* value) {
  if (Answer("get " + std::to_string(id)) != 0) return kFailure;
  switch (id) {
    case NVVE_GPU_OFFLOAD_LEVEL_MAX: *static_cast<NvOffloadLevel*>(value) = NvOffloadLevel::Full; return 0;
    case NVVE_GET_GPU_COUNT: *static_cast<int32_t*>(value) = std::size(kGpus); return 0;
    case NVVE_GET_GPU_ATTRIBUTES: {
      // Both input and output: the caller puts the wanted index in first, and the whole record is
      // then overwritten. An index outside 0 to 2 fails and leaves it unchanged.
      auto& gpu = *static_cast<NvGpuAttributes*>(value);
      if (gpu.index < 0 || gpu.index >= std::ssize(kGpus)) return kFailure;
      gpu = kGpus[gpu.index];
      return 0;
    }
    default: return kFailure;
  }
}

KAVRIN_EXPORT void KAVRIN_CALL NVRegisterCB(Encoder* encoder, NvCallbacks callbacks, void* user) {
  // NVCreateHWEncoder hands the pipeline whatever is registered at that time, so this call has to
  // come first.
  encoder->callbacks = callbacks;
  encoder->user = user;
  Answer("NVRegisterCB");
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVCreateHWEncoder(Encoder* encoder) {
  if (Answer("NVCreateHWEncoder") != 0) return kFailure;
  AvPtr<AVCodecContext> x264 = OpenX264(encoder->params);
  // Without a working x264 context there is no new pipeline, and the caller sees an ordinary
  // failure.
  if (!x264) return kFailure;
  encoder->pipeline.emplace(std::move(x264), encoder->callbacks, encoder->user);
  return 0;
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVGetSPSPPS(Encoder* encoder, uint8_t* buffer, int32_t size, int32_t* written) {
  // There are no parameter sets before NVCreateHWEncoder has succeeded.
  if (Answer("NVGetSPSPPS", std::to_string(size)) != 0 || !encoder->pipeline) return kFailure;
  const std::vector<uint8_t>& sets = encoder->pipeline->ParameterSets();
  *written = std::min(static_cast<int32_t>(sets.size()), size);
  // Copies no more than the buffer holds: sets of 40 bytes and a size of 32 give the first 32, and
  // the call still succeeds.
  std::copy_n(sets.begin(), *written, buffer);
  return 0;
}

KAVRIN_EXPORT NvResult KAVRIN_CALL NVEncodeFrame(Encoder* encoder, const NvFrameParams* frame, uint32_t, void*) {
  const std::string arguments =
      Join({frame->width, frame->height, frame->pitch, frame->surfaceFormat, frame->pictureStructure,
            frame->topFieldFirst, frame->repeatFirstField, frame->progressiveFrame, frame->lastFrame});
  // The order matters: the picture reaches the pipeline only if the answer is 0 and a pipeline
  // exists. A picture that the pipeline refuses is reported as a failure too.
  return Answer("NVEncodeFrame", arguments) == 0 && encoder->pipeline && encoder->pipeline->Add(*frame) ? 0 : kFailure;
}
