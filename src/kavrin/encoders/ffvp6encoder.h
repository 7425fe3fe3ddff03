#pragma once

#include "kavrinlib2/codec.h"

namespace Quenta {

// The codecs "vp6", "vp6a" and "vp6f", over the installed VP62 compressor.
//
// VP6 codes whole 16x16 blocks, and a decoder crops columns at the right and rows at the bottom. Flash shows the coded
// picture the other way up, so "vp6f" and "vp6a" hand the compressor their pictures upside down.
std::span<const KavrinLib::AVCodec> Vp6Codecs();

}  // namespace Quenta
