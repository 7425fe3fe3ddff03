// What the MPEG program-stream formats demand of their muxer and of their video.
#pragma once

#include <string_view>

#include "kavrinlib2/format.h"

namespace Quenta {

void ApplyMuxerPreset(KavrinLib::AVFormatContext& format, std::string_view formatName);

// Does nothing but for "vcd", "svcd" and "dvd".
void ApplyDiscPreset(KavrinLib::AVCodecContext& video, std::string_view formatName, double frameRate);

}  // namespace Quenta
