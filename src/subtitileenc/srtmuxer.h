// "srt_varne": a SubRip file for each stream, beside the named output, which itself stays empty.
#pragma once

#include "kavrinlib2/format.h"

namespace Quenta {

extern const KavrinLib::AVOutputFormat kSrtFormat;

}  // namespace Quenta
