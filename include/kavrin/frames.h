// What a host hands over: pictures, audio blocks, subtitle events and compressed packets.
#ifndef KAVRIN_FRAMES_H
#define KAVRIN_FRAMES_H

#include "kavrin/abi.h"

namespace Quenta {

// "No time", for times in milliseconds and for times in units of 100 ns.
inline constexpr int32_t kNoTimeMs = INT32_MIN;
inline constexpr int64_t kNoTime = INT64_MIN;

inline constexpr int32_t kTicksPerMs = 10'000;
inline constexpr int32_t kTicksPerSecond = 10'000'000;

enum class MediaType : int32_t { None = 0, Video = 1, Audio = 2, Subtitle = 3 };

// The layouts that a picture may have. Chroma planes of an odd-sized picture round down.
enum class PixelFormat : int32_t {
  None = -1,
  Yuv420P = 0,
  Yuyv422 = 1,
  Rgb24 = 2,
  Bgr24 = 3,
  Yuv422P = 4,
  Yuv444P = 5,
  Yuv410P = 6,
  Yuv411P = 7,
  Gray8 = 8,
  MonoWhite = 9,
  MonoBlack = 10,
  Pal8 = 11,  // plane 1 points at 256 words of ARGB and has no rows
  Yuvj420P = 12,
  Yuvj422P = 13,
  Yuvj444P = 14,
  Uyvy422 = 17,
  Uyyvyy411 = 18,
  Argb = 27,
  Rgba = 28,
  Abgr = 29,
  Bgra = 30,
  Yuv440P = 33,
  Yuva420P = 35,
  Rgb565Be = 43,
  Rgb565Le = 44,
  Rgb555Be = 45,
  Rgb555Le = 46,
  Bgr565Be = 47,
  Bgr565Le = 48,
  Bgr555Be = 49,
  Bgr555Le = 50,
  Yuva444P = 60,  // four full-resolution planes
};

// Samples are interleaved and in the machine's byte order.
enum class SampleFormat : int32_t {
  U8 = 2,
  S16 = 3,
  S24 = 5,  // in the low bits of 32-bit words
  S32 = 7,
  Float = 9,
  Double = 10,
};

// One encoded packet. It never owns its payload.
struct ICompressedFrame {
  // Destroys a frame that was made for deletion, and leaves any other alone.
  virtual void KAVRIN_CALL Release() = 0;
  // In units of 100 ns, or kNoTime.
  virtual int64_t KAVRIN_CALL GetPts() = 0;
  // In units of 100 ns. The exporter drops a packet whose dts is kNoTime.
  virtual int64_t KAVRIN_CALL GetDts() = 0;
  // The maker's own; -1 in frames that Kavrin makes.
  virtual int64_t KAVRIN_CALL GetAuxValue() = 0;
  virtual uint32_t KAVRIN_CALL GetSize() = 0;
  virtual uint8_t* KAVRIN_CALL GetData() = 0;
  virtual bool KAVRIN_CALL IsKeyFrame() = 0;
  // Always true.
  virtual bool KAVRIN_CALL SetTimestamps(int64_t pts, int64_t dts) = 0;
};

// One uncompressed picture. The "aux" values, the time value and the user data are carried and never interpreted.
struct IRawVideoFrame {
  virtual PixelFormat KAVRIN_CALL GetPixelFormat() = 0;
  // The size less the crop offset. Either pointer may be null.
  virtual void KAVRIN_CALL GetSize(uint32_t* width, uint32_t* height) = 0;
  // In milliseconds, or kNoTimeMs. It feeds the statistics: pictures play in the order written, at the frame rate.
  virtual int32_t KAVRIN_CALL GetTimestamp() = 0;
  virtual void KAVRIN_CALL SetTimestamp(int32_t ms) = 0;
  // True when the first row in memory is the top row.
  virtual bool KAVRIN_CALL IsTopDown() = 0;
  // True for a single interleaved plane.
  virtual bool KAVRIN_CALL IsPacked() = 0;
  virtual uint32_t KAVRIN_CALL GetPlaneCount() = 0;
  // The sum of pitch x rows over the planes.
  virtual uint32_t KAVRIN_CALL GetBufferSize() = 0;
  // The plane as cropped; the three outputs are required. Null, with the outputs untouched, past the last plane.
  virtual uint8_t* KAVRIN_CALL GetPlane(uint32_t index, uint32_t* rowBytes, uint32_t* pitch, uint32_t* rows) = 0;
  virtual double KAVRIN_CALL GetTimeValue() = 0;
  // Trims columns at the right and rows at the bottom. False, with nothing changed, when nothing would be left.
  virtual bool KAVRIN_CALL SetOffset(uint32_t x, uint32_t y) = 0;
  // Destroys a frame that was made for deletion, as a clone is, and leaves any other alone.
  virtual void KAVRIN_CALL Release() = 0;
  virtual uint32_t KAVRIN_CALL GetAuxCount() = 0;
  virtual void KAVRIN_CALL SetAuxCount(uint32_t count) = 0;
  // How many times the picture is to be encoded; 0 skips it. `extra` may be null.
  virtual uint32_t KAVRIN_CALL GetRepeatCount(uint32_t* extra) = 0;
  virtual void KAVRIN_CALL SetRepeatCount(uint32_t count, uint32_t extra) = 0;
  // A deep copy that the caller releases, or null.
  virtual IRawVideoFrame* KAVRIN_CALL Clone() = 0;
  virtual bool KAVRIN_CALL GetAuxFlag() = 0;
  virtual void KAVRIN_CALL SetAuxFlag(bool flag) = 0;
  virtual bool KAVRIN_CALL IsInterlaced() = 0;
  virtual void KAVRIN_CALL SetInterlaced(bool interlaced) = 0;
  virtual bool KAVRIN_CALL IsTopFieldFirst() = 0;
  virtual void KAVRIN_CALL SetTopFieldFirst(bool topFieldFirst) = 0;
  // Attaches a copy of the bytes in place of any earlier ones. Null is ignored.
  virtual void KAVRIN_CALL SetUserData(const uint8_t* data, uint32_t size) = 0;
  // The bytes stay the frame's. Both pointers are required.
  virtual void KAVRIN_CALL GetUserData(const uint8_t** data, uint32_t* size) = 0;
};

// One block of uncompressed audio.
struct IRawAudioFrame {
  virtual SampleFormat KAVRIN_CALL GetSampleFormat() = 0;
  virtual int32_t KAVRIN_CALL GetSampleRate() = 0;
  virtual int32_t KAVRIN_CALL GetChannels() = 0;
  // A WAVE channel mask, or 0 for the usual layout of that many channels.
  virtual uint64_t KAVRIN_CALL GetChannelLayout() = 0;
  KAVRIN_RESERVED_SLOT(4)
  KAVRIN_RESERVED_SLOT(5)
  // Samples per channel.
  virtual int32_t KAVRIN_CALL GetSampleCount() = 0;
  // Plane 0 holds all channels. The samples stay the frame's; `bytes` is required.
  virtual uint8_t* KAVRIN_CALL GetBuffer(uint32_t plane, uint32_t* bytes) = 0;
  // In units of 100 ns, or kNoTime. It feeds the statistics: samples play in the order written, without gaps.
  virtual int64_t KAVRIN_CALL GetTimestamp() = 0;
};

// One rectangle of a subtitle event. Plane 0 is the bitmap: a palette index per pixel, in rows `width` bytes apart.
// Plane 1 is the palette: 256 words with alpha in bits 24-31, then Y, Cb and Cr. With a colour count of 4 it may be
// shorter, as long as its line size says, and at least four bytes: to the codec "text" alone those four bytes are DVD
// colour indices.
struct SubtitleRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t colorCount;
  int32_t auxValue;
  uint8_t* data[4];
  int32_t size[4];  // each plane's line size in bytes
  char* text;       // of a text subtitle, or null
};
KAVRIN_PIN_SIZE(SubtitleRect, 60);
KAVRIN_PIN_OFFSET(SubtitleRect, colorCount, 16);
KAVRIN_PIN_OFFSET(SubtitleRect, data, 24);
KAVRIN_PIN_OFFSET(SubtitleRect, size, 40);
KAVRIN_PIN_OFFSET(SubtitleRect, text, 56);

// One subtitle event, with times in milliseconds. The exporter shows it from its pts for its duration.
struct IRawSubTitleFrame {
  virtual bool KAVRIN_CALL GetAuxFlag() = 0;
  virtual uint32_t KAVRIN_CALL GetFormat() = 0;
  virtual int32_t KAVRIN_CALL GetPts() = 0;
  virtual int32_t KAVRIN_CALL GetRectCount() = 0;
  // The rectangle stays the frame's. Null past the last one.
  virtual SubtitleRect* KAVRIN_CALL GetRect(uint32_t index) = 0;
  virtual void KAVRIN_CALL SetPts(int32_t ms) = 0;
  // The pts plus the start offset, and plus the end offset.
  virtual uint32_t KAVRIN_CALL GetStartTime() = 0;
  virtual uint32_t KAVRIN_CALL GetEndTime() = 0;
  // Destroys a frame that was made for deletion, as a clone is, and leaves any other alone.
  virtual void KAVRIN_CALL Release() = 0;
  // A copy with bitmaps, palettes and texts of its own that the caller releases, or null.
  virtual IRawSubTitleFrame* KAVRIN_CALL Clone() = 0;
  virtual uint32_t KAVRIN_CALL GetDuration() = 0;
  virtual void KAVRIN_CALL SetDuration(uint32_t ms) = 0;
  // Either pointer may be null.
  virtual void KAVRIN_CALL GetAuxPair(uint32_t* first, uint32_t* second) = 0;
};

}  // namespace Quenta

#endif
