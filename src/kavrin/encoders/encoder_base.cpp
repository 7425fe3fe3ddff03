#include "encoders/encoder_base.h"

#include <algorithm>
#include <cstring>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

constexpr uint32_t kSmallestSide = 16;
constexpr uint64_t kSmallestOutput = 102'400;

constexpr VideoEncoderParam kDefaultParam{
    .size = kVideoEncoderParamSize,
    .time_base = uint64_t{30} << 32 | 1,
    .gop_size = kNotSet,
    .bit_rate = 400'000,
    .bit_rate_tolerance = kNotSet,
    .profile = kNotSet,
    .level = kNotSet,
    .refs = kNotSet,
    .qmin = kNotSet,
    .qmax = kNotSet,
    .rc_max_rate = kNotSet,
    .rc_min_rate = kNotSet,
    .rc_buffer_size = kNotSet,
    .rc_buffer_aggressivity = kNotSet,
};

}  // namespace

InputType InputType::Of(IRawVideoFrame& frame) {
  InputType input{frame.GetPixelFormat()};
  frame.GetSize(&input.width, &input.height);
  return input;
}

CVideoEncoderBase::CVideoEncoderBase() : param_(kDefaultParam) { outBuffer_.SetAlignment(16); }

bool CVideoEncoderBase::IsInputTypeSupported(IRawVideoFrame* format) {
  return Boundary(false, [&] {
    RequireSettable();
    return Supports(InputType::Of(Require(format)));
  });
}

bool CVideoEncoderBase::SetInputType(IRawVideoFrame* format) {
  return Boundary(false, [&] {
    RequireSettable();
    const InputType input = InputType::Of(Require(format));
    if (!Supports(input)) Raise(errBadInputFormat, kBadInputFormat);
    OnInputType(*format);
    input_ = input;
    return true;
  });
}

bool CVideoEncoderBase::SetParam(const VideoEncoderParam* param) {
  return Boundary(false, [&] {
    RequireSettable();
    TakeParam(Require(param));
    return true;
  });
}

bool CVideoEncoderBase::Open() {
  return Boundary(false, [&] {
    Close();
    AllocateOutput();
    Start(input_);
    openInput_ = input_;
    return true;
  });
}

const uint8_t* CVideoEncoderBase::GetExtraData(uint32_t* size) {
  return Boundary(nullptr, [&] {
    Require(size);
    RequireOpen();
    const std::span<const uint8_t> bytes = ExtraData();
    *size = static_cast<uint32_t>(bytes.size());
    return bytes.empty() ? nullptr : bytes.data();
  });
}

ICompressedFrame* CVideoEncoderBase::Encode(IRawVideoFrame* frame) {
  return Boundary(nullptr, [&]() -> ICompressedFrame* {
    IRawVideoFrame& picture = Require(frame);
    RequireOpen();
    if (InputType::Of(picture) != openInput_ || !QuentaIsPictureUsable(picture)) Raise(errBadParam, kBadInputFormat);

    const EncodedPicture packet = EncodePicture(picture, outBuffer_.Bytes());
    if (packet.bytes.empty()) {
      ClearError();
      return nullptr;
    }
    output_.SetKeyFrame(packet.key);
    output_.SetTimestamps(packet.time, packet.time);
    output_.SetData(packet.bytes.data());
    output_.SetSize(static_cast<uint32_t>(packet.bytes.size()));
    return &output_;
  });
}

void CVideoEncoderBase::Close() {
  if (IsOpen()) Stop();
  openInput_.reset();
}

void CVideoEncoderBase::CopyParam(const VideoEncoderParam& param, uint32_t size) {
  std::memmove(&param_, &param, size);  // a host may hand back what GetParam gave it
  param_.size = size;
}

bool CVideoEncoderBase::Supports(const InputType& input) {
  return input.width >= kSmallestSide && input.height >= kSmallestSide && Accepts(input);
}

void CVideoEncoderBase::RequireOpen() const {
  if (!IsOpen()) Raise(errWrongState, "Please call Open first");
}

void CVideoEncoderBase::AllocateOutput() {
  const uint64_t pixels = uint64_t{input_.width} * input_.height;
  if (pixels > INT32_MAX / OutputBytesPerPixel()) Raise(errNoMemory, kNoMemory);
  outBuffer_.Alloc(static_cast<uint32_t>(std::max(pixels * OutputBytesPerPixel(), kSmallestOutput)));
}

}  // namespace Quenta
