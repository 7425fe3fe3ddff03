#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "host/command/av.h"

namespace Host {

// Gives every packet of a stream both a pts and a dts: Matroska stores no dts, AVI no pts, and a program stream stamps
// only some of its pictures.
//
// It plays the part of a decoder, which keeps a fixed number of pictures back and shows the earliest of them whenever
// another packet arrives. That packet's dts and that picture's pts are one instant, so either gives the other.
class PacketTimes {
 public:
  // `usualDuration` stands in where a packet has none.
  PacketTimes(const AVCodecParameters& stream, int64_t usualDuration);

  // Packets go in and come out in decoding order.
  void Push(AvPtr<AVPacket> packet);
  // After the last packet.
  void Flush();
  // Null while the next packet's times are not known yet.
  AvPtr<AVPacket> Pop();

 private:
  // The stretch of the stream that a picture belongs to, and its place in that stretch when shown.
  using Place = std::pair<int64_t, int64_t>;

  struct Unshown {
    AVPacket* packet;
    Place place;
  };

  Place PlaceOf(const AVPacket& packet);
  // Returns the picture's pts. `now` may be kNoTime.
  int64_t ShowEarliest(int64_t now);
  void CountBackFrom(int64_t nextDts);

  size_t keptBack_;
  int64_t usualDuration_;
  AvPtr<AVCodecParserContext> parser_;
  AvPtr<AVCodecContext> parserContext_;
  Place latestPlace_;
  std::deque<AvPtr<AVPacket>> queue_;
  std::vector<Unshown> unshown_;  // of the queue
  int64_t shownUntil_ = kNoTime;
  int64_t latestDts_ = kNoTime;
};

}  // namespace Host
