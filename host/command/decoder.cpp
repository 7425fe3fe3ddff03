#include "host/command/decoder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "host/command/failure.h"

namespace Host {

AvPtr<AVCodecContext> OpenDecoder(const AVStream& stream, int threads) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  AvPtr<AVCodecContext> decoder = Own(avcodec_alloc_context3(codec));
  decoder->pkt_timebase = kTick;
  decoder->thread_count = threads;

  int result =
      codec != nullptr ? avcodec_parameters_to_context(decoder.get(), stream.codecpar) : AVERROR_DECODER_NOT_FOUND;
  if (result >= 0) result = avcodec_open2(decoder.get(), codec, nullptr);
  if (result < 0) {
    throw Failure(errNotSupported, "Can't decode " + std::string(avcodec_get_name(stream.codecpar->codec_id)) + ": " +
                                       AvErrorText(result));
  }
  return decoder;
}

void ReportDecodingError(Source& source, const AVCodecContext& decoder, int error) {
  source.ReportDamage("decoding " + std::string(decoder.codec->name) + ": " + AvErrorText(error));
}

namespace {

// A few of each are enough to keep both threads busy; each frame is a whole decoded picture.
constexpr size_t kPacketsAhead = 8;
constexpr size_t kFramesAhead = 4;

// Gaps are filled with repeated pictures or silence, so one absurd time would keep the export busy for ever. A short
// gap is taken as it comes; a longer one only where the stream's next packet carries on from there, or another stream
// reaches as far; and one longer still only where another stream does.
constexpr int64_t kShortGap = 10 * kSecond;
constexpr int64_t kLongGap = 600 * kSecond;

int64_t TimeOf(const AVPacket& packet) { return packet.pts != kNoTime ? packet.pts : packet.dts; }

}  // namespace

DecodingFeed::DecodingFeed(const Track& track, const Pass& pass, std::unique_ptr<Player> player)
    : source_(pass.source),
      timeline_(pass.timeline),
      input_(*track.input),
      inputs_(pass.inputs),
      failure_(pass.failure),
      player_(std::move(player)),
      decoder_(OpenDecoder(*track.input, kAutomaticThreads)),
      packets_(kPacketsAhead),
      frames_(kFramesAhead),
      decoding_([this](const std::stop_token& stop) { Run(stop, &DecodingFeed::DecodeAll); }),
      playing_([this](const std::stop_token& stop) { Run(stop, &DecodingFeed::PlayAll); }) {}

void DecodingFeed::Take(const AVPacket& packet) {
  failure_.ThrowIfAny();
  CheckGap(packet);
  if (packets_.Push(Own(av_packet_clone(&packet)))) return;
  // Only a failure closes the channel while packets still come.
  failure_.ThrowIfAny();
  throw Failure(errUnexpected, "The feed has stopped");
}

void DecodingFeed::Finish() {
  packets_.End();
  decoding_.join();
  playing_.join();
  failure_.ThrowIfAny();
  player_->Finish();
}

void DecodingFeed::Run(const std::stop_token& stop, void (DecodingFeed::*work)()) {
  const std::stop_callback stopping(stop, [this] { Stop(); });
  try {
    (this->*work)();
  } catch (...) {
    Fail(std::current_exception());
  }
}

void DecodingFeed::DecodeAll() {
  while (std::optional<AvPtr<AVPacket>> packet = packets_.Pop()) Decode(packet->get());
  if (packets_.IsClosed()) return;
  // Gets out what the decoder still holds.
  Decode(nullptr);
  frames_.End();
}

void DecodingFeed::PlayAll() {
  while (std::optional<AvPtr<AVFrame>> frame = frames_.Pop()) player_->Play(**frame);
}

void DecodingFeed::Decode(const AVPacket* packet) {
  const int sent = avcodec_send_packet(decoder_.get(), packet);
  if (sent < 0) ReportDecodingError(source_, *decoder_, sent);

  // Good frames may wait behind a bad one: as many as the decoder has threads, and pictures to reorder.
  constexpr int kMaxErrors = 64;
  for (int errors = 0; errors < kMaxErrors;) {
    const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      ReportDecodingError(source_, *decoder_, received);
      ++errors;
      continue;
    }
    Inspect(*frame_);
    // Closed only after a failure, which the next Take throws.
    if (!frames_.Push(std::exchange(frame_, Own(av_frame_alloc())))) return;
  }
}

void DecodingFeed::Fail(std::exception_ptr failure) {
  failure_.Keep(std::move(failure));
  Stop();
}

void DecodingFeed::Stop() {
  packets_.Close();
  frames_.Close();
}

void DecodingFeed::Inspect(const AVFrame& frame) {
  const bool patchedUp = frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
  if (patchedUp) ReportDecodingError(source_, *decoder_, AVERROR_INVALIDDATA);

  const int64_t time = frame.best_effort_timestamp;
  if (time == kNoTime) return;
  // Frames for a time that has been written already are left out.
  if (time < furthest_ - kSecond) source_.ReportDamage("a stream goes back in time");
  furthest_ = std::max(furthest_, time);
}

// On the main thread, which alone may look ahead in the timeline. The container's duration is no bound: it is
// reckoned from the same times.
void DecodingFeed::CheckGap(const AVPacket& packet) {
  const int64_t time = TimeOf(packet);
  if (time == kNoTime) return;
  const int64_t gap = time - reached_;
  const auto othersReach = [&] {
    return std::any_of(inputs_.begin(), inputs_.end(), [&](const AVStream* other) {
      return other != &input_ && other->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE && Reaches(*other, time);
    });
  };
  if (gap > kShortGap && !(gap <= kLongGap && Reaches(input_, time)) && !othersReach()) {
    const std::string kind = av_get_media_type_string(input_.codecpar->codec_type);
    const std::string rule = gap <= kLongGap ? "where neither its next packet nor another stream goes"
                                             : "and a gap longer than " + std::to_string(kLongGap / kSecond) +
                                                   " s is filled only where another stream reaches as far";
    throw Failure(
        errIO, "The input is damaged: its " + kind + " jumps " + std::to_string(gap / kSecond) + " s ahead, " + rule);
  }
  reached_ = std::max(reached_, time);
}

// Whether the stream's next packet comes near the time, or after it.
bool DecodingFeed::Reaches(const AVStream& stream, int64_t time) const {
  const AVPacket* next = timeline_.Peek(stream);
  return next != nullptr && TimeOf(*next) != kNoTime && TimeOf(*next) >= time - kShortGap;
}

}  // namespace Host
