// The streams and chapters that a multi-stream profile keeps in its XML extension, seen as records.
#ifndef KAVRIN_MULTI_PROFILE_H
#define KAVRIN_MULTI_PROFILE_H

#include "kavrin/frames.h"
#include "kavrin/profile.h"

namespace Quenta {

// Fields that the stream's type does not carry, and absent texts, are 0 or null.
struct ProfileStreamRecord {
  const char* reservedText;
  MediaType type;
  const char* codecName;
  char fourcc[4];        // padded with zero bytes, not terminated
  const char* language;  // a language's name or code
  int32_t width;
  int32_t height;
  double frameRate;
  const char* aspect;
  int32_t sampleRate;
  int32_t channels;
  int32_t bitrate;  // the bit-rate code of a video stream, bits per second of an audio stream
  bool remux;       // copied without encoding
};
KAVRIN_PIN_SIZE(ProfileStreamRecord, 64);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, type, 4);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, codecName, 8);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, fourcc, 12);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, language, 16);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, width, 20);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, frameRate, 32);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, aspect, 40);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, sampleRate, 44);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, bitrate, 52);
KAVRIN_PIN_OFFSET(ProfileStreamRecord, remux, 56);

struct ProfileChapterRecord {
  int32_t start;  // milliseconds
  int32_t end;
  const char* name;
  const char* language;
};
KAVRIN_PIN_SIZE(ProfileChapterRecord, 16);
KAVRIN_PIN_OFFSET(ProfileChapterRecord, name, 8);

// Used inside the module: the stream operations raise their failures to the caller.
struct IMultiProfile {
  // Borrows the profile, which must outlive every other call. False for null.
  virtual bool KAVRIN_CALL Attach(IProfile* profile) = 0;
  virtual int32_t KAVRIN_CALL GetStreamCount() = 0;
  // Inserts beside the stream at `index`, or at the end.
  virtual bool KAVRIN_CALL InsertStream(uint32_t index, const ProfileStreamRecord* record) = 0;
  virtual bool KAVRIN_CALL RemoveStream(uint32_t index) = 0;
  // The record and its texts are the object's, and valid until the next GetStream.
  virtual const ProfileStreamRecord* KAVRIN_CALL GetStream(uint32_t index) = 0;
  // Writes the attributes of the record's type; the element keeps its name and its other attributes.
  virtual bool KAVRIN_CALL SetStream(uint32_t index, const ProfileStreamRecord* record) = 0;
  virtual void KAVRIN_CALL Release() = 0;
  virtual bool KAVRIN_CALL AddChapter(const ProfileChapterRecord* record) = 0;
  // The record and its texts are the object's, and valid until the next GetChapter. Null past the last chapter.
  virtual const ProfileChapterRecord* KAVRIN_CALL GetChapter(uint32_t index) = 0;
  // -1 on failure.
  virtual int32_t KAVRIN_CALL GetChapterCount() = 0;
};

}  // namespace Quenta

#endif
