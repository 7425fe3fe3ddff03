// The four kinds of frame that a host hands over. Each is a description, filled field by field, of memory that it
// borrows. Kavrin only reads a host's frames, so these keep no auxiliary values, do not crop and give no clones.
#pragma once

#include <span>
#include <vector>

#include "kavrin/frames.h"

namespace Host {

// Copying a Picture copies the pointers in its planes, not the pixels.
struct Picture final : Quenta::IRawVideoFrame {
  struct Plane {
    const uint8_t* data = nullptr;  // the first row in memory
    // The bytes of a row that hold pixels, without padding.
    uint32_t rowBytes = 0;
    // The bytes from the start of one row to the start of the next.
    uint32_t pitch = 0;
    // May be less than the picture's height: the chroma planes of 1080 rows of 4:2:0 have 540.
    uint32_t rows = 0;
  };

  Quenta::PixelFormat format = Quenta::PixelFormat::Yuv420P;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Plane> planes;
  // In milliseconds. 32 bits hold a little over 24 days of them, which is where the video feed's
  // limit comes from.
  int32_t timeMs = Quenta::kNoTimeMs;
  // For how many frames of the output the picture stands. One that fills the slots from 3 up to 5
  // has 2.
  uint32_t repeatCount = 1;
  // Whether the first row in memory is the top one.
  bool topDown = true;
  bool interlaced = false;
  bool topFieldFirst = false;

  Quenta::PixelFormat KAVRIN_CALL GetPixelFormat() override { return format; }
  void KAVRIN_CALL GetSize(uint32_t* outWidth, uint32_t* outHeight) override;
  int32_t KAVRIN_CALL GetTimestamp() override { return timeMs; }
  void KAVRIN_CALL SetTimestamp(int32_t ms) override { timeMs = ms; }
  bool KAVRIN_CALL IsTopDown() override { return topDown; }
  // Derived from the planes, so it is right only once they are filled in. A single plane counts as
  // packed.
  bool KAVRIN_CALL IsPacked() override { return planes.size() == 1; }
  uint32_t KAVRIN_CALL GetPlaneCount() override { return static_cast<uint32_t>(planes.size()); }
  uint32_t KAVRIN_CALL GetBufferSize() override;
  // The three outputs must not be null, unlike those of GetSize and GetRepeatCount.
  uint8_t* KAVRIN_CALL GetPlane(uint32_t index, uint32_t* rowBytes, uint32_t* pitch, uint32_t* rows) override;
  uint32_t KAVRIN_CALL GetRepeatCount(uint32_t* extra) override;
  // The second value is dropped, and GetRepeatCount reports 0 for it.
  void KAVRIN_CALL SetRepeatCount(uint32_t count, uint32_t) override { repeatCount = count; }
  bool KAVRIN_CALL IsInterlaced() override { return interlaced; }
  void KAVRIN_CALL SetInterlaced(bool value) override { interlaced = value; }
  bool KAVRIN_CALL IsTopFieldFirst() override { return topFieldFirst; }
  void KAVRIN_CALL SetTopFieldFirst(bool value) override { topFieldFirst = value; }

  double KAVRIN_CALL GetTimeValue() override { return 0; }
  bool KAVRIN_CALL SetOffset(uint32_t, uint32_t) override { return false; }
  // The host owns the frame and may fill it again for the next picture, so a release by the reader
  // must free nothing.
  void KAVRIN_CALL Release() override {}
  uint32_t KAVRIN_CALL GetAuxCount() override { return 1; }
  void KAVRIN_CALL SetAuxCount(uint32_t) override {}
  IRawVideoFrame* KAVRIN_CALL Clone() override { return nullptr; }
  bool KAVRIN_CALL GetAuxFlag() override { return true; }
  void KAVRIN_CALL SetAuxFlag(bool) override {}
  // Nothing is kept, so GetUserData reports null and a size of 0 even after this.
  void KAVRIN_CALL SetUserData(const uint8_t*, uint32_t) override {}
  void KAVRIN_CALL GetUserData(const uint8_t** data, uint32_t* size) override;
};

// The size of the buffer is worked out from `format`, `channels` and `sampleCount`, so these must
// agree with what `samples` points to.
struct AudioBlock final : Quenta::IRawAudioFrame {
  Quenta::SampleFormat format = Quenta::SampleFormat::S16;
  int32_t sampleRate = 48000;
  int32_t channels = 2;
  // Not derived from `channels`: a host that changes one has to see to the other.
  uint64_t channelLayout = 0;
  const void* samples = nullptr;  // interleaved
  int32_t sampleCount = 0;        // per channel
  int64_t time = Quenta::kNoTime;

  Quenta::SampleFormat KAVRIN_CALL GetSampleFormat() override { return format; }
  int32_t KAVRIN_CALL GetSampleRate() override { return sampleRate; }
  int32_t KAVRIN_CALL GetChannels() override { return channels; }
  uint64_t KAVRIN_CALL GetChannelLayout() override { return channelLayout; }
  int32_t KAVRIN_CALL GetSampleCount() override { return sampleCount; }
  uint8_t* KAVRIN_CALL GetBuffer(uint32_t plane, uint32_t* bytes) override;
  int64_t KAVRIN_CALL GetTimestamp() override { return time; }
};

// The event owns its list of rectangles, but the bitmaps and palettes in them are borrowed.
struct SubtitleEvent final : Quenta::IRawSubTitleFrame {
  // Should not be negative, as GetStartTime hands it out unsigned.
  int32_t timeMs = 0;
  uint32_t durationMs = 0;
  std::vector<Quenta::SubtitleRect> rects;

  // `indices` has rows `width` bytes apart, and `palette` 256 words of A-Y-Cb-Cr.
  void AddBitmap(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* indices, const uint32_t* palette,
                 int32_t colorCount = 256);

  int32_t KAVRIN_CALL GetPts() override { return timeMs; }
  void KAVRIN_CALL SetPts(int32_t ms) override { timeMs = ms; }
  uint32_t KAVRIN_CALL GetStartTime() override { return static_cast<uint32_t>(timeMs); }
  // Worked out on each call, so it follows a change of start or duration: 1500 and 2000 give 3500.
  uint32_t KAVRIN_CALL GetEndTime() override { return GetStartTime() + durationMs; }
  uint32_t KAVRIN_CALL GetDuration() override { return durationMs; }
  void KAVRIN_CALL SetDuration(uint32_t ms) override { durationMs = ms; }
  int32_t KAVRIN_CALL GetRectCount() override { return static_cast<int32_t>(rects.size()); }
  Quenta::SubtitleRect* KAVRIN_CALL GetRect(uint32_t index) override;

  bool KAVRIN_CALL GetAuxFlag() override { return false; }
  uint32_t KAVRIN_CALL GetFormat() override { return 0; }
  void KAVRIN_CALL Release() override {}
  IRawSubTitleFrame* KAVRIN_CALL Clone() override { return nullptr; }
  void KAVRIN_CALL GetAuxPair(uint32_t* first, uint32_t* second) override;
};

// The payload is a view, so the bytes must outlive the reading of the packet.
struct Packet final : Quenta::ICompressedFrame {
  std::span<const uint8_t> payload;
  int64_t pts = Quenta::kNoTime;  // in units of 100 ns
  int64_t dts = Quenta::kNoTime;
  bool keyFrame = false;

  int64_t KAVRIN_CALL GetPts() override { return pts; }
  int64_t KAVRIN_CALL GetDts() override { return dts; }
  // The interface has 32 bits for the size, so a payload must stay below 4 GiB.
  uint32_t KAVRIN_CALL GetSize() override { return static_cast<uint32_t>(payload.size()); }
  // The cast is there because the interface returns a pointer without const.
  uint8_t* KAVRIN_CALL GetData() override { return const_cast<uint8_t*>(payload.data()); }
  bool KAVRIN_CALL IsKeyFrame() override { return keyFrame; }
  // Replaces both times and always reports success.
  bool KAVRIN_CALL SetTimestamps(int64_t newPts, int64_t newDts) override;

  void KAVRIN_CALL Release() override {}
  int64_t KAVRIN_CALL GetAuxValue() override { return -1; }
};

}  // namespace Host
