#include "codecs.h"

#include <algorithm>
#include <array>

namespace Dorvel {

using namespace std::string_view_literals;
using Quenta::MkvTrackInfo;
using Quenta::MkvTrackType;

namespace {

// By the beginning of the codec id. AAC is not among them, because its frames may bring the configuration along.
constexpr std::array kNeedCodecPrivate{
    "A_FLAC"sv,          "A_MS/ACM"sv, "A_OPUS"sv,      "A_QUICKTIME"sv, "A_VORBIS"sv,
    "V_MPEG4/ISO/AVC"sv, kVfwVideo,    "V_QUICKTIME"sv, "V_REAL/"sv,     "V_THEORA"sv,
};

constexpr std::array kWebMCodecs{"A_OPUS"sv, "A_VORBIS"sv, "V_AV1"sv, "V_VP8"sv, "V_VP9"sv};

bool HasUsableCodecPrivate(std::string_view codecId, std::string_view codecPrivate) {
  // RealAudio but for its oldest codec is interleaved, in a way that only the header of its own file format tells.
  if (codecId.starts_with("A_REAL/") && codecId != "A_REAL/14_4") return codecPrivate.starts_with(".ra\xFD");
  if (codecId == kUncompressedVideo) return codecPrivate.size() == 4;
  return !codecPrivate.empty() ||
         std::ranges::none_of(kNeedCodecPrivate, [&](std::string_view id) { return codecId.starts_with(id); });
}

}  // namespace

bool IsPlayable(const MkvTrackInfo& track) {
  if (!track.codecId || !*track.codecId) return false;
  if (track.codecPrivateSize < 0 || (track.codecPrivateSize > 0 && !track.codecPrivate)) return false;
  const std::string_view codecPrivate(reinterpret_cast<const char*>(track.codecPrivate), track.codecPrivateSize);
  if (!HasUsableCodecPrivate(track.codecId, codecPrivate)) return false;

  switch (track.type) {
    case MkvTrackType::Video: return track.width > 0 && track.height > 0;
    case MkvTrackType::Audio: return track.sampleRate > 0 && track.channels > 0;
    case MkvTrackType::Subtitle: return true;
  }
  return false;
}

bool IsWebMCodec(std::string_view codecId) { return std::ranges::find(kWebMCodecs, codecId) != kWebMCodecs.end(); }

}  // namespace Dorvel
