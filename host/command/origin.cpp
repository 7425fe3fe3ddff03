#include "host/command/origin.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Host {
namespace {

bool Is(const AVStream& stream, AVMediaType kind) { return stream.codecpar->codec_type == kind; }

int64_t StartOf(const AVStream& stream) {
  const bool continuous = Is(stream, AVMEDIA_TYPE_VIDEO) || Is(stream, AVMEDIA_TYPE_AUDIO);
  return continuous ? ToTicks(stream.start_time, stream.time_base) : kNoTime;
}

// A lossy audio encoder starts a little before its sound, and few containers mark that stretch as one to skip.
bool LeadsByItsRunUp(const AVStream& stream, int64_t time) {
  constexpr int64_t kLongestRunUp = 50 * kMillisecond;
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream.codecpar->codec_id);
  const bool lossy = codec != nullptr && (codec->props & AV_CODEC_PROP_LOSSY) != 0;
  return Is(stream, AVMEDIA_TYPE_AUDIO) && lossy && StartOf(stream) >= time - kLongestRunUp;
}

// kNoTime when none of them tells.
int64_t EarliestStart(std::span<AVStream* const> streams) {
  int64_t earliest = kNoTime;
  for (const AVStream* stream : streams) {
    const int64_t start = StartOf(*stream);
    if (start != kNoTime && (earliest == kNoTime || start < earliest)) earliest = start;
  }
  return earliest;
}

// Sound can start at any sample, but an encoded picture only a whole number of pictures after zero.
int64_t OriginOnPictureGrid(std::vector<AVStream*> inputs, int64_t firstPicture, double interval) {
  // A rate that no picture keeps gives no grid. The exporter refuses the stream when the pass begins.
  if (!std::isfinite(interval) || interval <= 0) return firstPicture;
  std::erase_if(inputs, [&](const AVStream* input) { return LeadsByItsRunUp(*input, firstPicture); });
  constexpr double kRounding = 1e-4;
  const double picturesBefore = std::ceil(
      (static_cast<double>(firstPicture) - static_cast<double>(EarliestStart(inputs))) / interval - kRounding);
  return firstPicture - std::llround(picturesBefore * interval);
}

}  // namespace

int64_t ChooseOrigin(const Source& source, std::span<const Track> tracks, const Output& output) {
  const std::vector<AVStream*> inputs = InputsOf(tracks);
  for (const Track& track : tracks) {
    if (!track.copied && Is(*track.input, AVMEDIA_TYPE_VIDEO) && StartOf(*track.input) != kNoTime) {
      return OriginOnPictureGrid(inputs, StartOf(*track.input), output.PictureInterval(track.number) * kSecond);
    }
  }
  int64_t origin = EarliestStart(inputs);
  // Subtitles on their own count from the start of the film that they belong to.
  if (origin == kNoTime) origin = EarliestStart(source.Streams());
  return origin == kNoTime ? 0 : origin;
}

}  // namespace Host
