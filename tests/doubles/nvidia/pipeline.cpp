/*
 * Pictures enter through Add on the caller's thread, wait in a queue, and leave as x264 packets
 * through the caller's callbacks on the pipeline's own thread. That thread runs NextPicture,
 * Encode and Deliver for one picture after another until NextPicture returns null, which happens
 * only on destruction. The mutex covers the queue and both flags, while the encoder belongs to the
 * worker once it runs.
 */
#include "pipeline.h"

#include <algorithm>
#include <chrono>
#include <string_view>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "script.h"

namespace NvidiaDouble {
namespace {

constexpr size_t kPicturesKeptBack = 2;
constexpr std::chrono::milliseconds kLatency{2};

// Turns x264's start codes into big-endian lengths: a set of 300 bytes gets 1 and 44 in front. The
// last set has no start code after it, so find gives npos and substr takes the rest.
std::vector<uint8_t> WithLengths(const AVCodecContext& x264) {
  constexpr std::string_view kStartCode("\0\0\0\1", 4);
  std::string_view units(reinterpret_cast<const char*>(x264.extradata), x264.extradata_size);
  std::vector<uint8_t> sets;
  while (units.starts_with(kStartCode)) {
    units.remove_prefix(kStartCode.size());
    const std::string_view set = units.substr(0, units.find(kStartCode));
    sets.push_back(set.size() >> 8);
    sets.push_back(set.size() & 0xFF);
    sets.insert(sets.end(), set.begin(), set.end());
    units.remove_prefix(set.size());
  }
  return sets;
}

AvPtr<AVFrame> Copy(const Quenta::NvFrameParams& picture) {
  AvPtr<AVFrame> frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = picture.width;
  frame->height = picture.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) std::abort();

  // The chroma planes follow the luma at half its pitch. With pitch 64 and height 32 they begin at
  // bytes 2048 and 2560.
  const int luma = picture.pitch * picture.height;
  const uint8_t* planes[4] = {picture.picture, picture.picture + luma, picture.picture + luma * 5 / 4};
  const int pitches[4] = {picture.pitch, picture.pitch / 2, picture.pitch / 2};
  av_image_copy(frame->data, frame->linesize, planes, pitches, AV_PIX_FMT_YUV420P, picture.width, picture.height);
  return frame;
}

}  // namespace

// The thread starts in the last initializer because thread_ is declared last, so the queue, mutex
// and flags it uses already exist.
Pipeline::Pipeline(AvPtr<AVCodecContext> x264, Quenta::NvCallbacks callbacks, void* user)
    : x264_(std::move(x264)),
      callbacks_(callbacks),
      user_(user),
      quirk_(Setting(kQuirkVariable)),
      parameterSets_(WithLengths(*x264_)),
      width_(x264_->width),
      height_(x264_->height),
      thread_([this] {
        while (const AvPtr<AVFrame> picture = NextPicture()) Encode(*picture);
      }) {}

Pipeline::~Pipeline() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

bool Pipeline::Add(const Quenta::NvFrameParams& picture) {
  // A refused picture uses up its number too.
  const int64_t number = added_++;
  const std::lock_guard lock(mutex_);
  if (sawLast_ || picture.width != width_ || picture.height != height_ || HasQuirk("refuse", number)) return false;
  pictures_.push_back(Copy(picture));
  pictures_.back()->pts = number;
  sawLast_ = picture.lastFrame != 0;
  changed_.notify_one();
  return true;
}

AvPtr<AVFrame> Pipeline::NextPicture() {
  std::unique_lock lock(mutex_);
  // Picture 0 comes out once picture 2 is in; after the last picture the threshold falls to 0 and
  // the queue drains.
  changed_.wait(lock, [&] { return stopping_ || pictures_.size() > (sawLast_ ? 0 : kPicturesKeptBack); });
  if (stopping_) return nullptr;
  AvPtr<AVFrame> picture = std::move(pictures_.front());
  pictures_.pop_front();
  return picture;
}

void Pipeline::Encode(AVFrame& picture) {
  std::this_thread::sleep_for(kLatency);
  if (HasQuirk("idr", picture.pts)) picture.pict_type = AV_PICTURE_TYPE_I;

  callbacks_.onBeginFrame(nullptr, user_);
  const AvPtr<AVPacket> packet(av_packet_alloc());
  if (avcodec_send_frame(x264_.get(), &picture) < 0 || avcodec_receive_packet(x264_.get(), packet.get()) < 0) {
    std::abort();
  }
  if (!HasQuirk("swallow", picture.pts)) Deliver(*packet);
  callbacks_.onEndFrame(nullptr, user_);
}

void Pipeline::Deliver(const AVPacket& packet) {
  int32_t room = 0;
  uint8_t* buffer = callbacks_.acquireBitstream(&room, user_);
  int32_t size = std::min(packet.size, room);
  std::copy_n(packet.data, size, buffer);
  // The quirks change only the reported size, after the copy: a room of 1000 gives 500 or 2000.
  if (HasQuirk("pad", packet.pts)) size = room / 2;
  if (HasQuirk("inflate", packet.pts)) size = room * 2;
  callbacks_.releaseBitstream(size, buffer, user_);
}

}  // namespace NvidiaDouble
