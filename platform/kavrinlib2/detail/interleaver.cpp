/*
 * Keeps a first-in, first-out lane for each stream. Push and Advance raise the time a lane has
 * reached, and Pop tests the earliest front entry against those times.
 */
#include "kavrinlib2/detail/interleaver.h"

#include <algorithm>

namespace KavrinLib {

void Interleaver::Push(QueuedPacket queued, int64_t decodingTime) {
  const int stream = queued.packet.stream_index;
  const size_t size = queued_size(queued.packet);
  lanes_[stream].entries.push_back({std::move(queued), decodingTime});
  bytes_ += size;
  Advance(stream, decodingTime);
}

void Interleaver::Advance(int stream, int64_t time) {
  Lane& lane = lanes_[stream];
  lane.reached = std::max(lane.reached, time);
  lane.leftBehind = false;
}

std::optional<QueuedPacket> Interleaver::Pop(bool all) {
  Lane* lane = Earliest();
  if (!lane || !(all || IsDue(lane->entries.front().time))) return std::nullopt;

  QueuedPacket queued = std::move(lane->entries.front().queued);
  lane->entries.pop_front();
  bytes_ -= queued_size(queued.packet);
  return queued;
}

Interleaver::Lane* Interleaver::Earliest() {
  Lane* earliest = nullptr;
  for (Lane& lane : lanes_) {
    if (lane.entries.empty()) continue;
    // On equal times the lower stream index goes first.
    if (!earliest || lane.entries.front().time < earliest->entries.front().time) earliest = &lane;
  }
  return earliest;
}

bool Interleaver::IsDue(int64_t time) {
  for (Lane& lane : lanes_) {
    // With a packet at 40000, a lane that reached 30000 holds it back and one at 40000 does not.
    // Once bytes_ hits the limit, such a lane is passed over until Advance clears the mark.
    if (lane.reached >= time || lane.leftBehind) continue;
    if (bytes_ < kMaxQueuedBytes) return false;
    lane.leftBehind = true;
  }
  return true;
}

}  // namespace KavrinLib
