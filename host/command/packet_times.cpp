#include "host/command/packet_times.h"

#include <algorithm>

namespace Host {
namespace {

// The containers that hold H.264 or HEVC with length prefixes give a pts to every picture, or to none. Where they do,
// parsing for the order would only cost time.
bool IsStampedAllOrNone(const AVCodecContext& stream) { return stream.extradata_size > 0 && stream.extradata[0] == 1; }

}  // namespace

PacketTimes::PacketTimes(const AVCodecParameters& stream, int64_t usualDuration)
    : keptBack_(std::max(stream.video_delay, 0)), usualDuration_(usualDuration) {
  if (keptBack_ > 0) parser_.reset(av_parser_init(stream.codec_id));
  if (!parser_) return;
  parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  parserContext_ = Own(avcodec_alloc_context3(nullptr));
  if (avcodec_parameters_to_context(parserContext_.get(), &stream) < 0) throw std::bad_alloc();
}

void PacketTimes::Push(AvPtr<AVPacket> packet) {
  AVPacket& arrival = *queue_.emplace_back(std::move(packet));
  if (arrival.duration == 0) arrival.duration = usualDuration_;
  unshown_.push_back({&arrival, PlaceOf(arrival)});
  if (unshown_.size() > keptBack_) {
    const int64_t now = ShowEarliest(arrival.dts);
    if (arrival.dts == kNoTime) arrival.dts = now;
  }
  if (arrival.dts != kNoTime) CountBackFrom(arrival.dts);
}

void PacketTimes::Flush() {
  int64_t firstShown = INT64_MAX;
  while (!unshown_.empty()) firstShown = std::min(firstShown, ShowEarliest(kNoTime));
  CountBackFrom(firstShown);
}

AvPtr<AVPacket> PacketTimes::Pop() {
  if (queue_.empty() || queue_.front()->dts == kNoTime) return nullptr;
  if (std::ranges::count(unshown_, queue_.front().get(), &Unshown::packet) != 0) return nullptr;
  AvPtr<AVPacket> packet = std::move(queue_.front());
  queue_.pop_front();

  // A demuxer's own guesses can be off by a picture or two. A larger step back is left for the exporter to refuse.
  packet->dts = std::min(packet->dts, packet->pts);
  if (packet->dts <= latestDts_ && latestDts_ - packet->dts < kSecond) packet->dts = latestDts_ + 1;
  packet->pts = std::max(packet->pts, packet->dts);
  latestDts_ = packet->dts;
  return packet;
}

PacketTimes::Place PacketTimes::PlaceOf(const AVPacket& packet) {
  auto& [stretch, place] = latestPlace_;
  if (!parser_ || (packet.pts != kNoTime && IsStampedAllOrNone(*parserContext_))) return {++stretch, 0};

  uint8_t* data = nullptr;
  int size = 0;
  av_parser_parse2(parser_.get(), parserContext_.get(), &data, &size, packet.data, packet.size, kNoTime, kNoTime, -1);
  if (parserContext_->codec_id == AV_CODEC_ID_H264 || parserContext_->codec_id == AV_CODEC_ID_HEVC) {
    // These number their pictures, starting again at a key frame that nothing refers across.
    if (parser_->key_frame == 1) ++stretch;
    return {stretch, parser_->output_picture_number};
  }
  // In older codecs, a reference picture is shown after the B-pictures that follow it.
  if (parser_->pict_type == AV_PICTURE_TYPE_B) return {stretch, ++place};
  return {++stretch, INT64_MAX};
}

int64_t PacketTimes::ShowEarliest(int64_t now) {
  const auto earliest = std::min_element(unshown_.begin(), unshown_.end(), [](const Unshown& a, const Unshown& b) {
    const bool stamped = a.packet->pts != kNoTime && b.packet->pts != kNoTime;
    return stamped ? a.packet->pts < b.packet->pts : a.place < b.place;
  });
  AVPacket& shown = *earliest->packet;
  unshown_.erase(earliest);

  if (shown.pts == kNoTime) shown.pts = std::max({now, shownUntil_, shown.dts});
  if (shown.pts == kNoTime) shown.pts = 0;
  shownUntil_ = shown.pts + shown.duration;
  return shown.pts;
}

// The first packets of a stream arrive before anything is shown.
void PacketTimes::CountBackFrom(int64_t nextDts) {
  for (auto packet = queue_.rbegin(); packet != queue_.rend(); ++packet) {
    if ((*packet)->dts == kNoTime) (*packet)->dts = nextDts - (*packet)->duration;
    nextDts = (*packet)->dts;
  }
}

}  // namespace Host
