// The codecs whose encoders live in libraries that are installed apart from Kavrin.
#pragma once

#include "kavrin/video_encoder.h"
#include "kavrinlib2/codec.h"

namespace Quenta {

// "wmf_wmv3", "wmf_vc1" and "ati_h264".
std::span<const KavrinLib::AVCodec> ExternalCodecs();

// A new encoder for one of those, which the caller releases. Null when its library is missing or gives none.
IVideoEncoderEx* LoadExternalEncoder(KavrinLib::CodecID codec);

}  // namespace Quenta
