#pragma once

#include <optional>
#include <span>

#include "common/failures.h"
#include "kavrin/video_encoder.h"
#include "quenta/quenta.h"
#include "quenta_srcutils/quenta_ccompressedframe.h"
#include "varnebased/res_keeper.h"

namespace Quenta {

using CVideoEncoderKeeper = VarneBased::CReleaseKeeper<IVideoEncoderEx>;
using CCropPanKeeper = VarneBased::CReleaseKeeper<IRawVideoFrameCropPan>;

inline constexpr int32_t kNotSet = -1;  // a number of VideoEncoderParam that is left to the encoder
inline constexpr int32_t kDefaultGopSize = 12;

// Between a codec tag, whose first character is in the low byte, and a host's fourcc, which has it in the top byte.
constexpr uint32_t ReverseFourcc(uint32_t code) { return __builtin_bswap32(code); }

struct InputType {
  static InputType Of(IRawVideoFrame& frame);
  bool operator==(const InputType&) const = default;

  PixelFormat format = PixelFormat::None;
  uint32_t width = 0;
  uint32_t height = 0;
};

// What one picture became. The bytes stay the encoder's; there are none when it gave no packet.
struct EncodedPicture {
  std::span<uint8_t> bytes;
  bool key = false;
  int64_t time = kNoTime;
};

// The two states of a stand-alone encoder, its settings and its failure rules. A back-end supplies the private steps,
// which raise when they fail, and closes in its destructor.
class CVideoEncoderBase : public IVideoEncoderEx {
 public:
  bool KAVRIN_CALL IsInputTypeSupported(IRawVideoFrame* format) final;
  bool KAVRIN_CALL SetInputType(IRawVideoFrame* format) final;
  bool KAVRIN_CALL SetParam(const VideoEncoderParam* param) final;
  const VideoEncoderParam* KAVRIN_CALL GetParam() final { return &param_; }
  bool KAVRIN_CALL Open() final;
  const uint8_t* KAVRIN_CALL GetExtraData(uint32_t* size) final;
  ICompressedFrame* KAVRIN_CALL Encode(IRawVideoFrame* frame) final;
  void KAVRIN_CALL Close() final;

 protected:
  CVideoEncoderBase();
  ~CVideoEncoderBase() = default;

  bool IsOpen() const { return openInput_.has_value(); }
  const VideoEncoderParam& Param() const { return param_; }
  // Takes the first `size` bytes of the record; the rest keep their values.
  void CopyParam(const VideoEncoderParam& param, uint32_t size);

 private:
  // Raises while the back-end takes no new settings.
  virtual void RequireSettable() const {}
  virtual bool Accepts(const InputType& input) = 0;
  virtual void OnInputType(IRawVideoFrame& /*format*/) {}
  virtual void TakeParam(const VideoEncoderParam& param) = 0;
  // The room that a packet may need.
  virtual uint32_t OutputBytesPerPixel() const = 0;
  virtual void Start(const InputType& input) = 0;
  virtual std::span<const uint8_t> ExtraData() = 0;
  // The picture is of the input type, and has its planes.
  virtual EncodedPicture EncodePicture(IRawVideoFrame& picture, std::span<uint8_t> output) = 0;
  // Follows every successful Start.
  virtual void Stop() noexcept = 0;

  bool Supports(const InputType& input);
  void RequireOpen() const;
  void AllocateOutput();

  InputType input_;                     // for the next Open
  std::optional<InputType> openInput_;  // while open
  VideoEncoderParam param_;
  VarneBased::CAlignedBuffer outBuffer_;
  CCompressedFrame output_{false};
};

}  // namespace Quenta
