#pragma once

#include "kavrinlib2/codec.h"

namespace Quenta {

struct MkvCodecId {
  const char* id = "";     // empty for subtitles that Matroska has no id for
  bool native = false;     // the id is the codec's own, and not one that wraps another format's description
  bool quickTime = false;  // the id wraps QuickTime's description
};

MkvCodecId GetMkvCodecId(KavrinLib::AVMediaType type, KavrinLib::CodecID codec);

}  // namespace Quenta
