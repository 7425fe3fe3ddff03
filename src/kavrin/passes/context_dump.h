#pragma once

#include <string>

#include "kavrinlib2/codec.h"

namespace Quenta {

// Every setting as a line of "label: value", to show what an encoder that refuses to open was given.
std::string DumpCodecContext(const KavrinLib::AVCodecContext& context);

}  // namespace Quenta
