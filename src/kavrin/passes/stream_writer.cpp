/*
 * Counts what a pass produces for one stream and hands its packets to the pass's sink. Copied
 * frames enter whole through WriteCompressed, while a derived writer runs its encoder, gives the
 * result to Account and then sends the packet. Counting goes on in a first pass too, where no
 * packet reaches the sink.
 */
#include "passes/stream_writer.h"

#include "common/failures.h"
#include "varnebased/exception.h"

namespace Quenta {

using namespace KavrinLib;

void CStreamStatistics::ReachMs(int32_t ms) {
  if (ms == kNoTimeMs) return;
  if (firstMs_ == kNoTimeMs) firstMs_ = ms;
  elapsedMs_ = static_cast<int32_t>(int64_t{ms} - firstMs_);
}

void CStreamStatistics::ReachTicks(int64_t ticks) {
  // The test precedes the division, since kNoTime once divided need not equal kNoTimeMs.
  if (ticks != kNoTime) ReachMs(static_cast<int32_t>(ticks / kTicksPerMs));
}

void CStreamWriter::WriteCompressed(ICompressedFrame& frame, Route route) {
  const int64_t dts = frame.GetDts();
  // A frame without a decoding time is left out before it can be counted.
  if (dts == kNoTime) return;

  const uint32_t size = frame.GetSize();
  const uint8_t* data = frame.GetData();
  if (size > 0) Require(data);
  // The packet holds its size as an int, so a larger value would turn negative in the cast below.
  if (size > INT32_MAX) Raise(errBadParam, kBadParam);

  statistics_.AddBytes(size);
  statistics_.ReachTicks(dts);
  if (!Writes()) return;

  AVPacket packet = MakePacket(data, static_cast<int>(size), frame.IsKeyFrame());
  packet.pts = ToStreamTime(frame.GetPts(), kTicks);
  packet.dts = ToStreamTime(dts, kTicks);
  if (route == Route::Ordered) {
    pass_.sink->WriteOrdered(packet);
  } else {
    pass_.sink->Write(packet);
  }
}

AVPacket CStreamWriter::MakePacket(const uint8_t* data, int size, bool key) const {
  return {.data = data, .size = size, .stream_index = stream_.muxed->index, .flags = key ? AV_PKT_FLAG_KEY : 0};
}

int64_t CStreamWriter::ToStreamTime(int64_t time, AVRational timeBase) const {
  static_assert(kNoTime == AV_NOPTS_VALUE);
  return rescale_q(time, timeBase, stream_.muxed->time_base);
}

CEncodingWriter::CEncodingWriter(OutputStream& stream, const PassSettings& pass)
    : CStreamWriter(stream, pass), encoder_(stream, pass.kind, pass.threadCount) {}

int CEncodingWriter::Account(int result) {
  if (result < 0) Raise(errUnexpected, kEncodingFailed);
  statistics_.AddBytes(result);
  encoder_.GatherStatistics();
  return result;
}

void CEncodingWriter::Deliver(int size, bool key) {
  // The packet points into output_, which the next encoder call writes over.
  if (Writes()) pass_.sink->Write(MakePacket(output_.Get(), size, key));
}

}  // namespace Quenta
