// What the writer needs to know about Matroska's codec ids.
#pragma once

#include <string_view>

#include "kavrin/matroska_muxer.h"

namespace Dorvel {

inline constexpr std::string_view kAac = "A_AAC";
inline constexpr std::string_view kUncompressedVideo = "V_UNCOMPRESSED";
inline constexpr std::string_view kVfwVideo = "V_MS/VFW/FOURCC";

// False when the description lacks something that every player needs.
bool IsPlayable(const Quenta::MkvTrackInfo& track);

bool IsWebMCodec(std::string_view codecId);

}  // namespace Dorvel
