// What the module's entry needs of the video encoder back-ends.
#pragma once

#include "kavrin/video_encoder.h"

namespace Quenta {

// An encoder of the codec library for the name, or else a Video for Windows compressor. The caller releases it.
// Null, with the reason in the error record, when there is neither. Never throws.
IVideoEncoderEx* MakeVideoEncoder(const char* name);

// Registers "vp6", "vp6a", "vp6f" and "vfw", whether or not a compressor is installed.
void RegisterVfwCodecs();

// Registers those of "wmf_wmv3", "wmf_vc1" and "ati_h264" whose library gives an encoder.
void RegisterExternalEncoders();

}  // namespace Quenta
