/*
 * Picks an encoder back-end by name, trying the codec library before Video for Windows, and
 * registers the codecs that wrap other encoders.
 */
#include "encoders/encoders.h"

#include "encoders/ffencoder.h"
#include "encoders/ffexternal.h"
#include "encoders/ffvfwencoder.h"
#include "encoders/ffvp6encoder.h"
#include "encoders/vfwencoder.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

template <typename Encoder>
IVideoEncoderEx* TryMake(const char* name) {
  // A null name raises inside the boundary too, so it ends as a null result, like a constructor
  // that fails.
  return Boundary(nullptr, [&]() -> IVideoEncoderEx* { return new Encoder(&Require(name)); });
}

}  // namespace

IVideoEncoderEx* MakeVideoEncoder(const char* name) {
  IVideoEncoderEx* encoder = TryMake<CFFVideoEncoder>(name);
  return encoder ? encoder : TryMake<CVFWVideoEncoder>(name);
}

void RegisterVfwCodecs() {
  for (const KavrinLib::AVCodec& codec : Vp6Codecs()) KavrinLib::register_codec(codec);
  KavrinLib::register_codec(VfwCodec());
}

void RegisterExternalEncoders() {
  for (const KavrinLib::AVCodec& codec : ExternalCodecs()) {
    // The probe only shows that an encoder can be made, and is released at the end of each pass.
    if (const CVideoEncoderKeeper probe(LoadExternalEncoder(codec.id)); probe) KavrinLib::register_codec(codec);
  }
}

}  // namespace Quenta
