// "text": reads the words of bitmap subtitles by optical character recognition.
#pragma once

#include <string_view>

#include "kavrinlib2/codec.h"

namespace Quenta {

extern const KavrinLib::AVCodec kTextCodec;

// Tells an open "text" encoder, before its first event, which language to read. Any other context is left alone.
void SetOcrLanguage(KavrinLib::AVCodecContext& context, std::string_view languageCode);

}  // namespace Quenta
