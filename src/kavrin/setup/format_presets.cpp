/*
 * Looks a format name up in one table of disc formats and applies the row to two sides. The muxer
 * gets its preload, packet size and mux rate, and the video encoder its rates, buffer and group
 * length. A name without a row still gets muxer defaults, while its encoder is left alone.
 */
#include "setup/format_presets.h"

#include <algorithm>

namespace Quenta {
namespace {

using namespace KavrinLib;

constexpr int kMaxDelay = 700'000;
constexpr int kPreload = 500'000;

// The muxer's own rate for these follows the streams' average, and is too low for their peaks.
constexpr std::string_view kFreeProgramStreams[] = {"mpeg", "vob", "mpeg2video"};
constexpr int kFreeProgramStreamRate = 20'000'000;

struct DiscPreset {
  std::string_view name;
  int preload = kPreload;
  int muxRate = 0;
  int packetSize = 0;
  int maxRate = 0;
  bool constantRate = false;
  int bufferSize = 0;
  uint32_t flags = 0;
};

constexpr DiscPreset kDiscPresets[] = {
    {.name = "vcd",
     .preload = 440'000,
     .muxRate = 1'411'200,
     .packetSize = 2324,
     .maxRate = 1'150'000,
     .constantRate = true,
     .bufferSize = 327'680},
    {.name = "svcd",
     .packetSize = 2324,
     .maxRate = 2'516'000,
     .bufferSize = 1'835'008,
     .flags = CODEC_FLAG_SVCD_SCAN_OFFSET},
    {.name = "dvd", .muxRate = 10'080'000, .packetSize = 2048, .maxRate = 10'000'000, .bufferSize = 1'835'008},
};

// Matches the whole name, case included; null means that no preset applies.
const DiscPreset* FindDiscPreset(std::string_view formatName) {
  const auto* preset = std::ranges::find(kDiscPresets, formatName, &DiscPreset::name);
  return preset == std::end(kDiscPresets) ? nullptr : preset;
}

bool HasVideo(const AVFormatContext& format) {
  return std::ranges::any_of(format.streams, [](const auto& s) { return s.codec.codec_type == AVMediaType::Video; });
}

}  // namespace

void ApplyMuxerPreset(AVFormatContext& format, std::string_view formatName) {
  format.max_delay = kMaxDelay;
  // Holds for names without a row; "vcd" replaces it with 440'000.
  format.preload = kPreload;
  if (const DiscPreset* preset = FindDiscPreset(formatName)) {
    format.preload = preset->preload;
    // Zeros in a row are written as well, so "svcd" sets a mux_rate of 0.
    format.mux_rate = preset->muxRate;
    format.packet_size = preset->packetSize;
  } else if (std::ranges::count(kFreeProgramStreams, formatName) > 0 && HasVideo(format)) {
    format.mux_rate = kFreeProgramStreamRate;
  }
}

void ApplyDiscPreset(AVCodecContext& video, std::string_view formatName, double frameRate) {
  const DiscPreset* preset = FindDiscPreset(formatName);
  if (!preset) return;

  // A rate of 25 gives groups of 15 and keeps the caller's time base; 29.97 gives 18 and
  // 1001/30000.
  const bool pal = frameRate < 26;
  video.gop_size = pal ? 15 : 18;
  if (!pal) video.time_base = {1001, 30'000};

  if (preset->constantRate) video.bit_rate = preset->maxRate;
  video.rc_max_rate = preset->maxRate;
  // For "vcd" the average, highest and lowest rates are all 1'150'000. The others have no lowest
  // rate and keep their own average.
  video.rc_min_rate = preset->constantRate ? preset->maxRate : 0;
  video.rc_buffer_size = preset->bufferSize;
  // The buffer starts three quarters full: 245'760 of 327'680 for "vcd".
  video.rc_initial_buffer_occupancy = preset->bufferSize * 3 / 4;
  video.flags |= preset->flags;
}

}  // namespace Quenta
