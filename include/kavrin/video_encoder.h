// Stand-alone video encoders: pictures in, packets out, no container.
#ifndef KAVRIN_VIDEO_ENCODER_H
#define KAVRIN_VIDEO_ENCODER_H

#include "kavrin/frames.h"

namespace Quenta {

// A byte string, which may hold zero bytes. What it returns is valid until it next changes.
struct IString {
  // The content, followed by a zero byte.
  virtual const char* KAVRIN_CALL GetString() = 0;
  virtual void KAVRIN_CALL SetString(const char* text) = 0;
  // Both give the number of bytes.
  virtual uint32_t KAVRIN_CALL GetLength() = 0;
  virtual uint32_t KAVRIN_CALL GetSize() = 0;
  virtual const uint8_t* KAVRIN_CALL GetBuffer() = 0;
  virtual void KAVRIN_CALL SetBuffer(const void* data, uint32_t size) = 0;
  virtual void KAVRIN_CALL AppendString(const char* text) = 0;
  virtual void KAVRIN_CALL AppendBuffer(const void* data, uint32_t size) = 0;
  virtual void KAVRIN_CALL Clear() = 0;
  virtual bool KAVRIN_CALL IsEmpty() = 0;
  virtual void KAVRIN_CALL Release() = 0;
};

// Versioned by its size. -1 leaves a number to the encoder, and so does 0 for the aspect, the time base, the fourcc
// and the flags. The texts stay the caller's, and must live while the encoder is open.
struct VideoEncoderParam {
  uint32_t size;       // bytes of this record that the writer filled
  uint32_t aspect;     // of a pixel: numerator << 16 | denominator
  uint64_t time_base;  // seconds per picture: denominator << 32 | numerator
  uint32_t fourcc;     // first character in the top byte
  int32_t gop_size;
  int32_t bit_rate;  // always applied
  int32_t bit_rate_tolerance;
  int32_t profile;
  int32_t level;
  int32_t refs;
  int32_t qmin;
  int32_t qmax;  // the first version ends here
  int32_t max_b_frames;
  uint32_t flags;  // FFmpeg's CODEC_FLAG_ numbers
  uint32_t flags2;
  const char* stats_in;
  char* stats_out;
  const char* rc_eq;
  int32_t rc_max_rate;
  int32_t rc_min_rate;
  int32_t rc_buffer_size;
  float rc_buffer_aggressivity;  // the second version ends here
  uint32_t reserved;
};

inline constexpr uint32_t kVideoEncoderParamSizeV1 = offsetof(VideoEncoderParam, max_b_frames);
inline constexpr uint32_t kVideoEncoderParamSizeV2 = offsetof(VideoEncoderParam, reserved);
inline constexpr uint32_t kVideoEncoderParamSize = kVideoEncoderParamSizeV2 + sizeof(uint32_t);

KAVRIN_ON_32_BIT(kVideoEncoderParamSizeV1 == 52 && kVideoEncoderParamSizeV2 == 92 && kVideoEncoderParamSize == 96);
KAVRIN_PIN_SIZE(VideoEncoderParam, 96);
KAVRIN_PIN_OFFSET(VideoEncoderParam, time_base, 8);
KAVRIN_PIN_OFFSET(VideoEncoderParam, fourcc, 16);
KAVRIN_PIN_OFFSET(VideoEncoderParam, bit_rate, 24);
KAVRIN_PIN_OFFSET(VideoEncoderParam, flags, 56);
KAVRIN_PIN_OFFSET(VideoEncoderParam, stats_in, 64);
KAVRIN_PIN_OFFSET(VideoEncoderParam, rc_max_rate, 76);

enum EncoderCapability : uint32_t {
  capAboutDialog = 1,
  capConfigureDialog = 4,
  capEncode = 8,
  capState = 16,  // GetState and SetState work
};

// Used by one thread at a time. A Video for Windows encoder takes ShowAbout to SetParam only while it is closed.
struct IVideoEncoderEx {
  // EncoderCapability bits.
  virtual uint32_t KAVRIN_CALL GetCapabilities() = 0;
  virtual void KAVRIN_CALL ShowAbout(void* parentWindow) = 0;
  virtual void KAVRIN_CALL ShowConfigure(void* parentWindow) = 0;
  // The compressor's saved state, which the caller releases. Null when there is none.
  virtual IString* KAVRIN_CALL GetState() = 0;
  virtual bool KAVRIN_CALL SetState(const void* data, uint32_t size) = 0;
  // Looks at the frame's pixel format, size and pitch, not at its pixels.
  virtual bool KAVRIN_CALL IsInputTypeSupported(IRawVideoFrame* format) = 0;
  // The input type and the parameters take effect at the next Open.
  virtual bool KAVRIN_CALL SetInputType(IRawVideoFrame* format) = 0;
  virtual bool KAVRIN_CALL SetParam(const VideoEncoderParam* param) = 0;
  // The encoder's own copy.
  virtual const VideoEncoderParam* KAVRIN_CALL GetParam() = 0;
  // Closes first, so it also starts an open encoder again.
  virtual bool KAVRIN_CALL Open() = 0;
  // The codec's header bytes, which stay the encoder's. Null with size 0 when there are none.
  virtual const uint8_t* KAVRIN_CALL GetExtraData(uint32_t* size) = 0;
  // One packet, the encoder's own and valid until its next call. Null with error code 0 means no bytes this time.
  // There is no call that drains: pictures that the codec holds back are lost at Close. H.264 and MPEG-4 hold none
  // unless B-frames are asked for; MPEG-1 and MPEG-2 always hold one.
  virtual ICompressedFrame* KAVRIN_CALL Encode(IRawVideoFrame* frame) = 0;
  // Harmless when not open. The settings stay.
  virtual void KAVRIN_CALL Close() = 0;
  virtual void KAVRIN_CALL Release() = 0;
};

}  // namespace Quenta

// An encoder that the caller releases, or null. `name` is a codec name, bare or behind "FF::", or else a compressor's
// four-character code, bare or behind "VFW::". `reserved` is not read.
KAVRIN_EXPORT Quenta::IVideoEncoderEx* KAVRIN_CALL CreateVideoEncoder(uint32_t reserved, const char* name);

#endif
