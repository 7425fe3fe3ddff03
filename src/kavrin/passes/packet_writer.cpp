#include "passes/packet_writer.h"

#include <algorithm>

#include "varnebased/exception.h"

namespace Quenta {
namespace {

using namespace KavrinLib;

constexpr int kLookAhead = 10;

}  // namespace

void RaiseOutputError() { Raise(errIO, "Error when saving the packet to output stream"); }

CFFPacketWriter::CFFPacketWriter(AVFormatContext& context) : context_(context), queues_(context.streams.size()) {
  for (const AVStream& stream : context.streams) {
    queues_[stream.index].subtitles = stream.codec.codec_type == AVMediaType::Subtitle;
  }
}

void CFFPacketWriter::WritePacket(const AVPacket& packet) {
  Queue& queue = queues_.at(packet.stream_index);
  AVPacket timed = packet;
  if (timed.pts == AV_NOPTS_VALUE) timed.pts = timed.dts;
  if (!fit_packet_times(context_, queue.lastDts, timed)) RaiseOutputError();
  queue.lastDts = timed.dts;

  const int64_t time = rescale_q(timed.dts, context_.streams[timed.stream_index].time_base, kMicroseconds);
  queue.entries.push_back({ClonePacket(timed), time});
  queue.leftBehind = false;
  queuedBytes_ += queued_size(timed);
  Interleave();
}

void CFFPacketWriter::Drain() {
  for (Queue& queue : queues_) queue.lastIndex = LookAhead(queue, INT64_MAX);
  WriteBatch(INT64_MAX);
}

void CFFPacketWriter::Interleave() {
  const bool full = queuedBytes_ >= kMaxQueuedBytes;
  int64_t limit = INT64_MAX;
  for (Queue& queue : queues_) {
    if (!queue.entries.empty()) {
      limit = std::min(limit, queue.entries.back().time);
    } else if (full) {
      queue.leftBehind = true;
    } else if (!queue.leftBehind) {
      return;
    }
  }
  for (Queue& queue : queues_) {
    queue.lastIndex = LookAhead(queue, limit);
    if (queue.lastIndex < 0 && !queue.leftBehind && !full) return;
  }
  WriteBatch(limit);
  WriteFillers(limit);
}

int CFFPacketWriter::LookAhead(const Queue& queue, int64_t limit) {
  const int end = static_cast<int>(std::min<size_t>(queue.entries.size(), kLookAhead));
  int count = 0;
  while (count < end && queue.entries[count].time <= limit) ++count;
  return count - 1;
}

// Takes turns between the streams, each in proportion to how many packets it has in the same stretch of time.
void CFFPacketWriter::WriteBatch(int64_t limit) {
  int fewest = INT32_MAX;
  for (const Queue& queue : queues_) {
    if (!queue.subtitles && queue.lastIndex >= 0) fewest = std::min(fewest, queue.lastIndex + 1);
  }
  for (bool more = true; more;) {
    more = false;
    for (Queue& queue : queues_) more |= WriteFromQueue(queue, std::max(queue.lastIndex / fewest, 1), limit);
  }
}

// False when it stopped short of `count`. A packet that fails is not tried again: the output's failures stick, and a
// retry would only hold back the packets behind it.
bool CFFPacketWriter::WriteFromQueue(Queue& queue, int count, int64_t limit) {
  for (; count > 0; --count) {
    if (queue.entries.empty() || queue.entries.front().time > limit) return false;
    const AVPacket packet = std::move(queue.entries.front().packet);
    queue.entries.pop_front();
    queuedBytes_ -= queued_size(packet);
    WriteOne(packet);
  }
  return true;
}

// The library interleaves too. Told how far the silent streams have come, it need not hold the batch a second time.
void CFFPacketWriter::WriteFillers(int64_t time) {
  for (const AVStream& stream : context_.streams) {
    const Queue& queue = queues_[stream.index];
    if (!queue.subtitles && queue.lastIndex >= 0) continue;
    const int64_t dts = rescale_q(time, kMicroseconds, stream.time_base);
    WriteOne({.pts = dts, .dts = dts, .stream_index = stream.index});
  }
}

void CFFPacketWriter::WriteOne(const AVPacket& packet) {
  if (interleaved_write_frame(context_, packet) < 0) RaiseOutputError();
}

}  // namespace Quenta
