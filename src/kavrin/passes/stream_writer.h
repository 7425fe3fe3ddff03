#pragma once

#include <atomic>
#include <optional>

#include "kavrin/frames.h"
#include "passes/open_encoder.h"
#include "passes/packet_sink.h"

namespace Quenta {

// What the streams of one pass share.
struct PassSettings {
  PassKind kind;
  uint32_t threadCount;
  // Where a pass other than the first of two hands its packets, from the header on.
  CPacketSink* sink = nullptr;
};

// How much of a stream a pass has written. One thread counts, and any may look.
class CStreamStatistics {
 public:
  int64_t Bytes() const { return bytes_; }
  int32_t ElapsedMs() const { return elapsedMs_; }

  void AddBytes(int64_t count) { bytes_ += count; }
  void SetElapsedMs(int32_t ms) { elapsedMs_ = ms; }
  // Each measures from the first time that it was given, and passes over "no time".
  void ReachMs(int32_t ms);
  void ReachTicks(int64_t ticks);

 private:
  std::atomic<int64_t> bytes_ = 0;
  std::atomic<int32_t> elapsedMs_ = 0;
  int32_t firstMs_ = kNoTimeMs;
};

// One stream during one pass. As it stands it copies; the kinds that encode derive from it.
class CStreamWriter {
 public:
  enum class Route { Direct, Ordered };

  CStreamWriter(OutputStream& stream, const PassSettings& pass) : stream_(stream), pass_(pass) {}
  virtual ~CStreamWriter() = default;

  void WriteCompressed(ICompressedFrame& frame, Route route);

  // Gets out whatever the stream still holds.
  virtual void Drain() {}

  const CStreamStatistics& Statistics() const { return statistics_; }

 protected:
  KavrinLib::AVCodecContext& Codec() const { return stream_.Codec(); }
  // The first of two passes only gathers statistics, and writes nothing.
  bool Writes() const { return pass_.kind != PassKind::First; }
  KavrinLib::AVPacket MakePacket(const uint8_t* data, int size, bool key) const;
  int64_t ToStreamTime(int64_t time, KavrinLib::AVRational timeBase) const;

  OutputStream& stream_;
  const PassSettings& pass_;
  CStreamStatistics statistics_;
};

// What the three kinds of encoded stream have in common: an open encoder, and the buffer that it writes into.
class CEncodingWriter : public CStreamWriter {
 protected:
  CEncodingWriter(OutputStream& stream, const PassSettings& pass);

  // Takes the result of an encoder call: raises for a failure, and counts the bytes. Returns their number.
  int Account(int result);
  // Hands the packet that the encoder has just given to the muxer, which takes its times from the encoder.
  void Deliver(int size, bool key);

  // Room for a subtitle, and for a frame of any compressed audio.
  static constexpr uint32_t kSmallOutputSize = 204'800;

  COpenEncoder encoder_;
  VarneBased::CResKeeper output_;
};

}  // namespace Quenta
