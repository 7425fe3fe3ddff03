// Between the module and its Matroska and WebM writer, libDorvel.so. A host does not need this header.
#ifndef KAVRIN_MATROSKA_MUXER_H
#define KAVRIN_MATROSKA_MUXER_H

#include "kavrin/frames.h"

namespace Quenta {

// The writer's only way out. Write failures stick in `opaque`, where the caller finds them.
struct MkvIoCallbacks {
  int64_t (*seek)(void* opaque, int64_t offset, int32_t whence);  // the new position, negative on failure
  void (*write)(void* opaque, const uint8_t* data, int32_t size);
  void (*flush)(void* opaque);
  void* opaque;  // null when the writer is only made to see whether it can be
};
KAVRIN_PIN_SIZE(MkvIoCallbacks, 16);
KAVRIN_PIN_OFFSET(MkvIoCallbacks, opaque, 12);

enum class MkvTrackType : int32_t { Video = 0, Audio = 1, Subtitle = 4 };

struct MkvTrackInfo {
  MkvTrackType type;
  const char* codecId;  // empty when none applies
  const char* name;     // may be null
  const char* language;
  const uint8_t* codecPrivate;  // of V_UNCOMPRESSED, its ColourSpace; A_AAC in ADTS frames needs none
  int32_t codecPrivateSize;
  int32_t isDefault;
  int32_t width;
  int32_t height;
  int32_t displayWidth;  // 0 when not known
  int32_t displayHeight;
  bool interlaced;
  const uint8_t* extraData;
  int32_t extraDataSize;
  int32_t bitsPerSample;
  int32_t sampleRate;
  int32_t channels;
  int32_t outputSampleRate;  // of AAC with SBR, else 0
};
KAVRIN_PIN_SIZE(MkvTrackInfo, 72);
KAVRIN_PIN_OFFSET(MkvTrackInfo, codecPrivate, 16);
KAVRIN_PIN_OFFSET(MkvTrackInfo, width, 28);
KAVRIN_PIN_OFFSET(MkvTrackInfo, interlaced, 44);
KAVRIN_PIN_OFFSET(MkvTrackInfo, extraData, 48);
KAVRIN_PIN_OFFSET(MkvTrackInfo, bitsPerSample, 56);
KAVRIN_PIN_OFFSET(MkvTrackInfo, outputSampleRate, 68);

struct MkvChapterInfo {
  uint32_t uid;
  uint32_t reserved;
  int64_t start;         // nanoseconds
  int64_t end;           // 0 when not given
  const char* language;  // null without a title
  const char* title;
};
KAVRIN_PIN_SIZE(MkvChapterInfo, 32);
KAVRIN_PIN_OFFSET(MkvChapterInfo, start, 8);
KAVRIN_PIN_OFFSET(MkvChapterInfo, language, 24);

// Called in this order: SetWebM if at all, AddTrack, AddChapter, WriteHeader, WriteFrame, Finish, Release. The writer
// copies what it keeps. False means refused.
struct IMatroskaMuxer {
  // Tracks are numbered from 0 in the order added.
  virtual bool KAVRIN_CALL AddTrack(const MkvTrackInfo* track) = 0;
  virtual bool KAVRIN_CALL AddChapter(const MkvChapterInfo* chapter) = 0;
  virtual void KAVRIN_CALL SetWebM(int32_t webm) = 0;
  virtual bool KAVRIN_CALL WriteHeader() = 0;
  // Frames come in decoding order, with all times in milliseconds. `blockDuration` is a subtitle's, or 0.
  virtual bool KAVRIN_CALL WriteFrame(uint32_t track, ICompressedFrame* frame, int32_t duration,
                                      int64_t blockDuration) = 0;
  // Writes the cues and completes the header.
  virtual bool KAVRIN_CALL Finish() = 0;
  virtual void KAVRIN_CALL Release() = 0;
};

}  // namespace Quenta

// A writer that the caller releases, or null.
KAVRIN_EXPORT Quenta::IMatroskaMuxer* KAVRIN_CALL CreateMatroskaMuxer(const Quenta::MkvIoCallbacks* io);

#endif
