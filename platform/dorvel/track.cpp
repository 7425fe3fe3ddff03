/*
 * Turns a track's description into its header entry, and its frames into blocks for the cluster
 * writer. MakeBlock settles a frame's times, refuses what cannot be stored, strips AAC framing and
 * records what the header will need at the end. CompleteEntry and EndMs draw on those records, so
 * they belong after the last frame. What is added to the entry after the header's first writing
 * reaches the file when the header is rewritten.
 */
#include "track.h"

#include <matroska/KaxSemantic.h>

#include <algorithm>

#include "adts.h"
#include "codecs.h"
#include "elements.h"

namespace Dorvel {

using namespace libmatroska;
using Quenta::MkvTrackInfo;
using Quenta::MkvTrackType;

namespace {

// No cluster begins before 0, and a block is at most this far before its cluster.
constexpr int64_t kEarliestMs = INT16_MIN;
// Readers count in nanoseconds, and add a duration to a time.
constexpr int64_t kLatestMs = INT64_MAX / kNsPerMs / 2;

void DescribeVideo(KaxTrackVideo& video, const MkvTrackInfo& info) {
  Set<KaxVideoPixelWidth>(video, info.width);
  Set<KaxVideoPixelHeight>(video, info.height);
  // A display size counts only as a pair, so one without the other is left out.
  if (info.displayWidth > 0 && info.displayHeight > 0) {
    Set<KaxVideoDisplayWidth>(video, info.displayWidth);
    Set<KaxVideoDisplayHeight>(video, info.displayHeight);
  }
  if (info.interlaced) Set<KaxVideoFlagInterlaced>(video, MATROSKA_VIDEO_FLAGINTERLACED_INTERLACED);
}

void DescribeAudio(KaxTrackAudio& audio, const MkvTrackInfo& info) {
  Set<KaxAudioSamplingFreq>(audio, info.sampleRate);
  if (info.outputSampleRate > 0) Set<KaxAudioOutputSamplingFreq>(audio, info.outputSampleRate);
  Set<KaxAudioChannels>(audio, info.channels);
  if (info.bitsPerSample > 0) Set<KaxAudioBitDepth>(audio, info.bitsPerSample);
}

}  // namespace

CTrack::CTrack(KaxTrackEntry& entry, uint32_t number, const MkvTrackInfo& info)
    : entry_(&entry),
      number_(number),
      type_(info.type),
      isAac_(info.codecId == kAac),
      hasCodecPrivate_(info.codecPrivateSize > 0),
      // Like the AVI files that they come from, such tracks are read as timed in decoding order.
      storesDts_(info.codecId == kVfwVideo) {
  Set<KaxTrackNumber>(entry, number);
  Set<KaxTrackUID>(entry, number);
  Set<KaxTrackFlagDefault>(entry, info.isDefault != 0);
  Set<KaxTrackFlagLacing>(entry, false);
  Set<KaxCodecID>(entry, info.codecId);
  Set<KaxTrackLanguage>(entry, LanguageOrUndetermined(info.language));
  if (info.name && *info.name) Set<KaxTrackName>(entry, info.name);

  const std::span codecPrivate(info.codecPrivate, info.codecPrivateSize);
  // For uncompressed video the private data is the 4-byte colour space, as IsPlayable has checked,
  // and it goes into the video settings instead of the codec's private data.
  if (info.codecId == kUncompressedVideo) {
    Set<KaxVideoColourSpace>(GetChild<KaxTrackVideo>(entry), codecPrivate);
  } else if (hasCodecPrivate_) {
    Set<KaxCodecPrivate>(entry, codecPrivate);
  }

  switch (type_) {
    case MkvTrackType::Video:
      Set<KaxTrackType>(entry, track_video);
      DescribeVideo(GetChild<KaxTrackVideo>(entry), info);
      break;
    case MkvTrackType::Audio:
      Set<KaxTrackType>(entry, track_audio);
      DescribeAudio(GetChild<KaxTrackAudio>(entry), info);
      break;
    case MkvTrackType::Subtitle: Set<KaxTrackType>(entry, track_subtitle); break;
  }
}

std::optional<Block> CTrack::MakeBlock(Quenta::ICompressedFrame& frame, int32_t duration, int64_t blockDuration) {
  // A frame with just one of its two times uses that one for both.
  const int64_t pts = frame.GetPts() != Quenta::kNoTime ? frame.GetPts() : frame.GetDts();
  const int64_t dts = frame.GetDts() != Quenta::kNoTime ? frame.GetDts() : pts;
  const int64_t time = storesDts_ ? dts : pts;
  const int64_t length = std::max<int64_t>(blockDuration > 0 ? blockDuration : duration, 0);
  // Both times are checked, even the one that is not stored, because the cadence and the track's
  // end are reckoned from them. The upper bound also keeps pts + length from overflowing.
  if (time < kEarliestMs || std::min(pts, dts) < -kLatestMs || std::max({pts, dts, length}) > kLatestMs) {
    return std::nullopt;
  }

  if (!frame.GetData()) return std::nullopt;
  // The payload borrows the frame's bytes, so the block has to be written while the frame still
  // holds them.
  std::span<const uint8_t> payload(frame.GetData(), frame.GetSize());
  if (isAac_) payload = BareAacFrame(payload);
  if (payload.empty()) return std::nullopt;

  // No refusal follows, so a rejected frame does not count towards the cadence or the track's end.
  cadence_.Add(dts);
  end_ = std::max(end_, pts + length);
  // Frames may come in decoding order. With times of 0, 120, 40 and 80, the frame at 120 remains
  // the last one shown.
  if (pts >= lastPts_) {
    lastPts_ = pts;
    lastDuration_ = length;
  }

  // A subtitle's length is stored with its block. For pictures and sound it serves just to find
  // the track's end, and their blocks carry 0.
  const bool isSubtitle = type_ == MkvTrackType::Subtitle;
  return Block{.trackNumber = number_,
               .type = type_,
               .time = time,
               .duration = isSubtitle ? length : 0,
               .key = isSubtitle || frame.IsKeyFrame(),
               .payload = payload};
}

// No bytes when nothing could decode the frame.
std::span<const uint8_t> CTrack::BareAacFrame(std::span<const uint8_t> frame) {
  // With a configuration at hand, a frame without an ADTS header is taken as bare already. Without
  // one, the header is indispensable, as the configuration is made from it.
  if (hasCodecPrivate_ && !HasAdtsHeader(frame)) return frame;
  const std::optional<AdtsFrame> adts = ParseAdtsFrame(frame);
  if (!adts) return {};
  if (!hasCodecPrivate_) {
    // The first usable frame supplies the configuration, and later frames leave it as it is.
    Set<KaxCodecPrivate>(*entry_, adts->audioSpecificConfig);
    hasCodecPrivate_ = true;
  }
  return adts->payload;
}

void CTrack::CompleteEntry() {
  // Players take a picture rate from it. They time sound by its samples.
  if (type_ != MkvTrackType::Video) return;
  if (const auto duration = cadence_.FrameDurationNs()) Set<KaxTrackDefaultDuration>(*entry_, *duration);
}

int64_t CTrack::EndMs() const {
  if (lastDuration_ > 0 || type_ == MkvTrackType::Subtitle) return end_;
  // The last frame has no known length here, so the latest step stands in for it: a last frame at
  // 960 and a step of 40 end the track at 1000.
  return std::max(end_, lastPts_ + cadence_.LatestStepMs());
}

}  // namespace Dorvel
