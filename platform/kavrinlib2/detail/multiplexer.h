#pragma once

#include <vector>

#include "kavrinlib2/detail/container.h"
#include "kavrinlib2/detail/interleaver.h"

namespace KavrinLib {

// The way from a caller's packet to the container: true times, a rising dts, interleaving, and no negative start.
// It exists from the header on.
class Multiplexer {
 public:
  Multiplexer(AVFormatContext& context, std::unique_ptr<Container> container);

  bool Write(const AVPacket& packet);
  bool Flush();
  bool Finish();

 private:
  bool WriteAsGiven(const AVPacket& packet);
  // To the container. A packet that it refuses is lost, and the output is no longer sound.
  void Hand(const QueuedPacket& queued);
  bool Enqueue(QueuedPacket queued);
  bool WriteDue(bool all);
  bool IsSound() const;

  AVFormatContext& context_;
  std::unique_ptr<Container> container_;
  Interleaver interleaver_;
  std::vector<int64_t> lastDts_;  // by stream
  // In nanoseconds: how far every stream is moved to keep times from being negative. The first write fixes it.
  int64_t shift_ = 0;
  bool started_ = false;
  bool lostPacket_ = false;
};

}  // namespace KavrinLib
