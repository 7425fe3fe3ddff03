#include "host/command/timeline.h"

#include <algorithm>

#include "host/command/failure.h"
#include "host/command/stop_signals.h"

namespace Host {
namespace {

// A stream that starts late or ends early is waited for only until this much of the others is held.
constexpr int64_t kMaxQueuedBytes = 8 << 20;

// Further out of step than this, the clock has jumped. Anything less is an overlap or a gap in one stream.
constexpr int64_t kMaxOverlap = kSecond / 4;
constexpr int64_t kMaxGap = 10 * kSecond;

int64_t Footprint(const AVPacket& packet) { return packet.size + int64_t{sizeof packet}; }

// Leaves room to add and subtract such times.
int64_t ToSaneTicks(int64_t time, AVRational unit) {
  constexpr int64_t kLimit = INT64_MAX / 16;
  const int64_t ticks = ToTicks(time, unit);
  if (time != kNoTime && (ticks < -kLimit || ticks > kLimit)) throw Failure(errIO, "The input's times are absurd");
  return ticks;
}

}  // namespace

Timeline::Timeline(Source& source, std::span<AVStream* const> streams, int64_t origin)
    : source_(source), latestOffset_(-origin) {
  for (AVStream* stream : source.Streams()) stream->discard = AVDISCARD_ALL;
  for (AVStream* stream : streams) {
    stream->discard = AVDISCARD_DEFAULT;
    lanes_[stream->index].stream = stream;
  }
}

AvPtr<AVPacket> Timeline::Next() {
  // Every packet of a pass comes through here, so this is where a signal stops the feeding.
  StopIfAsked();
  while (IsWaiting() && ReadAhead()) {
  }

  std::deque<Queued>* earliest = nullptr;
  for (auto& [index, lane] : lanes_) {
    if (lane.queue.empty()) continue;
    if (earliest == nullptr || lane.queue.front().time < earliest->front().time) earliest = &lane.queue;
  }
  if (earliest == nullptr) return nullptr;

  AvPtr<AVPacket> packet = std::move(earliest->front().packet);
  earliest->pop_front();
  queuedBytes_ -= Footprint(*packet);
  return packet;
}

const AVPacket* Timeline::Peek(const AVStream& stream) {
  const std::deque<Queued>& queue = lanes_.at(stream.index).queue;
  while (queue.empty() && ReadAhead()) {
  }
  return queue.empty() ? nullptr : queue.front().packet.get();
}

std::vector<const AVStream*> Timeline::Unfed() {
  while (IsWaiting() && ReadAhead()) {
  }
  std::vector<const AVStream*> unfed;
  if (!ended_) return unfed;
  for (const auto& [index, lane] : lanes_) {
    if (!lane.IsSparse() && lane.queue.empty()) unfed.push_back(lane.stream);
  }
  return unfed;
}

bool Timeline::IsWaiting() const {
  const auto starved = [](const auto& entry) { return !entry.second.IsSparse() && entry.second.queue.empty(); };
  return queuedBytes_ == 0 || (queuedBytes_ < kMaxQueuedBytes && std::any_of(lanes_.begin(), lanes_.end(), starved));
}

bool Timeline::ReadAhead() {
  AvPtr<AVPacket> packet = Own(av_packet_alloc());
  ended_ = ended_ || !source_.Read(*packet);
  if (ended_) return false;

  const auto found = lanes_.find(packet->stream_index);
  if (found == lanes_.end()) return true;
  Lane& lane = found->second;
  if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) source_.ReportDamage("a packet is cut short or corrupt");
  if (packet->size > 0) {
    Enqueue(lane, std::move(packet));
  } else if (lane.Is(AVMEDIA_TYPE_AUDIO) && source_.ClockMayJump()) {
    // Some recorders pad Ogg with empty packets. The demuxer allots them time, which puts all others out of place.
    lane.counted = true;
  }
  return true;
}

void Timeline::Enqueue(Lane& lane, AvPtr<AVPacket> packet) {
  const AVRational unit = lane.stream->time_base;
  if (lane.counted) packet->pts = packet->dts = lane.end == kNoTime ? lane.stream->start_time : kNoTime;
  packet->pts = ToSaneTicks(packet->pts, unit);
  packet->dts = ToSaneTicks(packet->dts, unit);
  packet->duration = ToSaneTicks(std::max<int64_t>(packet->duration, 0), unit);

  if (lane.IsSparse() || lane.end == kNoTime) {
    lane.offset = latestOffset_;
  } else if (source_.ClockMayJump() && packet->dts != kNoTime) {
    BridgeJump(lane, packet->dts);
  }
  if (packet->pts != kNoTime) packet->pts += lane.offset;
  if (packet->dts != kNoTime) packet->dts += lane.offset;

  const int64_t time = packet->dts != kNoTime ? packet->dts : lane.end;
  if (time != kNoTime && !lane.IsSparse()) {
    lane.end = time + packet->duration;
    furthestEnd_ = std::max(furthestEnd_, lane.end);
  }
  queuedBytes_ += Footprint(*packet);
  lane.queue.push_back({time, std::move(packet)});
}

// The first stream to meet a jump goes on where the export has got to. The others take over its offset when they get
// there, which keeps them in sync with it.
void Timeline::BridgeJump(Lane& lane, int64_t sourceTime) {
  const auto fits = [&](int64_t offset) {
    return sourceTime + offset >= lane.end - kMaxOverlap && sourceTime + offset <= furthestEnd_ + kMaxGap;
  };
  if (fits(lane.offset)) return;
  if (!fits(latestOffset_)) latestOffset_ = furthestEnd_ - sourceTime;
  lane.offset = latestOffset_;
}

}  // namespace Host
