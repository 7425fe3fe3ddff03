// The exporter. One export goes:
//
//   SetProfile, Open or OpenStream, one of DoEncode, DoMux and DoMultiEncode,
//   for each pass: BeginWriting, the frames, EndWriting,
//   Close.
//
// Different streams may be written from different threads, each stream from one thread at a time. No other call on an
// exporter may overlap with another.
//
// After Close the error code is 0 only if the file holds every picture, block, event and packet that a call accepted.
// A call that cannot take its frame says so on its own return, and what came before it and after it is written.
#ifndef KAVRIN_EXPORTER_H
#define KAVRIN_EXPORTER_H

#include "kavrin/frames.h"
#include "kavrin/profile.h"
#include "kavrin/stream.h"

namespace Quenta {

struct ExporterInfo {
  uint32_t size;  // of this record
  const char* name;
  uint32_t version;
  uint32_t flags;
};
KAVRIN_PIN_SIZE(ExporterInfo, 16);
KAVRIN_PIN_OFFSET(ExporterInfo, version, 8);

// A stream as it was set up. Reserved fields, and those of another kind of stream, are 0.
struct StreamInfo {
  uint32_t reserved0;
  MediaType kind;
  int32_t streamId;
  const char* encoderName;
  uint8_t codecTag[4];
  uint8_t reserved1[12];
  uint32_t timeBase[2];  // seconds per picture: numerator, denominator
  uint32_t aspect;       // (sample-aspect numerator x width) << 16 | (sample-aspect denominator x height)
  uint32_t sampleRate;
  uint32_t channels;
  uint32_t reserved2;
  uint64_t channelLayout;
  uint32_t bitRate;
  uint32_t reserved3;
  double duration;  // seconds, 0 when not known
};
KAVRIN_PIN_SIZE(StreamInfo, 80);
KAVRIN_PIN_OFFSET(StreamInfo, kind, 4);
KAVRIN_PIN_OFFSET(StreamInfo, encoderName, 12);
KAVRIN_PIN_OFFSET(StreamInfo, codecTag, 16);
KAVRIN_PIN_OFFSET(StreamInfo, timeBase, 32);
KAVRIN_PIN_OFFSET(StreamInfo, aspect, 40);
KAVRIN_PIN_OFFSET(StreamInfo, sampleRate, 44);
KAVRIN_PIN_OFFSET(StreamInfo, channelLayout, 56);
KAVRIN_PIN_OFFSET(StreamInfo, bitRate, 64);
KAVRIN_PIN_OFFSET(StreamInfo, duration, 72);

struct OutputInfo {
  uint32_t reserved0;
  uint32_t reserved1;
  uint32_t streamCount;
  const StreamInfo* streams;
  uint32_t reserved2;
  uint32_t reserved3;
  const char* formatName;
};
KAVRIN_PIN_SIZE(OutputInfo, 28);
KAVRIN_PIN_OFFSET(OutputInfo, streamCount, 8);
KAVRIN_PIN_OFFSET(OutputInfo, streams, 12);
KAVRIN_PIN_OFFSET(OutputInfo, formatName, 24);

// Any mix of encoded and copied streams. Like the interfaces below it is a view of the exporter, and is not released.
//
// Once the output has failed, every write and EndWriting fail with errIO.
struct IMultiMuxer2 {
  // 1 or 2, before the first BeginWriting; 0 counts as 1. Each pass is given the same frames.
  virtual bool KAVRIN_CALL SetEncodingPass(uint32_t count) = 0;
  // Threads per video encoder, from the next BeginWriting on and in later exports. More than 8 counts as 8.
  virtual bool KAVRIN_CALL SetEncodingThreads(uint32_t count) = 0;
  // A copied stream's decoder configuration, before BeginWriting. The bytes are copied; null or 0 clears them.
  virtual bool KAVRIN_CALL SetStreamExtraData(uint32_t stream, const uint8_t* data, uint32_t size) = 0;
  // Two values of a copied audio stream: samples per channel in a packet, and the block alignment in bytes.
  virtual bool KAVRIN_CALL SetAudioCopyParams(uint32_t stream, const int32_t* values) = 0;
  // What the latest pass has made of the stream so far. Either pointer may be null.
  virtual bool KAVRIN_CALL GetStreamStatistics(uint32_t stream, int64_t* bytes, int32_t* elapsedMs) = 0;
  // `frame` is an ICompressedFrame, or else the IRawVideoFrame, IRawAudioFrame or IRawSubTitleFrame that `type` names.
  // A compressed frame is for a copied stream: an encoded one refuses it with "Bad stream index".
  // Subtitles whose language cannot be recognised give empty cues: true, with errUnsupportedLanguage in the record.
  virtual bool KAVRIN_CALL WriteFrame(uint32_t stream, bool compressed, MediaType type, void* frame) = 0;
  // Opens the encoders, and on the last pass writes the container's header. Begun after a first pass that was not
  // ended, it ends that one first. After the last pass it is refused, and the running pass goes on.
  virtual bool KAVRIN_CALL BeginWriting() = 0;
  // Drains the encoders and writes out everything that is buffered.
  virtual bool KAVRIN_CALL EndWriting() = 0;
};

// Encoding only. An operation that IMultiMuxer2 has too is the same operation.
struct IEncodingMuxer {
  virtual bool KAVRIN_CALL SetEncodingPass(uint32_t count) = 0;
  virtual bool KAVRIN_CALL SetEncodingThreads(uint32_t count) = 0;
  virtual bool KAVRIN_CALL BeginWriting() = 0;
  // Takes any size and pixel format. Null gets out one picture that the encoder holds back, and does nothing once none
  // is held; an encoder that can hold pictures back takes none after it in that pass. A host never needs it:
  // EndWriting, and Close within the last pass, get every held picture out.
  virtual bool KAVRIN_CALL WriteVideoFrame(uint32_t stream, IRawVideoFrame* picture) = 0;
  // Takes any format, rate and block size. When the output was opened with an "Apple TV" profile, the block feeds the
  // next stream as well.
  virtual bool KAVRIN_CALL WriteAudio(uint32_t stream, IRawAudioFrame* block) = 0;
  virtual bool KAVRIN_CALL GetStreamStatistics(uint32_t stream, int64_t* bytes, int32_t* elapsedMs) = 0;
  virtual bool KAVRIN_CALL EndWriting() = 0;
};

// Copying only. An operation that IMultiMuxer2 has too is the same operation.
struct INoEncodingMuxer {
  virtual bool KAVRIN_CALL SetStreamExtraData(uint32_t stream, const uint8_t* data, uint32_t size) = 0;
  virtual bool KAVRIN_CALL SetAudioCopyParams(uint32_t stream, const int32_t* values) = 0;
  virtual bool KAVRIN_CALL BeginWriting() = 0;
  // Packets come in decoding order. One without a dts is dropped, which is no failure. An encoded stream refuses them.
  virtual bool KAVRIN_CALL WriteCompressedFrame(uint32_t stream, ICompressedFrame* frame) = 0;
  virtual bool KAVRIN_CALL EndWriting() = 0;
};

// The installed Video for Windows compressors. Nothing here touches the error record.
struct IVFWCodecEnum {
  // Starts from the first compressor. Always true.
  virtual bool KAVRIN_CALL BeginEnum() = 0;
  // False when none is left. `fourcc` has its first character in the top byte, `name` must hold 255 bytes, and `flags`
  // has 1 for an About dialog and 4 for a Configure dialog.
  virtual bool KAVRIN_CALL Next(uint32_t* fourcc, char* name, uint32_t* flags) = 0;
  virtual void KAVRIN_CALL EndEnum() = 0;
};

struct IAVExporter {
  // A static record.
  virtual const ExporterInfo* KAVRIN_CALL GetExporterInfo() = 0;
  // "IVFWCodecEnum" is the one name offered; any other gives null.
  virtual void* KAVRIN_CALL GetInterface(const char* name) = 0;
  // Keeps a clone for the next opening: an export in progress goes on as it was opened. Where "cuda_h264" is not to be
  // had, the clone says "h264".
  virtual bool KAVRIN_CALL SetProfile(IProfile* profile) = 0;
  // Always false.
  virtual bool KAVRIN_CALL QueryReserved() = 0;
  // Closes any export in progress as Close does, then creates or empties the file. If the export that it closes lost
  // what no call has told of (frames of a first pass whose last was never begun, or what its trailer could not write),
  // it opens nothing, and fails with that export's error; Close first to tell the two apart. A failure that a call
  // of that export returned is not reported again here.
  virtual bool KAVRIN_CALL Open(const char* fileName) = 0;
  // The same for a stream, which stays the host's and must live until the export is closed.
  virtual bool KAVRIN_CALL OpenStream(VarneBased::IVarneStream* stream) = 0;
  // The exporter's own, valid until the export is closed. Null before Open.
  virtual const OutputInfo* KAVRIN_CALL GetOutputInfo() = 0;
  // Each export takes one muxer, once; otherwise these give null.
  virtual IEncodingMuxer* KAVRIN_CALL DoEncode() = 0;
  virtual INoEncodingMuxer* KAVRIN_CALL DoMux() = 0;
  // Ends the export, in any state. Within the last pass it first does what EndWriting does, and then writes the
  // trailer. It has no result, so reset the error record before and read it after: the file is complete only if the
  // code is 0. Closed before the last pass has written its header (after the first of two passes, or after a
  // BeginWriting that failed) it reports errWrongState, since nothing was written. An export that never called
  // BeginWriting ends quietly.
  virtual void KAVRIN_CALL Close() = 0;
  // Closes, and destroys the exporter with all its views. The error record tells how the export ended.
  virtual void KAVRIN_CALL Release() = 0;
  virtual IMultiMuxer2* KAVRIN_CALL DoMultiEncode() = 0;
};

}  // namespace Quenta

// Clears the error record and returns an exporter that the caller releases, or null. `reserved` is not read.
KAVRIN_EXPORT Quenta::IAVExporter* KAVRIN_CALL CreateExporter(uint32_t reserved);

#endif
