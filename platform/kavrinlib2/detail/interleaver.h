#pragma once

#include <deque>
#include <optional>

#include "kavrinlib2/detail/container.h"

namespace KavrinLib {

// Merges the streams' packets by decoding time. All times here are microseconds.
//
// A packet is due once no stream can still come with an earlier one. When kMaxQueuedBytes are waiting, the streams that
// have nothing to give are left behind until they next give something.
class Interleaver {
 public:
  explicit Interleaver(size_t streams) : lanes_(streams) {}

  void Push(QueuedPacket queued, int64_t decodingTime);
  // The stream will have nothing before this time.
  void Advance(int stream, int64_t time);

  // The earliest packet, if it is due. With `all` nothing is waited for.
  std::optional<QueuedPacket> Pop(bool all);

 private:
  struct Entry {
    QueuedPacket queued;
    int64_t time;
  };

  struct Lane {
    std::deque<Entry> entries;
    int64_t reached = INT64_MIN;
    bool leftBehind = false;
  };

  Lane* Earliest();
  bool IsDue(int64_t time);

  std::deque<Lane> lanes_;
  size_t bytes_ = 0;
};

}  // namespace KavrinLib
