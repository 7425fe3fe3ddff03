#pragma once

#include <string_view>

#include "kavrin/profile.h"
#include "setup/output_stream.h"

namespace Quenta {

// Puts the profile's video parameters, its extension keys and its format's preset into the stream's codec context.
void ApplyVideoSettings(OutputStream& stream, IProfile& profile);

// "16:9" or "1.78". 0 for a text that is neither.
double ParseAspectRatio(std::string_view text);

// 0 for a format that is never stored uncompressed.
uint32_t BitsPerPixel(PixelFormat format);

}  // namespace Quenta
