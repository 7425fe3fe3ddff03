#pragma once

#include <deque>
#include <vector>

#include "kavrinlib2/format.h"

namespace Quenta {

// Orders the packets of an export that encodes neither picture nor sound, where no encoder paces the host.
//
// It waits until every stream has something queued, then writes all that lies before the newest time that every stream
// has reached. Once kMaxQueuedBytes are waiting it goes on without the streams that have nothing. Each operation raises
// errIO when a packet is lost.
class CFFPacketWriter {
 public:
  explicit CFFPacketWriter(KavrinLib::AVFormatContext& context);

  // Queues a copy. The packet must have a dts. One that the library would refuse is refused here, before it can hold
  // back the packets behind it.
  void WritePacket(const KavrinLib::AVPacket& packet);
  void Drain();

 private:
  struct Entry {
    KavrinLib::AVPacket packet;
    int64_t time;  // the dts in microseconds, comparable between streams
  };

  struct Queue {
    std::deque<Entry> entries;
    bool subtitles = false;
    bool leftBehind = false;
    int lastIndex = -1;                           // the last of its first few packets that the current batch may write
    int64_t lastDts = KavrinLib::AV_NOPTS_VALUE;  // of the packet queued last
  };

  void Interleave();
  static int LookAhead(const Queue& queue, int64_t limit);
  void WriteBatch(int64_t limit);
  bool WriteFromQueue(Queue& queue, int count, int64_t limit);
  void WriteFillers(int64_t time);
  void WriteOne(const KavrinLib::AVPacket& packet);

  KavrinLib::AVFormatContext& context_;
  std::vector<Queue> queues_;
  size_t queuedBytes_ = 0;
};

// The one error of everything between a write path and the output.
[[noreturn]] void RaiseOutputError();

}  // namespace Quenta
