#pragma once

#include "kavrinlib2/codec.h"

namespace Quenta {

// The codec "vfw": any installed compressor, chosen by the context's codec tag. The context's extradata is taken as the
// compressor's saved state, and while the codec is open it holds the header bytes for the decoder instead.
const KavrinLib::AVCodec& VfwCodec();

}  // namespace Quenta
