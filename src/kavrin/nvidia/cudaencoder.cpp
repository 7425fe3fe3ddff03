#include "nvidia/cudaencoder.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "common/fflibrary.h"
#include "kavrinlib2/codec.h"
#include "nvidia/bitstream.h"
#include "nvidia/encoder_lease.h"
#include "varnebased/exception.h"
#include "varnebased/res_keeper.h"

namespace Quenta {
namespace {

using KavrinLib::AVCodecContext;
using KavrinLib::AVFrame;
using KavrinLib::AVPictureType;

constexpr uint32_t kPictureBufferSize = 36'000'000;

// How long the encoder may take over one picture before we take it for dead.
constexpr std::chrono::seconds kDrainPatience{10};

void CopyPlane(const AVFrame& picture, size_t plane, int width, int rows, uint8_t* target, ptrdiff_t targetPitch) {
  const uint8_t* source = &Require(picture.data[plane]);
  const ptrdiff_t sourcePitch = picture.linesize[plane];
  if (std::abs(sourcePitch) < width) Raise(errBadParam, kBadParam);
  for (int row = 0; row < rows; ++row) std::copy_n(source + row * sourcePitch, width, target + row * targetPitch);
}

// The picture in the one block that the encoder takes.
NvFrameParams PackPicture(const AVFrame& picture, int width, int height, std::span<uint8_t> buffer) {
  // The encoder gives the chroma planes half of this pitch, so it has to be even.
  const int64_t pitch = (int64_t{std::max(picture.linesize[0], width)} + 1) / 2 * 2;
  const int64_t lumaSize = pitch * height;
  if (std::cmp_greater(lumaSize * 3 / 2, buffer.size())) Raise(errBufferTooSmall, kBufferTooSmall);

  CopyPlane(picture, 0, width, height, buffer.data(), pitch);
  CopyPlane(picture, 1, width / 2, height / 2, buffer.data() + lumaSize, pitch / 2);
  CopyPlane(picture, 2, width / 2, height / 2, buffer.data() + lumaSize * 5 / 4, pitch / 2);
  return {.width = width, .height = height, .pitch = static_cast<int32_t>(pitch), .picture = buffer.data()};
}

// One open stream.
//
// The encoder lets go of the pictures in its pipeline when it is given one that is marked as the last, and we learn
// which one that was only from the call after it. So each picture waits in the buffer until the next call.
class CudaEncoderContext : public KavrinLib::PrivateData {
 public:
  explicit CudaEncoderContext(const CudaEncoderConfig& config) : encoder_(config) {
    pictureBuffer_.Alloc(kPictureBufferSize);
  }

  std::vector<uint8_t> GetParameterSets() { return encoder_->GetParameterSets(); }

  std::optional<EncodedChunk> Encode(const AVFrame& picture, int width, int height) {
    SubmitWaiting(/*last=*/false);
    waiting_ = PackPicture(picture, width, height, pictureBuffer_.Bytes());
    return encoder_->Poll();
  }

  std::optional<EncodedChunk> Drain() {
    SubmitWaiting(/*last=*/true);
    return encoder_->Await(kDrainPatience);
  }

 private:
  void SubmitWaiting(bool last) {
    std::optional<NvFrameParams> frame = std::exchange(waiting_, std::nullopt);
    if (!frame) return;
    frame->lastFrame = last;
    encoder_->Submit(*frame);
  }

  VarneBased::CResKeeper pictureBuffer_;  // outlives the encoder, which reads it
  std::optional<NvFrameParams> waiting_;
  CEncoderLease encoder_;
};

int Publish(const EncodedChunk& chunk, std::span<uint8_t> output, AVFrame& codedFrame) {
  if (chunk.size() > output.size()) Raise(errBufferTooSmall, kBufferTooSmall);
  std::copy(chunk.begin(), chunk.end(), output.begin());
  codedFrame.key_frame = IsIdrPicture(chunk);
  codedFrame.pict_type = codedFrame.key_frame ? AVPictureType::Intra : AVPictureType::Predicted;
  return static_cast<int>(chunk.size());
}

int cuda_encode_init(AVCodecContext& context) {
  return Boundary(-1, [&] {
    auto stream = std::make_unique<CudaEncoderContext>(MakeCudaConfig(context));
    if (context.flags & KavrinLib::CODEC_FLAG_GLOBAL_HEADER) context.extradata = stream->GetParameterSets();
    context.coded_frame.pts = 0;
    context.priv_data = std::move(stream);
    return 0;
  });
}

int cuda_encode_frame(AVCodecContext& context, std::span<uint8_t> output, const AVFrame* picture) {
  return Boundary(-1, [&] {
    auto& stream = static_cast<CudaEncoderContext&>(Require(context.priv_data.get()));
    const auto chunk = picture ? stream.Encode(*picture, context.width, context.height) : stream.Drain();
    return chunk ? Publish(*chunk, output, context.coded_frame) : 0;
  });
}

void cuda_encode_free(AVCodecContext& context) {
  context.extradata.clear();
  context.priv_data.reset();
}

int cuda_encode_close(AVCodecContext& context) {
  cuda_encode_free(context);
  return 0;
}

constexpr PixelFormat kPixelFormats[] = {PixelFormat::Yuv420P};

constexpr KavrinLib::AVCodec kCudaCodec{
    .name = "cuda_h264",
    .type = KavrinLib::AVMediaType::Video,
    .id = KavrinLib::CodecID::H264,
    .init = cuda_encode_init,
    .encode = cuda_encode_frame,
    .close = cuda_encode_close,
    .capabilities = KavrinLib::CODEC_CAP_DELAY,
    .pix_fmts = kPixelFormats,
    .long_name = "cuda H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10",
};

}  // namespace

void RegisterCudaCodec() { KavrinLib::register_codec(kCudaCodec); }

bool ProbeCudaEncoder() {
  return Boundary(false, [] {
    const VarneBased::CCriticalSectionGuard guard(CFFLibrary::GetLock());
    // A running stream is proof enough. Should it still run when the caller's stream opens, that opening is refused.
    if (CEncoderLease::IsTaken()) return true;

    AVCodecContext context;
    context.width = 1920;
    context.height = 1080;
    context.sample_aspect_ratio = {1, 1};
    context.bit_rate = 6'000'000;
    context.time_base = {1, 25};
    if (cuda_encode_init(context) < 0) Raise(errUnexpected, "cuda encoder init error");
    cuda_encode_free(context);
    return true;
  });
}

}  // namespace Quenta
