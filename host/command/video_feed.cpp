// The exporter plays pictures one after another at its frame rate, whatever their times. So each picture is held until
// the next one's time is known, and then written as often as it takes to get there: not at all, once, or repeatedly.
#include <algorithm>
#include <cmath>

#include "host/command/decoder.h"
#include "host/command/failure.h"
#include "host/command/picture_lender.h"

namespace Host {
namespace {

class VideoPlayer final : public Player {
 public:
  VideoPlayer(const Track& track, const Pass& pass)
      : output_(pass.output),
        stream_(track.number),
        inputInterval_(ToTicks(1, av_inv_q(pass.source.FrameRate(*track.input)))),
        outputInterval_(pass.output.PictureInterval(track.number) * kSecond) {}

  void Finish() override {
    if (!IsHolding()) throw NothingIn(AVMEDIA_TYPE_VIDEO);
    WriteHeldUntil(std::max<int64_t>(SlotAt(heldEnd_), 1));
  }

  void Play(AVFrame& frame) override {
    const int64_t time = frame.best_effort_timestamp != kNoTime ? frame.best_effort_timestamp : heldEnd_;
    // The first picture also fills the time before it.
    if (IsHolding()) WriteHeldUntil(SlotAt(time));
    heldEnd_ = time + std::max(frame.pkt_duration, inputInterval_);
    av_frame_unref(held_.get());
    av_frame_move_ref(held_.get(), &frame);
  }

 private:
  bool IsHolding() const { return held_->data[0] != nullptr; }

  int64_t SlotAt(int64_t time) const {
    // Halving the rate puts every other picture midway between two slots, where rounded times must not tip the choice.
    constexpr double kBias = 0.05;
    return std::llround(static_cast<double>(time) / outputInterval_ + kBias);
  }

  void WriteHeldUntil(int64_t slot) {
    if (slot <= written_) return;
    if (static_cast<double>(slot) * outputInterval_ > double{INT32_MAX} * kMillisecond) {
      throw Failure(errBadParam, "The input's video runs for more than 24 days");
    }
    Picture& picture = lender_.Lend(*held_);
    picture.timeMs = static_cast<int32_t>(static_cast<double>(written_) * outputInterval_ / kMillisecond);
    picture.repeatCount = static_cast<uint32_t>(slot - written_);
    output_.Write(stream_, picture);
    written_ = slot;
  }

  Output& output_;
  uint32_t stream_;
  int64_t inputInterval_;
  double outputInterval_;
  PictureLender lender_;
  AvPtr<AVFrame> held_ = Own(av_frame_alloc());
  int64_t heldEnd_ = 0;
  int64_t written_ = 0;
};

}  // namespace

std::unique_ptr<Feed> MakeVideoFeed(const Track& track, const Pass& pass) {
  return std::make_unique<DecodingFeed>(track, pass, std::make_unique<VideoPlayer>(track, pass));
}

}  // namespace Host
