// Usage: c_host MODULE OUTPUT
//
// A host that knows nothing of C++ or of Kavrin's headers, only the numbers of the slots. Its objects are bare tables
// of function pointers without type information, and a slot that an export should have no use for is null.
// It writes ten ever brighter pictures and a rising ramp of samples through a stream of its own.
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Stands for a function of whatever type. A slot must be cast back to its real type before the
// call, which is what CALL does.
typedef void (*Slot)(void);
// The pointer to the table is the first and only member, as in a C++ object with virtual
// functions, so either side can call the other's objects.
typedef struct {
  const Slot* slots;
} Object;

// Yields just the function. The object has to be passed once more as the first argument, because C
// has no implicit one.
#define CALL(Type, object, slot) ((Type)(object)->slots[slot])
// Defines a getter that ignores its object, so one function can serve several tables, as
// SampleRate does in audio and block.
#define CONSTANT(Type, name, value) \
  static Type name(Object* self) {  \
    (void)self;                     \
    return value;                   \
  }
// Slots that are not named become null, so an export that calls one crashes at once and cannot go
// on with a wrong answer. The count must be larger than the highest slot named.
#define OBJECT(name, count, ...)                        \
  static const Slot name##Slots[count] = {__VA_ARGS__}; \
  static Object name = {name##Slots}

// A block of 320 samples at 8000 a second lasts 40 ms, just like a picture at 25 a second, so
// sound and video end together.
enum { kWidth = 64, kHeight = 48, kPictures = 10, kSampleRate = 8000, kBlockSize = 320 };

// Bound by the linker, unlike CreateExporter, which main looks up by name in the loaded module.
// The object holds the last error: slot 0 is the code, slot 1 the message, and slot 4 clears it.
Object* GetVarneException(void);

// The return types have to match what the caller reads. A 32-bit zero in the place of a 64-bit one
// could leave the upper half undefined.
CONSTANT(int32_t, Zero, 0)
CONSTANT(int32_t, One, 1)
CONSTANT(int32_t, Three, 3)
CONSTANT(int64_t, LongZero, 0)
CONSTANT(bool, Yes, true)
CONSTANT(bool, No, false)
CONSTANT(const char*, NoText, "")
CONSTANT(Object*, NoObject, NULL)

// The profile

CONSTANT(const char*, FormatName, "avi")
OBJECT(format, 8, [5] = (Slot)FormatName, [7] = (Slot)Zero);
OBJECT(info, 4, [3] = (Slot)NoText);

CONSTANT(const char*, VideoCodec, "ffv1")
CONSTANT(int32_t, Width, kWidth)
CONSTANT(int32_t, Height, kHeight)
CONSTANT(double, FrameRate, 25)
OBJECT(video, 18, [3] = (Slot)VideoCodec, [5] = (Slot)NoText, [7] = (Slot)Zero, [9] = (Slot)Width, [11] = (Slot)Height,
       [13] = (Slot)FrameRate, [15] = (Slot)Zero, [17] = (Slot)NoText);

CONSTANT(const char*, AudioCodec, "pcm_s16le")
CONSTANT(int32_t, SampleRate, kSampleRate)
OBJECT(audio, 10, [3] = (Slot)AudioCodec, [5] = (Slot)Zero, [7] = (Slot)SampleRate, [9] = (Slot)One);

// Counts the clones of the profile that are still held. It has to be back at 0 once the exporter
// is released.
static int clones;

// Hands out the same object instead of a copy, which works because nothing in the profile ever
// changes.
static Object* Clone(Object* self) {
  ++clones;
  return self;
}

// Frees nothing, since the profile is static.
static void ReleaseClone(Object* self) {
  (void)self;
  --clones;
}

CONSTANT(Object*, AudioParam, &audio)
CONSTANT(Object*, VideoParam, &video)
CONSTANT(Object*, FormatParam, &format)
CONSTANT(Object*, ProfileInfo, &info)
OBJECT(profile, 12, [0] = (Slot)ReleaseClone, [4] = (Slot)Clone, [7] = (Slot)AudioParam, [8] = (Slot)VideoParam,
       [9] = (Slot)NoObject, [10] = (Slot)FormatParam, [11] = (Slot)ProfileInfo);

// The frames

static uint8_t luma[kWidth * kHeight];
// One quarter of the luma, 32 by 24 bytes. Both chroma planes share it, as the pictures are grey.
static uint8_t chroma[kWidth * kHeight / 4];
static int16_t samples[kBlockSize];

// The caller may ask for one of the two sizes alone and pass null for the other.
static void GetSize(Object* self, uint32_t* width, uint32_t* height) {
  if (width) *width = (uint32_t)Width(self);
  if (height) *height = (uint32_t)Height(self);
}

static uint8_t* GetPlane(Object* self, uint32_t index, uint32_t* rowBytes, uint32_t* pitch, uint32_t* rows) {
  (void)self;
  // Past the third plane the outputs stay untouched, so the caller has to look at the result
  // first.
  if (index > 2) return NULL;
  *rowBytes = *pitch = index ? kWidth / 2 : kWidth;
  *rows = index ? kHeight / 2 : kHeight;
  return index ? chroma : luma;
}

static uint32_t GetRepeatCount(Object* self, uint32_t* extra) {
  (void)self;
  if (extra) *extra = 0;
  return 1;
}

OBJECT(picture, 25, [0] = (Slot)Zero, [1] = (Slot)GetSize, [2] = (Slot)Zero, [4] = (Slot)Yes, [6] = (Slot)Three,
       [8] = (Slot)GetPlane, [14] = (Slot)GetRepeatCount, [19] = (Slot)No, [21] = (Slot)No);

// The samples are in plane 0, 320 of two bytes each and thus 640 bytes. Any other plane is null
// with a size of 0.
static uint8_t* GetBuffer(Object* self, uint32_t plane, uint32_t* bytes) {
  (void)self;
  *bytes = plane ? 0 : sizeof samples;
  return plane ? NULL : (uint8_t*)samples;
}

CONSTANT(int32_t, SampleCount, kBlockSize)
OBJECT(block, 9, [0] = (Slot)Three, [1] = (Slot)SampleRate, [2] = (Slot)One, [3] = (Slot)LongZero,
       [6] = (Slot)SampleCount, [7] = (Slot)GetBuffer, [8] = (Slot)LongZero);

// The stream

static FILE* file;

static int32_t Write(Object* self, const void* bytes, uint32_t count) {
  (void)self;
  return (int32_t)fwrite(bytes, 1, count, file);
}

// Returns the new position from the start of the file, or -1 on failure. The origin must be 0, 1
// or 2, because it is used as an index.
static int64_t Seek(Object* self, int64_t offset, int32_t origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  (void)self;
  return fseek(file, offset, kWhence[origin]) ? -1 : ftell(file);
}

OBJECT(stream, 11, [5] = (Slot)Write, [6] = (Slot)Seek, [9] = (Slot)No);

// The export

typedef void (*Action)(Object*);
// These types spell out the object as the first argument, followed by what the slot takes. In
// GiveFrame the number in between is the stream, 0 for video and 1 for audio.
typedef bool (*Attempt)(Object*);
typedef bool (*Give)(Object*, Object*);
typedef bool (*GiveFrame)(Object*, uint32_t, Object*);
typedef Object* (*Take)(Object*);

static int32_t ErrorCode(void) { return CALL(int32_t(*)(Object*), GetVarneException(), 0)(GetVarneException()); }

// Prints the last error and ends the program with 1. It has to follow directly on the call it
// judges, before another one can replace that error.
static void Require(bool done, const char* what) {
  if (done) return;
  Object* error = GetVarneException();
  fprintf(stderr, "%s: %d %s\n", what, ErrorCode(), CALL(const char* (*)(Object*), error, 1)(error));
  exit(1);
}

// The same picture, block and buffers are filled again in each round, so this relies on the muxer
// having finished with their contents when a write returns. The luma climbs from 20 to 200, and
// the samples from 0 to 3199.
static void WriteFrames(Object* muxer) {
  memset(chroma, 128, sizeof chroma);
  for (int i = 0; i < kPictures; ++i) {
    memset(luma, 20 + 20 * i, sizeof luma);
    for (int j = 0; j < kBlockSize; ++j) samples[j] = (int16_t)(i * kBlockSize + j);
    Require(CALL(GiveFrame, muxer, 3)(muxer, 0, &picture), "WriteVideoFrame");
    Require(CALL(GiveFrame, muxer, 4)(muxer, 1, &block), "WriteAudio");
  }
}

int main(int argc, char** argv) {
  Require(argc == 3 && (file = fopen(argv[2], "wb")), "Usage");
  void* module = dlopen(argv[1], RTLD_NOW);
  Require(module, "dlopen");
  // ISO C has no conversion from the void pointer of dlsym to a function pointer, so the address
  // is stored through a pointer to the variable.
  Object* (*createExporter)(uint32_t) = NULL;
  *(void**)&createExporter = dlsym(module, "CreateExporter");

  Object* exporter = createExporter(0);
  // Out of order, the call must return null and set its error code instead of crashing. The
  // exporter has to remain usable for the right order, which is profile, stream, muxer and then
  // BeginWriting.
  Require(!CALL(Take, exporter, 7)(exporter) && ErrorCode() == 10021019, "DoEncode before OpenStream");
  Require(CALL(Give, exporter, 2)(exporter, &profile), "SetProfile");
  Require(CALL(Give, exporter, 5)(exporter, &stream), "OpenStream");
  Object* muxer = CALL(Take, exporter, 7)(exporter);
  Require(muxer && CALL(Attempt, muxer, 2)(muxer), "BeginWriting");
  WriteFrames(muxer);
  Require(CALL(Attempt, muxer, 6)(muxer), "EndWriting");

  // Clears the error that the deliberate failure at the start may have left, so that a code found
  // after closing comes from the close itself.
  CALL(Action, GetVarneException(), 4)(GetVarneException());
  CALL(Action, exporter, 9)(exporter);
  // The file is closed after the exporter, which may still write to it until then. The result of
  // fclose counts because buffered bytes can fail as late as that.
  Require(ErrorCode() == 0 && fclose(file) == 0, "Close");
  CALL(Action, exporter, 10)(exporter);
  // Checked after the exporter is released, since it may hold a clone until its end.
  Require(clones == 0, "Releasing every clone of the profile");
  return 0;
}
