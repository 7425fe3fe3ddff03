// "dvdsub_ex": palette bitmaps to DVD subpicture units.
#pragma once

#include "kavrinlib2/codec.h"

namespace Quenta {

extern const KavrinLib::AVCodec kDvdSubtitleCodec;

// The size of the unit, or -1: for an event without rectangles, and for one that `output` or the format cannot hold.
int EncodeDvdSubtitle(std::span<uint8_t> output, const KavrinLib::AVSubtitle& subtitle);

}  // namespace Quenta
