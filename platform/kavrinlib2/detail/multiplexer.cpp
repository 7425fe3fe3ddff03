#include "kavrinlib2/detail/multiplexer.h"

#include <algorithm>

#include "kavrinlib2/detail/encoder.h"

namespace KavrinLib {
namespace {

// A dts that is this little behind is jitter. One further behind is a break in the source, and hiding it would leave
// the stream out of sync for good.
constexpr int64_t kJitterMs = 250;

// Ten years. Within it no sum or difference of two times overflows, in any time base.
constexpr int64_t kMaxSeconds = int64_t{10} * 365 * 24 * 3600;

bool IsPlausible(int64_t time, AVRational timeBase) {
  const int64_t limit = rescale_q(kMaxSeconds, {1, 1}, timeBase);
  return time >= -limit && time <= limit;
}

int ToDuration(int64_t duration, AVRational from, AVRational to) {
  return static_cast<int>(std::clamp<int64_t>(rescale_q(duration, from, to), 0, INT_MAX));
}

// For a packet that comes without one. 0 when it cannot be known.
int GuessDuration(const AVStream& stream, const AVPacket& packet) {
  const AVCodecContext& codec = stream.codec;
  switch (codec.codec_type) {
    case AVMediaType::Video: return codec.time_base.den > 0 ? ToDuration(1, codec.time_base, stream.time_base) : 0;
    case AVMediaType::Audio: {
      const int bits = av_get_exact_bits_per_sample(ff::ToCodecId(codec.codec_id)) * codec.channels;
      const int64_t samples = bits > 0 ? int64_t{packet.size} * 8 / bits : codec.frame_size;
      return ToDuration(samples, {1, codec.sample_rate}, stream.time_base);
    }
    default: return ToDuration(packet.convergence_duration, kMilliseconds, stream.time_base);
  }
}

// Where time counts in whole pictures, as in AVI, a part of one is dropped: it would show the first picture twice.
int64_t ShiftFor(const AVStream& stream, int64_t nanoseconds) {
  const AVRounding rounding = stream.codec.codec_type == AVMediaType::Video ? AV_ROUND_DOWN : AV_ROUND_NEAR_INF;
  const int64_t atLeast = nanoseconds == 0 ? 0 : nanoseconds + 1;  // it was itself rounded
  return av_rescale_q_rnd(atLeast, ff::ToRational(kNanoseconds), ff::ToRational(stream.time_base), rounding);
}

QueuedPacket FromEncoder(const AVStream& stream, AVPacket packet, ff::Owned<ff::Packet> encoded) {
  const AVRational from = stream.codec.time_base;
  packet.stream_index = stream.index;
  packet.pts = rescale_q(encoded->pts, from, stream.time_base);
  packet.dts = rescale_q(encoded->dts, from, stream.time_base);
  packet.duration = ToDuration(encoded->duration, from, stream.time_base);
  if (!encoded->data) return {ClonePacket(packet), std::move(encoded)};
  packet.data = encoded->data;
  return {std::move(packet), std::move(encoded)};
}

QueuedPacket FromCaller(const AVStream& stream, const AVPacket& source) {
  AVPacket packet = ClonePacket(source);
  if (packet.pts == AV_NOPTS_VALUE) packet.pts = packet.dts;
  if (packet.duration == 0) packet.duration = GuessDuration(stream, packet);
  return {std::move(packet)};
}

bool MakeDtsRise(const AVFormatContext& context, int64_t last, AVPacket& packet) {
  const AVStream& stream = context.streams[packet.stream_index];
  const int64_t jitter = std::max<int64_t>(rescale_q(kJitterMs, kMilliseconds, stream.time_base), 1);

  if (last != AV_NOPTS_VALUE) {
    const bool mayRepeat =
        (context.oformat->flags & AVFMT_EQUAL_DTS) || stream.codec.codec_type == AVMediaType::Subtitle;
    const int64_t earliest = mayRepeat ? last : last + 1;
    if (last - packet.dts > jitter) return false;
    packet.dts = std::max(packet.dts, earliest);
  }
  // Nothing can be shown before it is decoded.
  if (packet.dts - packet.pts > jitter + 1) return false;
  packet.pts = std::max(packet.pts, packet.dts);
  return true;
}

}  // namespace

bool fit_packet_times(const AVFormatContext& context, int64_t lastDts, AVPacket& packet) {
  if (packet.stream_index < 0 || static_cast<size_t>(packet.stream_index) >= context.streams.size()) return false;
  const AVRational timeBase = context.streams[packet.stream_index].time_base;
  return IsPlausible(packet.dts, timeBase) && IsPlausible(packet.pts, timeBase) &&
         MakeDtsRise(context, lastDts, packet);
}

Multiplexer::Multiplexer(AVFormatContext& context, std::unique_ptr<Container> container)
    : context_(context),
      container_(std::move(container)),
      interleaver_(context.streams.size()),
      lastDts_(context.streams.size(), AV_NOPTS_VALUE) {}

bool Multiplexer::Write(const AVPacket& packet) {
  if (!IsSound() || packet.size < 0 || static_cast<size_t>(packet.stream_index) >= lastDts_.size()) return false;
  if (context_.oformat->flags & AVFMT_AS_GIVEN) return WriteAsGiven(packet);
  const AVStream& stream = context_.streams[packet.stream_index];

  const bool keepsEmpty =
      stream.codec.codec_type == AVMediaType::Video ||
      (stream.codec.codec_type == AVMediaType::Subtitle && (context_.oformat->flags & AVFMT_EMPTY_CUES));
  if (packet.IsFiller() || (packet.size == 0 && !keepsEmpty)) {
    interleaver_.Advance(stream.index, rescale_q(packet.dts, stream.time_base, kMicroseconds));
  } else if (packet.dts != AV_NOPTS_VALUE) {
    if (!packet.data || !Enqueue(FromCaller(stream, packet))) return false;
  } else {
    auto encoded = stream.codec.encoder ? stream.codec.encoder->TakePacket() : nullptr;
    if (!encoded || !Enqueue(FromEncoder(stream, packet, std::move(encoded)))) return false;
  }
  return WriteDue(false);
}

bool Multiplexer::Flush() {
  for (const AVStream& stream : context_.streams) {
    auto epilogue = stream.codec.encoder ? stream.codec.encoder->TakeEpilogue() : nullptr;
    if (epilogue && !Enqueue(FromEncoder(stream, {}, std::move(epilogue)))) lostPacket_ = true;
  }
  WriteDue(true);
  io_flush(*context_.pb);
  return IsSound();
}

bool Multiplexer::Finish() {
  // Even after a failure: what did get written is worth a file that plays.
  Flush();
  const bool finished = container_->WriteTrailer();
  io_flush(*context_.pb);
  return finished && IsSound();
}

// Where every stream has a file of its own there is nothing to interleave, and no time of one stream moves another.
bool Multiplexer::WriteAsGiven(const AVPacket& packet) {
  if (packet.IsFiller()) return true;
  if (!packet.data || packet.dts == AV_NOPTS_VALUE) return false;
  Hand({packet});
  return IsSound();
}

void Multiplexer::Hand(const QueuedPacket& queued) {
  lostPacket_ = true;  // also if the container throws
  lostPacket_ = !container_->WritePacket(queued);
}

bool Multiplexer::Enqueue(QueuedPacket queued) {
  AVPacket& packet = queued.packet;
  const AVRational timeBase = context_.streams[packet.stream_index].time_base;
  if (!fit_packet_times(context_, lastDts_[packet.stream_index], packet)) return false;

  lastDts_[packet.stream_index] = packet.dts;
  if (!started_ && container_->TimeFloor() != Container::Floor::None) {
    const int64_t lowest = container_->TimeFloor() == Container::Floor::Pts ? packet.pts : packet.dts;
    shift_ = std::max(shift_, -rescale_q(lowest, timeBase, kNanoseconds));
  }
  const int64_t time = rescale_q(packet.dts, timeBase, kMicroseconds);
  interleaver_.Push(std::move(queued), time);
  return true;
}

bool Multiplexer::WriteDue(bool all) {
  while (IsSound()) {
    std::optional<QueuedPacket> queued = interleaver_.Pop(all);
    if (!queued) return true;
    started_ = true;

    AVPacket& packet = queued->packet;
    const int64_t shift = ShiftFor(context_.streams[packet.stream_index], shift_);
    packet.pts += shift;
    packet.dts += shift;
    Hand(*queued);
  }
  return false;
}

bool Multiplexer::IsSound() const { return !lostPacket_ && !io_failed(*context_.pb); }

}  // namespace KavrinLib
