// For the platform layers only: the one table between Kavrin's pixel formats and FFmpeg's.
#pragma once

#include "kavrin/frames.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace Quenta {

// Each gives its "none" for a format that the other side does not have.
AVPixelFormat ToAVPixelFormat(PixelFormat format);
PixelFormat FromAVPixelFormat(AVPixelFormat format);

}  // namespace Quenta
