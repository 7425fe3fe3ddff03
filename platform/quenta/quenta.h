// The media base library: picture conversion, flipping and padding, and audio resampling.
//
// A frame that one of these objects returns stays the object's, and is valid until its next call. Nothing here throws.
#pragma once

#include <span>

#include "kavrin/frames.h"

namespace Quenta {

struct IImageConverter {
  KAVRIN_RESERVED_SLOT(0)
  // The picture in the target format and size, tightly packed, with its time, row order and interlacing.
  // Null when it cannot be converted.
  virtual IRawVideoFrame* KAVRIN_CALL Convert(IRawVideoFrame* picture) = 0;
  virtual void KAVRIN_CALL Release() = 0;
};

struct IAudioResampler {
  virtual void KAVRIN_CALL Release() = 0;
  // The block in the target format, rate and layout; the caller may change its samples. A null block, after the last
  // one, gives what the filter still holds. Null means no output.
  virtual IRawAudioFrame* KAVRIN_CALL Convert(IRawAudioFrame* block) = 0;
  // Whether the latest Convert gave no output because its block was unusable.
  virtual bool KAVRIN_CALL HasFailed() = 0;
};

enum class CropPanMode : int32_t { Keep = 0, Flip = 1 };

struct IRawVideoFrameCropPan {
  virtual void KAVRIN_CALL Release() = 0;
  KAVRIN_RESERVED_SLOT(1)
  KAVRIN_RESERVED_SLOT(2)
  KAVRIN_RESERVED_SLOT(3)
  KAVRIN_RESERVED_SLOT(4)
  KAVRIN_RESERVED_SLOT(5)
  KAVRIN_RESERVED_SLOT(6)
  // Extra columns go to the picture's right and extra rows below it; they repeat its edge.
  virtual void KAVRIN_CALL SetHorizontalPadding(uint32_t columns) = 0;
  virtual void KAVRIN_CALL SetVerticalPadding(uint32_t rows) = 0;
  KAVRIN_RESERVED_SLOT(9)
  KAVRIN_RESERVED_SLOT(10)
  KAVRIN_RESERVED_SLOT(11)
  KAVRIN_RESERVED_SLOT(12)
  KAVRIN_RESERVED_SLOT(13)
  KAVRIN_RESERVED_SLOT(14)
  KAVRIN_RESERVED_SLOT(15)
  KAVRIN_RESERVED_SLOT(16)
  KAVRIN_RESERVED_SLOT(17)
  // A tightly packed copy, padded, and in Flip mode with the opposite row order. Null for an unusable picture.
  virtual IRawVideoFrame* KAVRIN_CALL Process(IRawVideoFrame* picture) = 0;
  virtual void KAVRIN_CALL SetMode(CropPanMode mode) = 0;
};

// The caller releases what these make. Null for a target that cannot be made.
// A converter scales on as many threads as it is given, all of them libswscale's, and the pictures are the same on one.
IImageConverter* CreateImageConverterEx(PixelFormat format, int32_t width, int32_t height, uint32_t threads);
// Draws the picture as the converter's Convert would, top row first, into the caller's planes of the converter's format
// and size: each plane's first row and the bytes from one row to the next. False where Convert gives null, and for a
// palette.
bool QuentaConvertInto(IImageConverter& converter, IRawVideoFrame& picture, std::span<uint8_t* const> planes,
                       std::span<const int> pitches);
IAudioResampler* CreateAudioResampler(SampleFormat format, int32_t sampleRate, int32_t channels, uint64_t layout);
IRawVideoFrameCropPan* CreateRawVideoFrameCropPan();

// Whether the picture has a known format, a size, and every plane that these call for, each large enough.
bool QuentaIsPictureUsable(IRawVideoFrame& picture);

void QuentaMemCopy(void* destination, const void* source, uint32_t count);

// Takes FFmpeg's pixel-format names. None for a name that is not a PixelFormat.
PixelFormat QuentaColorSpaceNameToValue(const char* name);

// In kbit/s. A code above 0 is the rate itself; any other gives a rate that suits the codec and the picture size.
int32_t QuentaMapBitrateCode(const char* codec, int32_t width, int32_t height, int32_t code);

}  // namespace Quenta
