#pragma once

#include <string>

#include "kavrin/profile.h"
#include "setup/output_stream.h"

namespace Quenta {

struct AudioSettings {
  std::string codec;
  int32_t bitRate;
  int32_t sampleRate;
  int32_t channels;
};

// `ext` may be null.
void ApplyAudioSettings(OutputStream& stream, const AudioSettings& audio, IExtParams* ext);

// What a host says about the packets of a copied stream.
void ApplyAudioCopyParams(KavrinLib::AVCodecContext& context, int32_t frameSize, int32_t blockAlign);

}  // namespace Quenta
